# Launchers for other architectures: for each name in KELDORAN_TARGETS, a
# sub-build of this source tree with the target's toolchain file
# (cmake/toolchains/NAME.cmake) and sysroot (KELDORAN_SYSROOTS/NAME, made by
# scripts/setup-cross) that compiles the launcher and nothing else
# (cmake/target_launcher.cmake). Each lands in targets/NAME/keldoran-launcher
# of the build folder and installs as libexec/keldoran/NAME/keldoran-launcher.

include(ExternalProject)
include(GNUInstallDirs)

set(KELDORAN_KNOWN_TARGETS aarch64 armhf s390x ppc64el i686)
# Only the launcher is built in a sub-build; under make, a recursive make
# shares the parent's job slots.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(build_command "$(MAKE)" keldoran-launcher)
else()
  set(build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --target keldoran-launcher)
endif()

foreach(target ${KELDORAN_TARGETS})
  if(NOT target IN_LIST KELDORAN_KNOWN_TARGETS)
    message(FATAL_ERROR "KELDORAN_TARGETS: unknown target ${target} "
      "(known: ${KELDORAN_KNOWN_TARGETS})")
  endif()
  set(sysroot ${KELDORAN_SYSROOTS}/${target})
  if(NOT EXISTS ${sysroot}/usr/include/rexxsaa.h)
    message(FATAL_ERROR "KELDORAN_TARGETS: no sysroot for ${target} in ${sysroot}; "
      "run scripts/setup-cross -d ${KELDORAN_SYSROOTS} ${target}")
  endif()

  ExternalProject_Add(launcher-${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/targets/${target}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${target}.cmake
      -DKELDORAN_SYSROOT=${sysroot}
      -DKELDORAN_LAUNCHER_ONLY=ON
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
      -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
      -DKELDORAN_KEY_MASK=${KELDORAN_KEY_MASK}
      -DKELDORAN_CHAIN_START=${KELDORAN_CHAIN_START}
      -DKELDORAN_CHECKSUM_START=${KELDORAN_CHECKSUM_START}
      -DKELDORAN_CONTAINER_NOTE_HEADER=${CMAKE_BINARY_DIR}/generated/container_note_asm.h
      -DKELDORAN_SANITIZE=OFF
      -DKELDORAN_TESTS=OFF
      -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
    BUILD_COMMAND ${build_command}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  install(PROGRAMS ${CMAKE_BINARY_DIR}/targets/${target}/keldoran-launcher
    DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/keldoran/${target} COMPONENT keldoran)
endforeach()
