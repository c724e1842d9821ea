# SPDX-License-Identifier: Apache-2.0
# Shows that the boot report check can fail: changes three facts of a real report (the I/O
# enable register after the entry, the PCD calls of the cached CSR read, the neighbour of a
# 16-bit write) and requires the check to refuse the result, naming each.
#   cmake -DREPORT=boot_report.txt -DCHANGED=changed_report.txt -P check_boot_refuses.cmake
cmake_minimum_required(VERSION 3.22)

file(READ ${REPORT} report)
string(REGEX REPLACE "\nlpc io enable after: [^\n]*" "\nlpc io enable after: 0x0000" changed
                     "${report}")
string(REGEX REPLACE "\ncsr read again pcd calls: [^\n]*" "\ncsr read again pcd calls: 2" changed
                     "${changed}")
# A 16-bit write that reached its neighbour too.
string(REGEX REPLACE "\nwidth write16 lpc 0x80 after: 0x....([^\n]*)"
                     "\nwidth write16 lpc 0x80 after: 0x0000\\1" changed "${changed}")
file(WRITE ${CHANGED} "${changed}")
execute_process(COMMAND ${CMAKE_COMMAND} -DREPORT_ONLY=1 -DREPORT=${CHANGED} -P
                        ${CMAKE_CURRENT_LIST_DIR}/check_boot.cmake
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "the boot check accepted a changed report:\n${output}")
endif()
foreach(expected "lpc io enable after: 0x0, expected" "csr read again pcd calls: 0x2, expected 0x0"
                 "width write16 lpc 0x80 after: 0xa55a, expected")
  string(FIND "${output}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the boot check did not say '${expected}':\n${output}")
  endif()
endforeach()
message(STATUS "the boot check refuses the changed report")
