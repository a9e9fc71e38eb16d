find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Header-only parts of Boost; nothing of it is linked.
find_path(BOOST_INCLUDE_DIR boost/version.hpp REQUIRED)

# Lua must be the C++ build: the C build raises errors with long jumps, which skip destructors.
pkg_check_modules(Lua REQUIRED IMPORTED_TARGET lua5.1-c++)
pkg_check_modules(Libraries REQUIRED IMPORTED_TARGET libcurl>=7.80 libcrypto>=3 libssl>=3 zlib)
# The shared library links PCRE as below; the internals for tests and fuzzers link libpcre.so.
pkg_check_modules(Pcre REQUIRED IMPORTED_TARGET libpcre)

add_library(vorncore_dependencies INTERFACE)
target_include_directories(
  vorncore_dependencies SYSTEM
  INTERFACE ${BOOST_INCLUDE_DIR} $<TARGET_PROPERTY:PkgConfig::Pcre,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(vorncore_dependencies
                      INTERFACE PkgConfig::Lua PkgConfig::Libraries Threads::Threads)

# The library carries its own PCRE, linked in from the system's static archive, with its code at
# one place against the processor's lines of 64 bytes. PCRE searches up to a quarter slower at one
# place than at another 16 bytes on; the system's libpcre.so has a place of its own, and where the
# loader puts it at each start of a process moves its speed again (docs/performance.md). The copy's
# symbols stay the library's own (src/exports.map): a host's PCRE and the engine's never meet.
pkg_get_variable(PCRE_LIBDIR libpcre libdir)
find_file(PCRE_ARCHIVE libpcre.a PATHS ${PCRE_LIBDIR} NO_DEFAULT_PATH REQUIRED)
# Of the four places in a line, the one where this processor searched fastest, 8% ahead of the next.
set(PCRE_EXEC_LINE_OFFSET 48)

# Makes `object`, the whole archive as one object whose `pcre_exec` lies at that place.
function(vorncore_pin_pcre object)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} "-DFLAGS=${CMAKE_CXX_FLAGS}"
            -DNM=${CMAKE_NM} -DARCHIVE=${PCRE_ARCHIVE} -DLINE_OFFSET=${PCRE_EXEC_LINE_OFFSET}
            -DOUTPUT=${object} -P ${PROJECT_SOURCE_DIR}/cmake/PinPcre.cmake
    DEPENDS ${PCRE_ARCHIVE} ${PROJECT_SOURCE_DIR}/cmake/PinPcre.cmake
    COMMENT "Placing PCRE's code"
    VERBATIM)
endfunction()
