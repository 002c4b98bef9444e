# Cross-builds for 32-bit ARM with hardware floating point (armhf), with Debian's cross
# compiler (crossbuild-essential-armhf) and the armhf libraries of a multiarch system
# (libncurses-dev:armhf and, for the tests, libgtest-dev:armhf, libvterm-dev:armhf,
# libfaketime:armhf). qemu-user-static runs what the build and the tests run.
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# pkg-config reads the armhf libraries' descriptions only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
