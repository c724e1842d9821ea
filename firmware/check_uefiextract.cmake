# SPDX-License-Identifier: Apache-2.0
# Cross-checks EarlyIoInit.ffs and `earlyio image insert` with an independent reader, Debian's
# UEFIExtract: the module's file is inserted into the OVMF32 image (into PEIFV, inside its LZMA
# section, and named in the PEI apriori file); UEFIExtract must read the written image without
# a single checksum complaint, list the file as a PEI module named EarlyIoInit (or NAME), and
# extract it byte for byte as built (but for the state byte, which the volume's erase polarity
# inverts).
#
#   cmake -DEARLYIO=... -DUEFIEXTRACT=... -DOVMF=... -DFFS=... -DGUID=... -DVOLUME=...
#         -DWORK=dir [-DNAME=text] [-DBREAK=ON] -P check_uefiextract.cmake
# With BREAK=ON the written image's first file gets a wrong header checksum before the check,
# which must then fail.

foreach(var EARLYIO UEFIEXTRACT OVMF FFS GUID VOLUME WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT DEFINED NAME)
  set(NAME EarlyIoInit)
endif()
if(NOT EXISTS ${OVMF})
  message(FATAL_ERROR "${OVMF} is missing (Debian package ovmf-ia32)")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(image ${WORK}/image.fd)

execute_process(COMMAND ${EARLYIO} image insert ${OVMF} --volume ${VOLUME} --file ${FFS}
                        --apriori -o ${image}
                RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "earlyio image insert failed (${status}): ${err}")
endif()

if(BREAK)
  # The first top-level file's header checksum, found through the listing.
  execute_process(COMMAND ${EARLYIO} image list ${image} OUTPUT_VARIABLE listing)
  string(REGEX MATCH "\nvolume [^\n]* at (0x[0-9a-f]+) of the image[^\n]*\n  file [^\n]* at (0x[0-9a-f]+)"
         found "\n${listing}")
  math(EXPR at "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2} + 0x10")
  execute_process(COMMAND sh -c "printf '\\125' | dd of='${image}' bs=1 seek=${at} conv=notrunc 2>/dev/null")
endif()

execute_process(COMMAND ${UEFIEXTRACT} ${image} report WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
string(REGEX MATCHALL "[^\n]*checksum[^\n]*" complaints "${out}")
if(complaints)
  string(REPLACE ";" "\n  " complaints "${complaints}")
  message(FATAL_ERROR "UEFIExtract reports bad checksums:\n  ${complaints}")
endif()
file(READ ${image}.report.txt report)
if(NOT report MATCHES "File +\\| PEI module +\\|[^\n]*${GUID} \\| ${NAME}")
  message(FATAL_ERROR "UEFIExtract does not list ${GUID} as a PEI module named ${NAME}")
endif()

execute_process(COMMAND ${UEFIEXTRACT} ${image} ${GUID} -o ${WORK}/extracted -m file
                WORKING_DIRECTORY ${WORK} OUTPUT_QUIET ERROR_QUIET)
if(NOT EXISTS ${WORK}/extracted/file.ffs)
  message(FATAL_ERROR "UEFIExtract could not extract ${GUID}")
endif()
file(READ ${WORK}/extracted/file.ffs extracted HEX)
file(READ ${FFS} built HEX)
# Byte 0x17 is the state: 07 as built, f8 in a volume whose erased bytes read 0xFF.
string(SUBSTRING "${built}" 0 46 built_head)
string(SUBSTRING "${built}" 48 -1 built_tail)
string(SUBSTRING "${extracted}" 0 46 extracted_head)
string(SUBSTRING "${extracted}" 48 -1 extracted_tail)
string(SUBSTRING "${extracted}" 46 2 state)
if(NOT built_head STREQUAL extracted_head OR NOT built_tail STREQUAL extracted_tail
   OR NOT state STREQUAL "f8")
  message(FATAL_ERROR "the file UEFIExtract extracts differs from ${FFS}")
endif()
message(STATUS "UEFIExtract: every checksum valid; ${GUID} read back as built")
