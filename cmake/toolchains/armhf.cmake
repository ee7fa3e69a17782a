# 32-bit ARM with hardware floating point (Debian armhf).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(KELDORAN_TRIPLET arm-linux-gnueabihf)
set(KELDORAN_MULTIARCH arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
