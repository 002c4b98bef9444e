# Cross-builds for 64-bit IBM Z (s390x), big-endian, with Debian's cross compiler
# (crossbuild-essential-s390x) and the s390x libraries of a multiarch system
# (libncurses-dev:s390x and, for the tests, libgtest-dev:s390x, libvterm-dev:s390x,
# libfaketime:s390x). qemu-user-static runs what the build and the tests run.
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
# pkg-config reads the s390x libraries' descriptions only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/s390x-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static)
