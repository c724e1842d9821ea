# SPDX-License-Identifier: Apache-2.0
# Size budgets, exact: the module's code and data (text, rodata, data and bss as linked into
# EarlyIoInit.efi, which holds the module objects and nothing else) at most 4112 bytes, and
# the EarlyIoInit.efi file at most 5120 bytes. Lists each symbol's share from the link map,
# largest first: the objects are LLVM bitcode, optimised whole at link time, so the linked
# symbols are what there is to measure.
# EarlyIoInitX64.efi has budgets of its own, given as -DMODULE_BUDGET= and -DIMAGE_BUDGET=.
#   cmake -DREADOBJ=llvm-readobj -DIMAGE=EarlyIoInit.efi -DMAP=EarlyIoInit.map
#         [-DMODULE_BUDGET=bytes -DIMAGE_BUDGET=bytes] -P check_size_budget.cmake
cmake_minimum_required(VERSION 3.22)
if(NOT DEFINED MODULE_BUDGET)
  # 4096, and 16 bytes for the built-in segment table's Length stored only when it differs: a
  # module that runs in place from flash must not store into its own data there.
  set(MODULE_BUDGET 4112)
endif()
if(NOT DEFINED IMAGE_BUDGET)
  set(IMAGE_BUDGET 5120)
endif()
get_filename_component(image_name ${IMAGE} NAME)

include(${CMAKE_CURRENT_LIST_DIR}/code_and_data.cmake)

# A symbol's share runs from its address to the next symbol's, or to the end of its section:
# it includes the padding after it. The map's section table may list a section shorter than
# it is linked (string literals are appended to .rdata after it), so a section's end is taken
# from the image's section headers.
function(list_symbol_shares map image)
  execute_process(COMMAND ${READOBJ} --sections ${image} OUTPUT_VARIABLE sections)
  string(REGEX MATCHALL "Name: \\.(text|rdata|data|bss) [^\n]*\n[^}]*VirtualSize: (0x)?[0-9A-F]+"
         headers "${sections}")
  foreach(header IN LISTS headers)
    string(REGEX MATCH "Name: \\.([a-z]+) .*VirtualSize: ((0x)?[0-9A-F]+)" _ "${header}")
    math(EXPR image_size_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  file(STRINGS ${map} lines)
  set(section_ends "")
  set(symbols "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ (000[1-9]):([0-9a-f]+) ([0-9a-f]+)H \\.(text|rdata|data|bss)")
      math(EXPR first "0x${CMAKE_MATCH_2}")
      math(EXPR end "0x${CMAKE_MATCH_2} + 0x${CMAKE_MATCH_3}")
      if(DEFINED image_size_${CMAKE_MATCH_4} AND image_size_${CMAKE_MATCH_4} GREATER 0)
        math(EXPR end "${first} + ${image_size_${CMAKE_MATCH_4}}")
      endif()
      list(APPEND section_ends "${CMAKE_MATCH_1}:${CMAKE_MATCH_4}:${first}:${end}")
    elseif(line MATCHES "^ (000[1-9]):([0-9a-f]+) +([^ ]+) ")
      list(APPEND symbols "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}:${CMAKE_MATCH_3}")
    endif()
  endforeach()
  list(SORT symbols)  # by section, then address: both fixed-width hexadecimal
  list(LENGTH symbols count)
  set(shares "")
  set(index 0)
  while(index LESS count)
    list(GET symbols ${index} symbol)
    string(REGEX MATCH "^([0-9]+):([0-9a-f]+):(.*)$" _ "${symbol}")
    set(section ${CMAKE_MATCH_1})
    set(start ${CMAKE_MATCH_2})
    set(name "${CMAKE_MATCH_3}")
    math(EXPR index "${index} + 1")
    set(end "")
    if(index LESS count)
      list(GET symbols ${index} next)
      if(next MATCHES "^${section}:([0-9a-f]+):")
        math(EXPR end "0x${CMAKE_MATCH_1}")
      endif()
    endif()
    math(EXPR start_at "0x${start}")
    set(section_name "")
    # Sections that share a number (.data and .bss) follow each other: the symbol's is the one
    # whose range holds its address.
    foreach(section_end IN LISTS section_ends)
      if(section_end MATCHES "^${section}:([a-z]+):([0-9]+):([0-9]+)$")
        set(name_of ".${CMAKE_MATCH_1}")
        set(section_last ${CMAKE_MATCH_3})
        if(NOT start_at LESS CMAKE_MATCH_2 AND start_at LESS section_last)
          set(section_name ${name_of})
          if(end STREQUAL "")
            set(end ${section_last})
          endif()
        endif()
      endif()
    endforeach()
    if(section_name STREQUAL "")
      continue()  # not a code or data section
    endif()
    math(EXPR bytes "${end} - ${start_at}")
    # Zero-padded so that sorting the text sorts by size.
    string(LENGTH "${bytes}" digits)
    math(EXPR pad "6 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    # The decorated name's identifier, without its leading underscore or ? and signature.
    if(name MATCHES "^\\?\\?_C@_[0-9A-P]+@[A-P]+@(.*)@$")
      # A string literal: its decorated name holds the start of its text.
      set(text "${CMAKE_MATCH_1}")
      string(REPLACE "?5" " " text "${text}")
      string(REPLACE "?6" "\\n" text "${text}")
      string(REPLACE "?4" "." text "${text}")
      string(REPLACE "?0" "," text "${text}")
      string(REPLACE "?$CF" "%" text "${text}")
      string(REPLACE "?$AA" "" text "${text}")
      set(short "string \"${text}\"")
    else()
      string(REGEX REPLACE "^[?_]([^@]+).*$" "\\1" short "${name}")
    endif()
    list(APPEND shares "${zeros}${bytes}|${section_name}|${short}")
  endwhile()
  list(SORT shares)
  list(REVERSE shares)
  message(STATUS "module symbols, bytes each (to the next symbol), largest first:")
  foreach(share IN LISTS shares)
    string(REPLACE "|" ";" fields "${share}")
    list(GET fields 0 bytes)
    list(GET fields 1 section_name)
    list(GET fields 2 short)
    math(EXPR bytes "${bytes}")
    message(STATUS "  ${bytes}\t${section_name}\t${short}")
  endforeach()
endfunction()

if(EXISTS "${MAP}")
  list_symbol_shares(${MAP} ${IMAGE})
else()
  message(STATUS "no link map at '${MAP}': no per-symbol breakdown")
endif()

code_and_data_bytes(module_bytes ${IMAGE} VirtualSize)
file(SIZE ${IMAGE} image_bytes)
message(STATUS "module code and data: ${module_bytes} bytes (budget ${MODULE_BUDGET})")
message(STATUS "${image_name}: ${image_bytes} bytes (budget ${IMAGE_BUDGET})")

set(failures "")
if(module_bytes GREATER MODULE_BUDGET)
  math(EXPR over "${module_bytes} - ${MODULE_BUDGET}")
  string(APPEND failures "\n  module code and data ${module_bytes} bytes: ${over} over ${MODULE_BUDGET}")
endif()
if(image_bytes GREATER IMAGE_BUDGET)
  math(EXPR over "${image_bytes} - ${IMAGE_BUDGET}")
  string(APPEND failures "\n  ${image_name} ${image_bytes} bytes: ${over} over ${IMAGE_BUDGET}")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "size budget:${failures}")
endif()
