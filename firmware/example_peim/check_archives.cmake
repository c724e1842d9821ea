# SPDX-License-Identifier: Apache-2.0
# Checks the register-access libraries as a caller's linker sees them: each defines
# RegisterAccessTable and no other global symbol (_RegisterAccessTable in COFF, where C names
# carry an underscore), refers to nothing outside itself, and carries no anonymous-namespace
# name (in COFF a hash of a source file's path); and the ELF example linked against the ELF
# library with nothing left undefined.
#   cmake -DNM=<llvm-nm> -DLIB_DIR=<lib/earlyio/ia32> -DELF_EXAMPLE=<ExamplePeimElf.elf>
#         -P check_archives.cmake
cmake_minimum_required(VERSION 3.22)
set(failures)

function(symbols out file)
  execute_process(COMMAND ${NM} ${ARGN} ${file} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}")
  endif()
  # One symbol a line, without the archive's member headers and empty lines.
  string(REGEX REPLACE "[^\n]*:\n" "" text "${text}")
  string(REGEX REPLACE "\n+" ";" text "${text}")
  list(FILTER text EXCLUDE REGEX "^$")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(pair "earlyio_regaccess.lib;_" "earlyio_regaccess_debug.lib;_"
             "libearlyio_regaccess.a;" "libearlyio_regaccess_debug.a;")
  list(GET pair 0 name)
  list(LENGTH pair length)
  set(prefix)
  if(length EQUAL 2)
    list(GET pair 1 prefix)
  endif()
  set(file ${LIB_DIR}/${name})
  list(LENGTH failures before)
  symbols(defined ${file} --extern-only --defined-only)
  if(NOT defined MATCHES "^[0-9a-f]+ R ${prefix}RegisterAccessTable$")
    list(APPEND failures "${name}: global symbols '${defined}', expected only ${prefix}RegisterAccessTable")
  endif()
  symbols(undefined ${file} --undefined-only)
  if(undefined)
    list(APPEND failures "${name}: needs symbols from outside: ${undefined}")
  endif()
  file(STRINGS ${file} hashed REGEX "\\?A0x[0-9A-Fa-f]+@")
  if(hashed)
    list(APPEND failures "${name}: carries anonymous-namespace names: ${hashed}")
  endif()
  list(LENGTH failures after)
  if(after EQUAL before)
    message(STATUS "${name}: defines ${prefix}RegisterAccessTable alone, needs nothing")
  endif()
endforeach()

symbols(undefined ${ELF_EXAMPLE} --undefined-only)
symbols(defined ${ELF_EXAMPLE} --defined-only)
if(undefined OR NOT defined MATCHES "R RegisterAccessTable(;|$)"
   OR NOT defined MATCHES "T ExamplePeimEntry(;|$)")
  list(APPEND failures "ExamplePeimElf.elf: undefined '${undefined}'; it should define ExamplePeimEntry and RegisterAccessTable")
endif()

if(failures)
  string(REPLACE ";" "\n  " failures "${failures}")
  message(FATAL_ERROR "the register-access libraries:\n  ${failures}")
endif()
