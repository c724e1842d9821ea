# SPDX-License-Identifier: Apache-2.0
# Boots the test image on an emulated q35 machine and checks the harness's report (one
# "key: value" fact a line on the debug console). Writes the report to REPORT.
#   cmake -DQEMU=qemu-system-i386 -DIMAGE=EarlyIoInitBoot.img -DREPORT=boot_report.txt
#         -P check_boot.cmake
# With -DREPORT_ONLY=1 it checks an existing REPORT without booting.
cmake_minimum_required(VERSION 3.22)

if(NOT REPORT_ONLY)
  if(NOT QEMU)
    message(FATAL_ERROR "qemu-system-i386 not found: install Debian's qemu-system-x86")
  endif()
  execute_process(
    COMMAND ${QEMU} -machine q35 -display none -debugcon stdio -device
            isa-debug-exit,iobase=0xf4,iosize=4 -kernel ${IMAGE}
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE report
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 60)
  file(WRITE ${REPORT} "${report}")
  # The harness ends through isa-debug-exit with 0, which QEMU turns into exit status 1. An
  # early end (an exception, a hang) still has its report so far checked, so that the facts
  # reported before it are named; facts it never reached are not listed as missing.
  if(NOT status STREQUAL "1")
    set(ended_early "QEMU ended with '${status}' instead of the harness's exit ${errors}")
  endif()
else()
  file(READ ${REPORT} report)
endif()

