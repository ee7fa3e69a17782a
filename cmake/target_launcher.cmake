# A cross sub-build (KELDORAN_LAUNCHER_ONLY): the launcher alone, for the
# architecture of the toolchain file, linked fully static so that it runs on
# any Linux of that architecture. The host build (cmake/targets.cmake) starts
# one per target, builds only keldoran-launcher in it and names its own
# program that appends the empty container (KELDORAN_HOST_APPEND_TOOL),
# since this build's programs do not run here.

include(CheckLinkerFlag)

# A static PIE keeps address-space randomisation; a toolchain whose C
# library lacks its start file (rcrt1.o) links a plain static executable.
check_linker_flag(CXX -static-pie KELDORAN_HAVE_STATIC_PIE)
if(NOT KELDORAN_HAVE_STATIC_PIE)
  set(KELDORAN_STATIC_LINK -static)
endif()
set(KELDORAN_APPEND_TOOL ${KELDORAN_HOST_APPEND_TOOL})

keldoran_add_launcher(keldoran-launcher STATIC)
