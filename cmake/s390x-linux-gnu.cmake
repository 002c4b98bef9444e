# Cross-builds for 64-bit IBM Z (s390x), big-endian; qemu-user-static runs what the build and
# the tests run.
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(cross_compiler_prefix s390x-linux-gnu)
set(cross_library_architecture s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static)
