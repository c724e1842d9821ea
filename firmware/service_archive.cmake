# SPDX-License-Identifier: Apache-2.0
# Writes a register-access library for callers: the service's bitcode objects linked into one
# module, every symbol but RegisterAccessTable made internal and left without a name, compiled
# for size into one native object, and archived alone. So the library defines
# RegisterAccessTable and nothing else (no internal name can clash with a caller's), and it
# holds no name made from a source path (the COFF mangling names an anonymous namespace by a
# hash of its file's path): it is the same bytes from any checkout and build folder.
# Beside it, <library>.map names what the names no longer do: each function's offset and size
# in the member's code section and the return offset of each call to the fatal stop, read from
# the same object compiled before its names were dropped (whose code is checked to be the same
# bytes), demangled, with the path hash of COFF anonymous namespaces left out.
#   cmake -DLLVM_LINK=<llvm-link> -DOPT=<opt> -DCLANG=<clang> "-DFLAGS=<codegen flags>"
#         -DFORMAT=coff|elf -DARCHIVER=<llvm-lib or llvm-ar>
#         -DOBJDUMP=<llvm-objdump> -DOUT=<library>
#         "-DOBJECTS=<object>|<object>..." -P service_archive.cmake
cmake_minimum_required(VERSION 3.22)
string(REPLACE "|" ";" objects "${OBJECTS}")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
get_filename_component(out ${OUT} ABSOLUTE)
get_filename_component(stem ${OUT} NAME_WE)
string(REGEX REPLACE "^lib" "" stem ${stem})
set(work ${out}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed for ${OUT}")
  endif()
endfunction()

# The lines that `command` writes on standard output, as a list.
function(output_lines var what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE status
                  OUTPUT_VARIABLE text)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed for ${OUT}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# A demangled name without the path hash that COFF gives an anonymous namespace.
function(shown_name var name)
  string(REGEX REPLACE "`anonymous namespace'|\\?A0x[0-9a-f]+" "(anonymous namespace)" name
                       "${name}")
  set(${var} "${name}" PARENT_SCOPE)
endfunction()

function(hex8 var value)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${value}" 2 -1 digits)
  string(LENGTH "${digits}" length)
  while(length LESS 8)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${var} "0x${digits}" PARENT_SCOPE)
endfunction()

run("llvm-link" ${LLVM_LINK} -o linked.bc ${objects})
run("internalize" ${OPT} -passes=internalize,globaldce
    -internalize-public-api-list=RegisterAccessTable -o named.bc linked.bc)
run("strip" ${OPT} -passes=strip -o internal.bc named.bc)
if(FORMAT STREQUAL "coff")
  set(member ${stem}.obj)
elseif(FORMAT STREQUAL "elf")
  set(member ${stem}.o)
else()
  message(FATAL_ERROR "FORMAT is coff or elf, not '${FORMAT}'")
endif()
run("compile" ${CLANG} ${flags} -c internal.bc -o ${member})
run("compile" ${CLANG} ${flags} -c named.bc -o named.${member})
if(FORMAT STREQUAL "coff")
  run("llvm-lib" ${ARCHIVER} /nologo /out:library ${member})
else()
  # D: members without time stamps, owners or modes.
  run("llvm-ar" ${ARCHIVER} rcsD library ${member})
endif()

# The map holds for the shipped member only if both objects' code is the same bytes.
output_lines(shipped_code "llvm-objdump" ${OBJDUMP} -s -j .text ${member})
output_lines(named_code "llvm-objdump" ${OBJDUMP} -s -j .text named.${member})
list(FILTER shipped_code EXCLUDE REGEX "file format|^$")
list(FILTER named_code EXCLUDE REGEX "file format|^$")
if(NOT shipped_code STREQUAL named_code)
  message(FATAL_ERROR "${OUT}: the code compiled with names differs from the shipped code; "
                      "no map can be written")
endif()
output_lines(headers "llvm-objdump" ${OBJDUMP} -h ${member})
set(text_size)
foreach(line ${headers})
  if(line MATCHES "^ *[0-9]+ \\.text +([0-9a-f]+) ")
    math(EXPR text_size "0x${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT text_size)
  message(FATAL_ERROR "${OUT}: no code section (.text) in ${member}")
endif()

# The code, disassembled with its relocations and demangled names: the functions are its
# labels, the fatal stops the calls whose target (a relocation's symbol in COFF) is the stop,
# each returning to the next instruction.
output_lines(code "llvm-objdump" ${OBJDUMP} -d -r --no-show-raw-insn --demangle named.${member})
set(offsets)
set(names)
set(stop_lines)
set(name "?")
set(call_at FALSE)
set(call_stop FALSE)
foreach(line ${code})
  if(line MATCHES "^([0-9a-f]+) <(.*)>:$")
    list(APPEND offsets "0x${CMAKE_MATCH_1}")
    shown_name(name "${CMAKE_MATCH_2}")
    list(APPEND names "${name}")
  elseif(line MATCHES "^[ \t]*[0-9a-f]+:[ \t]+(IMAGE_REL_|R_386_|R_X86_64_)[A-Z0-9_]*[ \t]+(.*)$")
    if(call_at AND CMAKE_MATCH_2 MATCHES "FatalStop")
      set(call_stop TRUE)
    endif()
  elseif(line MATCHES "^[ \t]*([0-9a-f]+):")
    set(address "0x${CMAKE_MATCH_1}")
    if(call_at AND call_stop)
      hex8(return_text ${address})
      list(APPEND stop_lines "${return_text}     ${call_caller}")
    endif()
    set(call_at FALSE)
    if(line MATCHES "[ \t]call")
      set(call_at TRUE)
      set(call_caller "${name}")
      # A resolved call names its target's start; an unresolved one (COFF) shows the place
      # of its zero displacement, "<function+0x..>", and its relocation follows.
      if(line MATCHES "<[^>+]*FatalStop[^>+]*>$")
        set(call_stop TRUE)
      else()
        set(call_stop FALSE)
      endif()
    endif()
  endif()
endforeach()
if(call_at AND call_stop)
  hex8(return_text ${text_size})
  list(APPEND stop_lines "${return_text}     ${call_caller}")
endif()
list(LENGTH offsets count)
list(LENGTH stop_lines stops)
if(count EQUAL 0 OR stops EQUAL 0)
  message(FATAL_ERROR "${OUT}: ${count} functions and ${stops} calls to the fatal stop found "
                      "in its code")
endif()

get_filename_component(library_name ${OUT} NAME)
set(map "${library_name}: the code section (.text) of its one member, ${member}, ${text_size} bytes.
Where a linker placed that section, its own map says; an address in the section less the
section's start is an offset below.

offset      size        function
")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET offsets ${i} start)
  list(GET names ${i} function)
  if(i LESS last)
    math(EXPR next_index "${i} + 1")
    list(GET offsets ${next_index} end)
  else()
    set(end ${text_size})
  endif()
  math(EXPR size "${end} - ${start}")
  hex8(start_text ${start})
  hex8(size_text ${size})
  string(APPEND map "${start_text}  ${size_text}  ${function}\n")
endforeach()
string(APPEND map "\nreturn offset  fatal stop called from\n")
foreach(stop_line ${stop_lines})
  string(APPEND map "${stop_line}\n")
endforeach()
file(WRITE ${out}.map "${map}")
file(RENAME ${work}/library ${out})
file(REMOVE_RECURSE ${work})
