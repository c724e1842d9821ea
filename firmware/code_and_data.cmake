# SPDX-License-Identifier: Apache-2.0
# code_and_data_bytes(<var> <file> <size_field>), shared by the budget check and the size reports:
# Sum of the sizes of the code and data sections in readobj's --sections output; `size_field`
# is VirtualSize for an image, RawDataSize for an object (where .bss has a raw size).
function(code_and_data_bytes var file size_field)
  execute_process(COMMAND ${READOBJ} --sections ${file} OUTPUT_VARIABLE sections
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READOBJ} cannot read ${file}")
  endif()
  string(REGEX MATCHALL "Name: \\.(text|rdata|data|bss)[^ ]* [^\n]*\n[^}]*${size_field}: (0x)?[0-9A-F]+"
         kept "${sections}")
  set(total 0)
  foreach(section IN LISTS kept)
    string(REGEX MATCH "${size_field}: ((0x)?[0-9A-F]+)" _ "${section}")
    math(EXPR total "${total} + ${CMAKE_MATCH_1}")
  endforeach()
  set(${var} ${total} PARENT_SCOPE)
endfunction()
