# A cross sub-build (KELDORAN_LAUNCHER_ONLY): the launcher alone, for the
# architecture of the toolchain file, linked fully static so that it runs on
# any Linux of that architecture. The host build (cmake/targets.cmake) starts
# one per target and builds only keldoran-launcher in it. The launcher's
# empty container is in its note, assembled with the rest: nothing of this
# build has to run here.

include(CheckLinkerFlag)

# A static PIE keeps address-space randomisation; a toolchain whose C
# library lacks its start file (rcrt1.o) links a plain static executable.
check_linker_flag(CXX -static-pie KELDORAN_HAVE_STATIC_PIE)
if(NOT KELDORAN_HAVE_STATIC_PIE)
  set(KELDORAN_STATIC_LINK -static)
endif()

keldoran_add_launcher(keldoran-launcher STATIC)
