# SPDX-License-Identifier: Apache-2.0
# Stack budget: the deepest stack use that the boot harness measured for any call into the
# module (the "<call> stack: N" facts of its report, in bytes below the call's arguments) is
# at most 512 bytes.
#   cmake -DREPORT=boot_report.txt -P check_stack_budget.cmake
cmake_minimum_required(VERSION 3.22)
set(STACK_BUDGET 512)

if(NOT EXISTS ${REPORT})
  message(FATAL_ERROR "no boot report at ${REPORT}: the boot test did not run")
endif()
file(STRINGS ${REPORT} depths REGEX "^.+ stack: [0-9]+$")
set(deepest -1)
foreach(line IN LISTS depths)
  string(REGEX MATCH "^(.+) stack: ([0-9]+)$" _ "${line}")
  if(CMAKE_MATCH_2 GREATER deepest)
    set(deepest ${CMAKE_MATCH_2})
    set(deepest_call "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(deepest EQUAL -1)
  message(FATAL_ERROR "no stack depth in ${REPORT}")
endif()
message(STATUS "deepest stack use: ${deepest} bytes, in '${deepest_call}' (budget ${STACK_BUDGET})")
if(deepest GREATER STACK_BUDGET)
  message(FATAL_ERROR "stack budget: '${deepest_call}' used ${deepest} bytes, over ${STACK_BUDGET}")
endif()
