# What the cross-builds share, included by each target's toolchain file once it has set
# cross_compiler_prefix (Debian's cross compiler, crossbuild-essential-ARCH) and
# cross_library_architecture (where a multiarch system keeps that architecture's libraries:
# libncurses-dev:ARCH and, for the tests, libgtest-dev, libvterm-dev and libfaketime).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${cross_compiler_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${cross_compiler_prefix}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${cross_library_architecture})
# pkg-config reads the target's libraries' descriptions only.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${cross_library_architecture}/pkgconfig:/usr/share/pkgconfig)
