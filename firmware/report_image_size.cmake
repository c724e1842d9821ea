# SPDX-License-Identifier: Apache-2.0
# Reports an image's size beside the release image's; no budget applies to it.
#   cmake -DIMAGE=EarlyIoInitDebug.efi -DRELEASE=EarlyIoInit.efi -DNAME=EarlyIoInitDebug.efi
#         [-DREADOBJ=llvm-readobj] -P report_image_size.cmake
# With READOBJ it also reports the code and data (.text, .rdata, .data, .bss) of both.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/code_and_data.cmake)

file(SIZE ${IMAGE} size)
file(SIZE ${RELEASE} release_size)
math(EXPR extra "${size} - ${release_size}")
set(code "")
if(READOBJ)
  code_and_data_bytes(image_code ${IMAGE} VirtualSize)
  code_and_data_bytes(release_code ${RELEASE} VirtualSize)
  set(code "; code and data ${image_code} bytes, EarlyIoInit.efi's ${release_code}")
endif()
message("${NAME}: ${size} bytes (EarlyIoInit.efi: ${release_size} bytes, ${extra} more${code}; "
        "not budgeted)")
