# The Debian package of Keldoran: `cmake --build build --target package`
# writes keldoran_VERSION_ARCH.deb into the build folder with CPack's DEB
# generator. It holds what the install rules of the component "keldoran"
# put under /usr (the tool, both launchers, the targets' launchers when the
# build made them, the man page), and the README and the copyright file.
#
# Depends comes from dpkg-shlibdeps, run on the dynamically linked files
# alone: the tool and the shared launcher. The self-contained launchers are
# static and add nothing. Building the package needs dpkg-dev and file.

include(GNUInstallDirs)

set(KELDORAN_PACKAGE_MAINTAINER
  "Keldoran maintainers <maintainers@users.noreply.c-seed-fa1baeeb.example>"
  CACHE STRING "The Debian package's Maintainer, \"name <address>\"")

# The changelog that a Debian package carries: one entry, this version, the
# time of the configure (or SOURCE_DATE_EPOCH, for a reproducible package).
string(TIMESTAMP KELDORAN_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/changelog.in
  ${CMAKE_BINARY_DIR}/package/changelog @ONLY)

install(FILES README.md doc/copyright ${CMAKE_BINARY_DIR}/package/changelog
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT keldoran)
# What lintian is told to accept, with the reasons.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME keldoran COMPONENT keldoran)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keldoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELDORAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes a REXX script into one self-contained executable")
set(CPACK_PACKAGE_DESCRIPTION "keldoran packs a REXX script into a copy of a small launcher that carries
the script, scrambled and compressed, and runs it in Regina REXX when it
starts. The self-contained launcher has Regina, zlib and the C library
linked in, so a packed file runs on any Linux machine of its architecture.
The shared one uses the installed Regina and can load function packages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the component the install rules name: nothing a dependency installs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};keldoran;/")
# keldoran_1.0.0_amd64.deb, with the architecture dpkg gives.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Strip the binaries: strip keeps the launchers' .keldoran note. Those for
# other architectures are stripped in cmake/package_staging.cmake.
set(CPACK_STRIP_FILES ON)
# Files root:root with Debian's usual modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What runs when the package is made: the checks before it, the touches to
# the staged files after the install rules.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_staging.cmake)
set(CPACK_KELDORAN_TARGETS_DIR ${CMAKE_BINARY_DIR}/targets)

include(CPack)
