# SPDX-License-Identifier: Apache-2.0
# The X64 module (EarlyIoInitX64.efi): its PE32+ headers, its size budget, and a boot of
# Debian's 64-bit OVMF_CODE.fd with it in PEIFV, traced by QEMU and held access by access
# against the simulated board. Included by CMakeLists.txt, whose variables it uses.

# PE32+ for x86-64, a boot service driver entered at EarlyIoInitEntry, no imports, DIR64 base
# relocations for every slot of RegisterAccessTable, in place.
earlyio_test(NAME firmware_x64_pe32_headers NEEDS ${CLANG_TOOLS} EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_X64_EFI}
                     -DMAP=${FW_X64_MAP} -DMACHINE=x64
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe32.cmake)
# The i386 check refuses the X64 image: the machine is read, not assumed.
earlyio_test(NAME firmware_x64_pe32_headers_refuse_as_i386 NEEDS ${CLANG_TOOLS}
             EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_X64_EFI}
                     -DMAP=${FW_X64_MAP} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe32.cmake)
set_tests_properties(firmware_x64_pe32_headers_refuse_as_i386 PROPERTIES
                     PASS_REGULAR_EXPRESSION "Machine is 'IMAGE_FILE_MACHINE_AMD64 \\(0x8664\\)'")
# Its own budgets: 8-byte pointers in the operation table and the PEI tables, REX prefixes and
# the register convention's spills make the same module larger than the i686 image.
earlyio_test(NAME firmware_x64_budget_size NEEDS ${CLANG_TOOLS} EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_X64_EFI}
                     -DMAP=${FW_X64_MAP} -DMODULE_BUDGET=4864 -DIMAGE_BUDGET=5632
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_size_budget.cmake)

# OVMF_CODE_EARLYIO_X64.fd: Debian's 64-bit OVMF with the X64 module named in PEIFV's apriori
# file (inside FVMAIN_COMPACT's LZMA section), so that the 64-bit PEI core dispatches it first,
# and the X64 example PEIM, which the core runs once memory is installed.
set(FW_OVMF64_IMAGE ${FW_OUT}/ovmf/OVMF_CODE_EARLYIO_X64.fd)
set(OVMF64_NEEDS ${CLANG_TOOLS} EARLYIO_OVMF_CODE EARLYIO_OVMF_VARS EARLYIO_QEMU64)
set(have_ovmf64 TRUE)
foreach(var ${CLANG_TOOLS} EARLYIO_OVMF_CODE)
  if(NOT ${var})
    set(have_ovmf64 FALSE)
  endif()
endforeach()
if(have_ovmf64)
  add_custom_command(
    OUTPUT ${FW_OVMF64_IMAGE}
    COMMAND $<TARGET_FILE:earlyio> image insert ${EARLYIO_OVMF_CODE} --volume ${OVMF_PEIFV}
            --file ${FW_X64_FFS} --apriori -o ${FW_OVMF64_IMAGE}.apriori
    COMMAND $<TARGET_FILE:earlyio> image insert ${FW_OVMF64_IMAGE}.apriori --volume ${OVMF_PEIFV}
            --file ${EXAMPLE_X64_FFS} -o ${FW_OVMF64_IMAGE}
    COMMAND ${CMAKE_COMMAND} -E rm ${FW_OVMF64_IMAGE}.apriori
    DEPENDS ${FW_X64_FFS} earlyio_x64_ffs_file ${EXAMPLE_X64_FFS} earlyio_example_x64_ffs earlyio
            ${EARLYIO_OVMF_CODE}
    COMMENT "firmware ovmf: OVMF_CODE_EARLYIO_X64.fd"
    VERBATIM)
  add_custom_target(earlyio_ovmf64_image ALL DEPENDS ${FW_OVMF64_IMAGE})
endif()

# One traced boot for both: the entry's port accesses against `earlyio boot` on the board the
# trace shows, its effects on the LPC bridge and the Super I/O, and the X64 example's report
# (trace_ovmf.sh boot64).
set(ovmf64_out ${FW_OUT}/ovmf/firmware_ovmf64_trace)
earlyio_test(NAME firmware_ovmf64_trace NEEDS ${OVMF64_NEEDS}
             COMMAND ${OVMF_TRACE_DIR}/trace_ovmf.sh boot64 ${EARLYIO_QEMU64} ${FW_OVMF64_IMAGE}
                     ${EARLYIO_OVMF_VARS} ${ovmf64_out} $<TARGET_FILE:ovmf_trace_compare>
                     $<TARGET_FILE:earlyio> 120)
set_tests_properties(firmware_ovmf64_trace PROPERTIES TIMEOUT 180
                     FIXTURES_SETUP firmware_ovmf64_trace)
earlyio_test(NAME firmware_ovmf64_trace_check_refuses_changed_traces NEEDS ${OVMF64_NEEDS}
             COMMAND ${OVMF_TRACE_DIR}/trace_ovmf.sh refuses64 ${ovmf64_out}
                     $<TARGET_FILE:ovmf_trace_compare> $<TARGET_FILE:earlyio>)
set_tests_properties(firmware_ovmf64_trace_check_refuses_changed_traces PROPERTIES
                     FIXTURES_REQUIRED firmware_ovmf64_trace)

# Each module goes only into a volume of its own machine: the i386 module is refused by the
# 64-bit PEI volume, and the X64 module by OVMF32's, each message naming both machines.
foreach(pair "i386;${FW_FFS};${EARLYIO_OVMF_CODE};0x014c (i386) differs from 0x8664 (x64)"
             "x64;${FW_X64_FFS};${EARLYIO_OVMF32_CODE};0x8664 (x64) differs from 0x014c (i386)")
  list(GET pair 0 module)
  list(GET pair 1 ffs)
  list(GET pair 2 flash)
  list(GET pair 3 expected)
  earlyio_test(NAME firmware_insert_refuses_${module}_module_in_other_pei
               NEEDS ${CLANG_TOOLS} EARLYIO_OVMF_CODE EARLYIO_OVMF32_CODE
               COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_insert_refused.sh $<TARGET_FILE:earlyio>
                       ${flash} ${OVMF_PEIFV} ${ffs} ${FW_OUT}/ovmf/refused_${module}.fd
                       "machine ${expected} of the PEI core")
endforeach()
