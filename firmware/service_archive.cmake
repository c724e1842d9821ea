# SPDX-License-Identifier: Apache-2.0
# Writes a register-access library for callers: the service's bitcode objects linked into one
# module, every symbol but RegisterAccessTable made internal and left without a name, compiled
# for size into one native object, and archived alone. So the library defines
# RegisterAccessTable and nothing else (no internal name can clash with a caller's), and it
# holds no name made from a source path (the COFF mangling names an anonymous namespace by a
# hash of its file's path): it is the same bytes from any checkout and build folder.
#   cmake -DLLVM_LINK=<llvm-link> -DOPT=<opt> -DCLANG=<clang> "-DFLAGS=<codegen flags>"
#         -DFORMAT=coff|elf -DARCHIVER=<llvm-lib or llvm-ar> -DOUT=<library>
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

run("llvm-link" ${LLVM_LINK} -o linked.bc ${objects})
run("internalize" ${OPT} -passes=internalize,globaldce,strip
    -internalize-public-api-list=RegisterAccessTable -o internal.bc linked.bc)
if(FORMAT STREQUAL "coff")
  set(member ${stem}.obj)
  run("compile" ${CLANG} ${flags} -c internal.bc -o ${member})
  run("llvm-lib" ${ARCHIVER} /nologo /out:library ${member})
elseif(FORMAT STREQUAL "elf")
  set(member ${stem}.o)
  run("compile" ${CLANG} ${flags} -c internal.bc -o ${member})
  # D: members without time stamps, owners or modes.
  run("llvm-ar" ${ARCHIVER} rcsD library ${member})
else()
  message(FATAL_ERROR "FORMAT is coff or elf, not '${FORMAT}'")
endif()
file(RENAME ${work}/library ${out})
file(REMOVE_RECURSE ${work})