string(REPLACE "\r" "" report "${report}")
string(REPLACE ";" "," report "${report}")
string(REPLACE "\n" ";" lines "${report}")
set(calls "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^:]+): (.*)$")
    string(REPLACE " " "_" key "${CMAKE_MATCH_1}")
    set("F_${key}" "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 MATCHES "^(.+) status$")
      list(APPEND calls "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()

set(failures "")
if(ended_early)
  string(APPEND failures "\n  ${ended_early}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^exception ")
      string(APPEND failures "\n  ${line}")
    endif()
  endforeach()
endif()
# The value of a fact, as a number.
macro(fact var key)
  string(REPLACE " " "_" fact_key "${key}")
  if(DEFINED "F_${fact_key}")
    math(EXPR ${var} "${F_${fact_key}}")
  else()
    set(${var} 0)
    if(NOT ended_early)
      string(APPEND failures "\n  missing from the report: '${key}'")
    endif()
  endif()
endmacro()
macro(expect key expected)
  fact(actual "${key}")
  math(EXPR wanted "${expected}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE " " "_" expect_key "${key}")
  if(ended_early AND NOT DEFINED "F_${expect_key}")
    # not reached before the end
  elseif(NOT actual EQUAL wanted)
    math(EXPR actual "${actual}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND failures "\n  ${key}: ${actual}, expected ${wanted}")
  endif()
endmacro()

if(NOT F_end STREQUAL "ok" AND NOT ended_early)
  string(APPEND failures "\n  the report does not end with 'end: ok'")
endif()
fact(pcie_base "pcie base")
if(pcie_base EQUAL 0)
  string(APPEND failures "\n  memory-mapped configuration is not enabled on the host bridge")
endif()

# Every call: a success status, port 0xCF8 and the interrupt flag as the harness left them.
foreach(call IN LISTS calls)
  expect("${call} status" 0)
  expect("${call} cf8 before" "${F_cf8_marker}")
  expect("${call} cf8 after" "${F_cf8_marker}")
  fact(flag "${call} if before")
  expect("${call} if after" ${flag})
endforeach()
fact(flag "entry if before")
expect("entry again if before" "1 - ${flag}")  # one entry call with interrupts on, one with them off

# Start-up: the keyboard controller and the ports at 0x2E enabled, decode untouched, the
# 0x0A00 window in the register that the claim rule picks.
fact(enable "lpc io enable before")
expect("lpc io enable after" "${enable} | 0x1400")
fact(decode "lpc io decode before")
expect("lpc io decode after" ${decode})
set(claimed -1)
foreach(i RANGE 3)
  fact(range "lpc gen range ${i} before")
  math(EXPR enabled "${range} & 1")
  math(EXPR base "${range} & 0xFFFC")
  if(claimed EQUAL -1 AND (enabled EQUAL 0 OR base EQUAL 2560))
    set(claimed ${i})
    expect("lpc gen range ${i} after" 0x00000A01)
  else()
    expect("lpc gen range ${i} after" ${range})
  endif()
endforeach()
foreach(name "lpc io decode" "lpc io enable" "lpc gen range 0" "lpc gen range 1"
             "lpc gen range 2" "lpc gen range 3")
  fact(after "${name} after")
  expect("mmio ${name}" ${after})  # memory-mapped reads through the table
  expect("${name} after again" ${after})  # a second entry call changes nothing
endforeach()

expect("get address lpc io decode" "${pcie_base} + 0xF8080")
# A record without a host block resolves through the built-in table, which puts token 9's
# low half into entry 0 of the platform's segment table and leaves its Length at 0.
expect("pcd segment table length" 0)
expect("pcd segment table entry 0 base low" "${pcie_base} & 0xFFFFFFFF")
expect("pcd segment table entry 0 base high" 0)

# The host bridge id as a CSR, the first time through the lookups and the PCD, the second
# time from the cache in the host block.
foreach(read "csr read" "csr read again")
  expect("${read} value" 0x29C08086)
  fact(attribute "${read} attribute")
  math(EXPR width "(${attribute} >> 8) & 0xF")
  if(NOT width EQUAL 2)
    string(APPEND failures "\n  ${read} attribute width is ${width}, expected 2")
  endif()
  expect("${read} cache key" 0x0D004000)
  expect("${read} cache location" 0)
  expect("${read} cache base" "${pcie_base} & 0xFFFFF000")
endforeach()
fact(pcd_calls "csr read pcd calls")
if(pcd_calls EQUAL 0)
  string(APPEND failures "\n  the first CSR read made no PCD call: a cache hit cannot be told apart")
endif()
expect("csr read again pcd calls" 0)

# The block read of the LPC bridge's first 64 bytes agrees with the port reads.
expect("lpc header port 0x00" 0x29188086)
foreach(offset RANGE 0 60 4)
  math(EXPR offset "${offset}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" digits "${offset}")
  string(TOUPPER "${digits}" digits)
  if(digits MATCHES "^.$")
    set(digits "0${digits}")
  endif()
  fact(word "lpc header port 0x${digits}")
  expect("lpc header block 0x${digits}" ${word})
endforeach()

fact(before "modify before")
fact(and_mask "modify and mask")
fact(or_data "modify or data")
expect("modify after" "(${before} & ${and_mask}) | ${or_data}")
fact(after "modify after")
expect("modify read back" ${after})

# Access widths. Configuration space: a write changes the bytes its width covers and leaves the
# writable bytes beside them as they were.
foreach(write "write8 lpc 0x80;0xFFFFFF00" "write16 lpc 0x80;0xFFFF0000"
              "write32 lpc range 3;0x00000000")
  list(GET write 0 name)
  list(GET write 1 kept)
  fact(before "width ${name} before")
  fact(value "width ${name} value")
  expect("width ${name} after" "(${before} & ${kept}) | ${value}")
endforeach()
# Memory at the top of the page below the guard page (a wider access faults and ends the boot
# early): a read fills only its width of the buffer, a write changes only its width of bytes.
fact(low "width page low word")
fact(high "width page high word")
expect("width read8 page 0xFFF buffer" "0xEEEEEE00 | ((${high} >> 24) & 0xFF)")
expect("width read16 page 0xFFE buffer" "0xEEEE0000 | ((${high} >> 16) & 0xFFFF)")
expect("width read32 page 0xFFC buffer" ${high})
foreach(write "write8 page 0xFFF;0x00FFFFFF;24" "write16 page 0xFFE;0x0000FFFF;16"
              "write32 page 0xFFC;0x00000000;0")
  list(GET write 0 name)
  list(GET write 1 kept)
  list(GET write 2 shift)
  fact(value "width ${name} value")
  expect("width ${name} low word" ${low})
  expect("width ${name} high word" "(${high} & ${kept}) | (${value} << ${shift})")
endforeach()

expect("locate ppi odd arguments" 0)
expect("pcd unexpected calls" 0)
# The services table and the PCD PPI are the harness's own, laid out as published: the module
# calls LocatePpi, Get64 and GetPtr and no other slot.
expect("pei services wrong slot calls" 0)
expect("pcd wrong slot calls" 0)
if(DEFINED F_wrong_slot_called)
  string(APPEND failures "\n  wrong slot called (the last): ${F_wrong_slot_called}")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "boot report ${REPORT}:${failures}")
endif()
list(LENGTH calls call_count)
message(STATUS "boot report: ${call_count} calls into the module, every check holds")
