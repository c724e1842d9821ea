# Size budgets, exact: the module's code and data (text, rodata, data and bss as linked into
# EarlyIoInit.efi, which holds the module objects and nothing else) at most 4096 bytes, and
# the EarlyIoInit.efi file at most 5120 bytes. Lists each module object's share.
#   cmake -DREADOBJ=llvm-readobj -DIMAGE=EarlyIoInit.efi -DOBJECTS="a.obj|b.obj"
#         -P check_size_budget.cmake
cmake_minimum_required(VERSION 3.22)
set(MODULE_BUDGET 4096)
set(IMAGE_BUDGET 5120)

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

string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
message(STATUS "module objects, code and data bytes each:")
foreach(object IN LISTS OBJECTS)
  code_and_data_bytes(bytes ${object} RawDataSize)
  get_filename_component(name ${object} NAME_WE)
  message(STATUS "  ${bytes}\t${name}")
endforeach()

code_and_data_bytes(module_bytes ${IMAGE} VirtualSize)
file(SIZE ${IMAGE} image_bytes)
message(STATUS "module code and data: ${module_bytes} bytes (budget ${MODULE_BUDGET})")
message(STATUS "EarlyIoInit.efi: ${image_bytes} bytes (budget ${IMAGE_BUDGET})")

set(failures "")
if(module_bytes GREATER MODULE_BUDGET)
  math(EXPR over "${module_bytes} - ${MODULE_BUDGET}")
  string(APPEND failures "\n  module code and data ${module_bytes} bytes: ${over} over ${MODULE_BUDGET}")
endif()
if(image_bytes GREATER IMAGE_BUDGET)
  math(EXPR over "${image_bytes} - ${IMAGE_BUDGET}")
  string(APPEND failures "\n  EarlyIoInit.efi ${image_bytes} bytes: ${over} over ${IMAGE_BUDGET}")
endif()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "size budget:${failures}")
endif()
