# What every target's toolchain file shares. The target's file sets the GNU
# triplet of its Debian cross compiler, the Debian multiarch folder and the
# qemu-user program that runs its executables here.
#
# KELDORAN_SYSROOT is the folder where scripts/setup-cross unpacked the
# target's Regina and zlib; the C library comes with the cross compiler.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KELDORAN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KELDORAN_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KELDORAN_MULTIARCH})

# The checks' small test projects read this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KELDORAN_SYSROOT)

set(CMAKE_FIND_ROOT_PATH ${KELDORAN_SYSROOT} /usr/${KELDORAN_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
