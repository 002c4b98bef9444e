# Cross-builds for 32-bit x86 with Debian's cross compiler (crossbuild-essential-i386) and the
# i386 libraries of a multiarch system (libncurses-dev:i386 and, for the tests,
# libgtest-dev:i386, libvterm-dev:i386, libfaketime:i386). An amd64 kernel runs the result.
#   cmake -S . -B build-i386 --toolchain cmake/i386-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# pkg-config reads the i386 libraries' descriptions only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
