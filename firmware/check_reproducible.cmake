# SPDX-License-Identifier: Apache-2.0
# Builds the firmware project of both toolchains again from a second checkout at another path
# and compares every output with the one the build made, byte for byte. The second build also
# runs under another umask, locale, time zone and SOURCE_DATE_EPOCH, as Debian's
# reproducibility checks vary them.
#   cmake -DSOURCE=firmware -DWORK=<new folder> -DBUILT=build/firmware -DGENERATOR=Ninja
#         -DCLANG_OUTPUTS=<a,b,...> -DGCC_OUTPUTS=<a,b,...> -DEARLYIO_FW_CXX=... -P check_reproducible.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${WORK})
# The second checkout: the tree without hidden entries, packaging and build folders (any
# folder with a CMakeCache.txt), at a path of another length.
get_filename_component(root ${SOURCE}/.. ABSOLUTE)
set(checkout ${WORK}/elsewhere/a-second-checkout-of-earlyio)
file(MAKE_DIRECTORY ${checkout})
file(GLOB entries RELATIVE ${root} ${root}/*)
foreach(entry ${entries})
  if(NOT entry MATCHES "^(\\..*|debian|build-deb)$" AND NOT EXISTS ${root}/${entry}/CMakeCache.txt)
    file(COPY ${root}/${entry} DESTINATION ${checkout})
  endif()
endforeach()
set(SOURCE ${checkout}/firmware)
set(varied sh -c "umask 077 && exec \"$@\"" sh ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
           TZ=Pacific/Kiritimati SOURCE_DATE_EPOCH=86400)
string(REPLACE "," ";" CLANG_OUTPUTS "${CLANG_OUTPUTS}")
string(REPLACE "," ";" GCC_OUTPUTS "${GCC_OUTPUTS}")
set(failures "")
foreach(toolchain clang gcc)
  string(TOUPPER ${toolchain} upper)
  set(tools)
  if(toolchain STREQUAL "clang")
    set(tools -DCMAKE_C_COMPILER=${EARLYIO_FW_CC} -DCMAKE_CXX_COMPILER=${EARLYIO_FW_CXX}
              -DCMAKE_ASM_COMPILER=${EARLYIO_FW_CC} -DCMAKE_LINKER=${EARLYIO_FW_LINK}
              -DCMAKE_AR=${EARLYIO_FW_LIB})
  else()
    set(tools -DCMAKE_CXX_COMPILER=${EARLYIO_FW_MINGW})
  endif()
  set(folder ${WORK}/${toolchain}-build)
  execute_process(
    COMMAND ${varied} ${CMAKE_COMMAND} -S ${SOURCE} -B ${folder} -G ${GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/toolchain_${toolchain}.cmake ${tools}
            -DEARLYIO_FIRMWARE_OUTPUT_DIR=${WORK}/out
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(status EQUAL 0)
    execute_process(COMMAND ${varied} ${CMAKE_COMMAND} --build ${folder} OUTPUT_VARIABLE out
                    ERROR_VARIABLE out RESULT_VARIABLE status)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${toolchain} firmware does not build in ${folder}:\n${out}")
  endif()
  foreach(output ${${upper}_OUTPUTS})
    file(SHA256 ${BUILT}/${output} first)
    file(SHA256 ${WORK}/out/${output} second)
    if(NOT first STREQUAL second)
      string(APPEND failures "\n  ${output}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "built from two checkouts, these firmware outputs differ:${failures}")
endif()
string(REPLACE ";" ", " clang "${CLANG_OUTPUTS}")
message(STATUS "byte-identical from a second checkout at ${checkout}: ${clang}, ${GCC_OUTPUTS}")
