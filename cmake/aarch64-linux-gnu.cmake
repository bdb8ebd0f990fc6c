# Cross build for 64-bit Arm Linux on an x86-64 Debian machine: clang++
# targeting aarch64, with the cross binutils, C library and libstdc++ of
# Debian's binutils-aarch64-linux-gnu, libc6-dev-arm64-cross and
# libstdc++-12-dev-arm64-cross (clang finds them through the cross GCC's
# folder, so no sysroot is given). clang rather than g++-aarch64-linux-gnu,
# which apt will not install beside g++-multilib. The programs built run
# under qemu-user (Debian: qemu-user), through which ctest and the discovery
# of GoogleTest's tests run them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

# C too, for GoogleTest's project, which the tests compile from its sources.
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
