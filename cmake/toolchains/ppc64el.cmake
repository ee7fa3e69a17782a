# 64-bit POWER, little-endian (Debian ppc64el).
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(KELDORAN_TRIPLET powerpc64le-linux-gnu)
set(KELDORAN_MULTIARCH powerpc64le-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
