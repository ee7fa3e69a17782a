# 64-bit ARM, little-endian (Debian arm64).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELDORAN_TRIPLET aarch64-linux-gnu)
set(KELDORAN_MULTIARCH aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
