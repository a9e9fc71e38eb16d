# The 32-bit build, on a 64-bit Debian machine with the :i386 development packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# Not every 64-bit kernel starts 32-bit programs: where this one does not, the tests run under this.
set(VORNCORE_FALLBACK_EMULATOR qemu-i386)
