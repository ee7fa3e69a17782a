# IBM Z, 64-bit big-endian (Debian s390x).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(KELDORAN_TRIPLET s390x-linux-gnu)
set(KELDORAN_MULTIARCH s390x-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
