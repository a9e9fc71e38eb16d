# Run by `cmake -P` (see Dependencies.cmake): makes OUTPUT, one relocatable object of the whole
# of ARCHIVE, whose code starts on a line of 64 bytes with `pcre_exec` LINE_OFFSET bytes into a line.
# COMPILER and FLAGS are the build's C++ compiler and flags, NM the build's nm.

separate_arguments(flags UNIX_COMMAND "${FLAGS}")
get_filename_component(folder "${OUTPUT}" DIRECTORY)

# The archive's members after `size` bytes of int3 at the start of a line. The members start on
# lines of 16 bytes, so only a multiple of 16 can move them.
function(combine size object)
  set(pad "${folder}/pcre-pad")
  file(WRITE "${pad}.s" ".section .text,\"ax\",@progbits\n.balign 64\n.fill ${size},1,0xcc\n"
                        ".section .note.GNU-stack,\"\",@progbits\n")
  execute_process(COMMAND "${COMPILER}" ${flags} -c -x assembler "${pad}.s" -o "${pad}.o"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${COMPILER}" ${flags} -r -nostdlib -o "${object}" "${pad}.o"
                          -Wl,--whole-archive "${ARCHIVE}" -Wl,--no-whole-archive
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(line_offset_of_exec object result)
  execute_process(COMMAND "${NM}" "${object}" OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  if(NOT symbols MATCHES "(^|\n)([0-9a-f]+) T pcre_exec\n")
    message(FATAL_ERROR "${ARCHIVE} has no pcre_exec")
  endif()
  math(EXPR offset "0x${CMAKE_MATCH_2} % 64")
  set(${result} ${offset} PARENT_SCOPE)
endfunction()

combine(0 "${OUTPUT}")
line_offset_of_exec("${OUTPUT}" offset)
math(EXPR size "(${LINE_OFFSET} - ${offset} + 64) % 64")
combine(${size} "${OUTPUT}")
line_offset_of_exec("${OUTPUT}" offset)
if(NOT offset EQUAL LINE_OFFSET)
  message(FATAL_ERROR "pcre_exec of ${ARCHIVE} lies ${offset} bytes into a line, not ${LINE_OFFSET}")
endif()
