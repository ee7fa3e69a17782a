# A cross sub-build (KELDORAN_LAUNCHER_ONLY): the launcher alone, for the
# architecture of the toolchain file, linked fully static so that it runs on
# any Linux of that architecture. The host build (cmake/targets.cmake) starts
# one per target and names the host program that appends the empty
# container (KELDORAN_APPEND_TOOL), since this build cannot run its own.

include(CheckLinkerFlag)

add_executable(keldoran-launcher launcher/main.cc launcher/process_end.cc)
target_link_libraries(keldoran-launcher PRIVATE kdcore kdplatform)

# A static PIE keeps address-space randomisation; a toolchain whose C
# library lacks its start file (rcrt1.o) links a plain static executable.
# -static-libstdc++ and -static-libgcc are not added: with -static-pie they
# would make g++ bind the C library dynamically.
check_linker_flag(CXX -static-pie KELDORAN_HAVE_STATIC_PIE)
if(KELDORAN_HAVE_STATIC_PIE)
  target_link_options(keldoran-launcher PRIVATE -static-pie)
else()
  target_link_options(keldoran-launcher PRIVATE -static)
endif()

add_custom_command(TARGET keldoran-launcher POST_BUILD
  COMMAND ${KELDORAN_APPEND_TOOL} $<TARGET_FILE:keldoran-launcher>
  COMMENT "Appending the empty container to keldoran-launcher (${CMAKE_SYSTEM_PROCESSOR})")
