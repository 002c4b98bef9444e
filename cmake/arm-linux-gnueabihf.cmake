# Cross-builds for 32-bit ARM with hardware floating point (armhf); qemu-user-static runs
# what the build and the tests run.
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(cross_compiler_prefix arm-linux-gnueabihf)
set(cross_library_architecture arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
