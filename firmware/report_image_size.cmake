# Reports an image's size beside the release image's; no budget applies to it.
#   cmake -DIMAGE=EarlyIoInitDebug.efi -DRELEASE=EarlyIoInit.efi -DNAME=EarlyIoInitDebug.efi
#         [-DREADOBJ=llvm-readobj] -P report_image_size.cmake
# With READOBJ it also reports the code and data (.text, .rdata, .data, .bss) of both.
cmake_minimum_required(VERSION 3.22)
function(code_and_data var file)
  execute_process(COMMAND ${READOBJ} --sections ${file} OUTPUT_VARIABLE sections
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READOBJ} cannot read ${file}")
  endif()
  string(REGEX MATCHALL "Name: \\.(text|rdata|data|bss)[^ ]* [^\n]*\n[^}]*VirtualSize: 0x[0-9A-F]+"
         kept "${sections}")
  set(total 0)
  foreach(section IN LISTS kept)
    string(REGEX MATCH "VirtualSize: (0x[0-9A-F]+)" _ "${section}")
    math(EXPR total "${total} + ${CMAKE_MATCH_1}")
  endforeach()
  set(${var} ${total} PARENT_SCOPE)
endfunction()

file(SIZE ${IMAGE} size)
file(SIZE ${RELEASE} release_size)
math(EXPR extra "${size} - ${release_size}")
set(code "")
if(READOBJ)
  code_and_data(image_code ${IMAGE})
  code_and_data(release_code ${RELEASE})
  set(code "; code and data ${image_code} bytes, EarlyIoInit.efi's ${release_code}")
endif()
message("${NAME}: ${size} bytes (EarlyIoInit.efi: ${release_size} bytes, ${extra} more${code}; "
        "not budgeted)")
