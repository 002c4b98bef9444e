# Cross-builds for 32-bit x86; an amd64 kernel runs the result.
#   cmake -S . -B build-i386 --toolchain cmake/i386-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_compiler_prefix i686-linux-gnu)
set(cross_library_architecture i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/cross_toolchain.cmake)
