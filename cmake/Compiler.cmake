set(VORNCORE_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 99)
set(CMAKE_C_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(-Wall -Wextra)

# Every function starts on a cache line of 64 bytes, so that where its loops fall against the
# processor's lines and fetch windows is fixed by the function alone. At the default of 16 bytes,
# code added or removed anywhere before a hot loop moves it against them, and a scan's time moves by
# up to 10% with the same instructions (docs/performance.md). GCC and clang spell it alike.
add_compile_options(-falign-functions=64)

# Result records and the trace name a source file by its path from the source root. ccache may
# hand the compiler paths that are relative to the build folder.
file(RELATIVE_PATH source_from_build ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
                    -fmacro-prefix-map=${source_from_build}=)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # SSE2 arithmetic makes scores add up exactly as they do in the 64-bit build.
  add_compile_options(-msse2 -mfpmath=sse)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

if(VORNCORE_SANITIZE)
  add_compile_options(-fsanitize=${VORNCORE_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  # GCC gets this warning wrong in instrumented code.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  add_link_options(-fsanitize=${VORNCORE_SANITIZE})
endif()

if(VORNCORE_BUILD_FUZZERS)
  # Coverage for the fuzzers' guidance, in the library's objects too.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# ccache, with the paths below the source folder made relative, so that a second clone reuses what
# the first compiled. The debug information then names the build folder from the source folder too:
# ccache would otherwise keep apart what each clone builds with -g.
find_program(CCACHE ccache)
if(CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
  add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}/=)
endif()

# A cross build's programs run under the toolchain's fallback emulator only where this machine does
# not start them itself: most 64-bit x86 kernels start 32-bit programs, and at full speed.
if(CMAKE_CROSSCOMPILING AND VORNCORE_FALLBACK_EMULATOR
   AND NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
  set(probe ${PROJECT_BINARY_DIR}/starts_programs)
  try_compile(probe_built SOURCE_FROM_CONTENT starts_programs.c "int main(void) { return 0; }\n"
              COPY_FILE ${probe})
  set(emulator "")
  if(probe_built)
    execute_process(COMMAND ${probe} RESULT_VARIABLE probe_status OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(NOT probe_built OR NOT probe_status STREQUAL "0")
    set(emulator ${VORNCORE_FALLBACK_EMULATOR})
    message(STATUS "This machine does not start the built programs: they run under ${emulator}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR "${emulator}" CACHE STRING
      "What runs the built programs; empty where this machine starts them itself")
endif()
