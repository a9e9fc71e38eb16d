find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Header-only parts of Boost; nothing of it is linked.
find_path(BOOST_INCLUDE_DIR boost/version.hpp REQUIRED)

# Lua must be the C++ build: the C build raises errors with long jumps, which skip destructors.
pkg_check_modules(Lua REQUIRED IMPORTED_TARGET lua5.1-c++)
pkg_check_modules(Libraries REQUIRED IMPORTED_TARGET libpcre libcurl>=7.80 libcrypto>=3 libssl>=3 zlib)

add_library(vorncore_dependencies INTERFACE)
target_include_directories(vorncore_dependencies SYSTEM INTERFACE ${BOOST_INCLUDE_DIR})
target_link_libraries(vorncore_dependencies
                      INTERFACE PkgConfig::Lua PkgConfig::Libraries Threads::Threads)
