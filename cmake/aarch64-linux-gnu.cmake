# Cross build for 64-bit Arm Linux on an x86-64 Debian machine: clang++
# targeting aarch64, with the cross binutils, C library and libstdc++ of
# Debian's binutils-aarch64-linux-gnu, libc6-dev-arm64-cross and
# libstdc++-12-dev-arm64-cross (clang finds them through the cross GCC's
# folder, so no sysroot is given). clang rather than g++-aarch64-linux-gnu,
# which apt will not install beside g++-multilib. The programs built run
# under qemu-user (Debian: qemu-user), which ctest and the discovery of
# GoogleTest's tests go through.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(phrasemeter_cross_triple aarch64-linux-gnu)
set(phrasemeter_cross_root "/usr/${phrasemeter_cross_triple}")

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${phrasemeter_cross_triple})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${phrasemeter_cross_triple})
# The build machine's ar cannot index objects for another architecture.
set(CMAKE_AR "/usr/bin/${phrasemeter_cross_triple}-ar" CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB "/usr/bin/${phrasemeter_cross_triple}-ranlib" CACHE FILEPATH "Archive indexer")

# Libraries, headers and packages for the target only, never the build
# machine's; programs (tools run while building) from the build machine.
set(CMAKE_FIND_ROOT_PATH "${phrasemeter_cross_root}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise: the build machine's .pc files describe its own libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${phrasemeter_cross_triple}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${phrasemeter_cross_root}")
