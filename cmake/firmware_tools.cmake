# SPDX-License-Identifier: Apache-2.0
# The firmware's tools, one policy. A plain configure finds what it can, names each absent
# tool once with what it disables, and the tests that need it are skipped with that reason
# (CTest's skip, never a pass). With EARLYIO_REQUIRE_FIRMWARE_TOOLS (what `make` passes) an
# absent tool stops the configure instead.
option(EARLYIO_REQUIRE_FIRMWARE_TOOLS "Stop the configure when a firmware tool is absent" OFF)
set(EARLYIO_ABSENT_TOOLS)

# earlyio_firmware_tool(<var> <what> <package> <what it disables> NAMES <names>... [FILE]):
# finds a program (or, with FILE, a file under /usr/share/OVMF).
function(earlyio_firmware_tool var what package disables)
  cmake_parse_arguments(TOOL "FILE" "" "NAMES" ${ARGN})
  if(TOOL_FILE)
    find_file(${var} NAMES ${TOOL_NAMES} PATHS /usr/share/OVMF NO_DEFAULT_PATH)
  else()
    find_program(${var} NAMES ${TOOL_NAMES})
  endif()
  if(NOT ${var})
    set(reason "${what} not found (Debian package ${package})")
    set(EARLYIO_ABSENT_${var} "${reason}" PARENT_SCOPE)
    set(EARLYIO_ABSENT_TOOLS ${EARLYIO_ABSENT_TOOLS} "${reason}: ${disables}" PARENT_SCOPE)
  endif()
endfunction()

set(no_clang "no clang images, register-access library or test PEIM, and their tests")
earlyio_firmware_tool(EARLYIO_FW_CC clang clang-14 "${no_clang}" NAMES clang-14 clang)
earlyio_firmware_tool(EARLYIO_FW_CXX clang++ clang-14 "${no_clang}" NAMES clang++-14 clang++)
earlyio_firmware_tool(EARLYIO_FW_LINK lld-link lld-14 "${no_clang}" NAMES lld-link-14 lld-link)
earlyio_firmware_tool(EARLYIO_FW_ELF_LINK ld.lld lld-14 "no freestanding link check"
                      NAMES ld.lld-14 ld.lld)
earlyio_firmware_tool(EARLYIO_FW_LIB llvm-lib llvm-14 "${no_clang}" NAMES llvm-lib-14 llvm-lib)
earlyio_firmware_tool(EARLYIO_FW_READOBJ llvm-readobj llvm-14
                      "no PE32 header, size budget or GCC image checks"
                      NAMES llvm-readobj-14 llvm-readobj)
earlyio_firmware_tool(EARLYIO_FW_OBJDUMP llvm-objdump llvm-14 "no freestanding link check"
                      NAMES llvm-objdump-14 llvm-objdump)
earlyio_firmware_tool(EARLYIO_FW_MINGW i686-w64-mingw32-g++ g++-mingw-w64-i686
                      "no GCC image (EarlyIoInitGcc.efi) and its boot test"
                      NAMES i686-w64-mingw32-g++)
earlyio_firmware_tool(EARLYIO_FW_MINGW_CC i686-w64-mingw32-gcc gcc-mingw-w64-i686
                      "no GCC build of the example PEIM" NAMES i686-w64-mingw32-gcc)
earlyio_firmware_tool(EARLYIO_FW_NM llvm-nm llvm-14 "no check of the service's libraries"
                      NAMES llvm-nm-14 llvm-nm)
earlyio_firmware_tool(EARLYIO_HOST_GCC gcc gcc "no ELF link of the example PEIM" NAMES gcc)
earlyio_firmware_tool(EARLYIO_HOST_LD "GNU ld" binutils "no ELF link of the example PEIM"
                      NAMES ld.bfd ld)
earlyio_firmware_tool(EARLYIO_QEMU qemu-system-i386 qemu-system-x86 "no boot tests"
                      NAMES qemu-system-i386)
earlyio_firmware_tool(EARLYIO_QEMU64 qemu-system-x86_64 qemu-system-x86 "no 64-bit OVMF boot tests"
                      NAMES qemu-system-x86_64)
earlyio_firmware_tool(EARLYIO_UEFIEXTRACT UEFIExtract uefitool-cli
                      "no check of the FFS file by an independent reader"
                      NAMES UEFIExtract uefiextract)
earlyio_firmware_tool(EARLYIO_OVMF32_CODE OVMF32_CODE_4M.secboot.fd ovmf-ia32
                      "no OVMF32 images and their boot tests" FILE
                      NAMES OVMF32_CODE_4M.secboot.fd)
earlyio_firmware_tool(EARLYIO_OVMF32_VARS OVMF32_VARS_4M.fd ovmf-ia32
                      "no OVMF32 boot tests" FILE NAMES OVMF32_VARS_4M.fd)
earlyio_firmware_tool(EARLYIO_OVMF_CODE OVMF_CODE.fd ovmf
                      "no 64-bit OVMF image of the X64 module and its boot test" FILE
                      NAMES OVMF_CODE.fd)
earlyio_firmware_tool(EARLYIO_OVMF_VARS OVMF_VARS.fd ovmf "no 64-bit OVMF boot tests" FILE
                      NAMES OVMF_VARS.fd)
unset(no_clang)

set(EARLYIO_HAVE_CLANG_FIRMWARE TRUE)
foreach(var EARLYIO_FW_CC EARLYIO_FW_CXX EARLYIO_FW_LINK EARLYIO_FW_LIB)
  if(NOT ${var})
    set(EARLYIO_HAVE_CLANG_FIRMWARE FALSE)
  endif()
endforeach()
set(EARLYIO_HAVE_GCC_FIRMWARE TRUE)
if(NOT EARLYIO_FW_MINGW)
  set(EARLYIO_HAVE_GCC_FIRMWARE FALSE)
endif()

if(EARLYIO_ABSENT_TOOLS)
  list(REMOVE_DUPLICATES EARLYIO_ABSENT_TOOLS)
  string(REPLACE ";" "\n  " absent "${EARLYIO_ABSENT_TOOLS}")
  if(EARLYIO_REQUIRE_FIRMWARE_TOOLS)
    message(FATAL_ERROR "firmware tools absent:\n  ${absent}")
  endif()
  message(WARNING "firmware tools absent; the tests that need them are skipped:\n  ${absent}")
  unset(absent)
endif()

# earlyio_test(NAME <name> NEEDS <tool var>... COMMAND <command>...): add_test, or, when a tool
# it needs is absent, a test that CTest reports as skipped with the reason.
function(earlyio_test)
  cmake_parse_arguments(T "" "NAME" "NEEDS;COMMAND" ${ARGN})
  set(reasons)
  foreach(var ${T_NEEDS})
    if(NOT ${var})
      list(APPEND reasons "${EARLYIO_ABSENT_${var}}")
    endif()
  endforeach()
  if(reasons)
    list(REMOVE_DUPLICATES reasons)
    string(REPLACE ";" "; " reasons "${reasons}")
    add_test(NAME ${T_NAME} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reasons}")
    set_tests_properties(${T_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  endif()
endfunction()
