# SPDX-License-Identifier: Apache-2.0
# Tests of the clang images and of the GCC image beside them. Included by CMakeLists.txt.

# The PE32 image's headers: every property the loader and the flash image rely on.
earlyio_test(NAME firmware_pe32_headers NEEDS ${CLANG_TOOLS} EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_EFI}
                     -DMAP=${FW_MAP} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe32.cmake)
# The same check refuses an image without base relocations (the fixed-address test image).
earlyio_test(NAME firmware_pe32_headers_refuse_fixed_image
             NEEDS ${CLANG_TOOLS} EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_BOOT}
                     -DMAP=${FW_OUT}/EarlyIoInitBoot.map
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe32.cmake)
set_tests_properties(firmware_pe32_headers_refuse_fixed_image PROPERTIES
                     PASS_REGULAR_EXPRESSION "no base relocation table")

# Boots the test image on an emulated q35 machine and checks the harness's report.
earlyio_test(NAME firmware_qemu_boot NEEDS ${CLANG_TOOLS} EARLYIO_QEMU
             COMMAND ${CMAKE_COMMAND} -DQEMU=${EARLYIO_QEMU} -DIMAGE=${FW_BOOT}
                     -DREPORT=${FW_BOOT_REPORT} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_boot.cmake)
set_tests_properties(firmware_qemu_boot PROPERTIES TIMEOUT 120 FIXTURES_SETUP firmware_boot)
earlyio_test(NAME firmware_qemu_boot_check_refuses_changed_report
             NEEDS ${CLANG_TOOLS} EARLYIO_QEMU
             COMMAND ${CMAKE_COMMAND} -DREPORT=${FW_BOOT_REPORT}
                     -DCHANGED=${FW_OUT}/boot_report_changed.txt
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_boot_refuses.cmake)
set_tests_properties(firmware_qemu_boot_check_refuses_changed_report PROPERTIES
                     FIXTURES_REQUIRED firmware_boot)

# Budgets: sizes are exact; the stack depth is what the harness measured under QEMU.
earlyio_test(NAME firmware_budget_size NEEDS ${CLANG_TOOLS} EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_EFI}
                     -DMAP=${FW_MAP} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_size_budget.cmake)
earlyio_test(NAME firmware_budget_stack NEEDS ${CLANG_TOOLS} EARLYIO_QEMU
             COMMAND ${CMAKE_COMMAND} -DREPORT=${FW_BOOT_REPORT}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_stack_budget.cmake)
set_tests_properties(firmware_budget_stack PROPERTIES FIXTURES_REQUIRED firmware_boot)

# An independent reader of firmware images reads the FFS file inside Debian's OVMF32 image, as
# `earlyio image insert` writes it, with every checksum valid; the check refuses a broken one.
set(EARLYIO_OVMF32_PEIFV 6938079B-B503-4E3D-9D24-B28337A25806)
foreach(mode ok broken)
  set(name firmware_ffs_uefiextract)
  if(mode STREQUAL broken)
    set(name firmware_ffs_uefiextract_check_refuses_bad_checksum)
  endif()
  earlyio_test(NAME ${name} NEEDS ${CLANG_TOOLS} EARLYIO_UEFIEXTRACT EARLYIO_OVMF32_CODE
               COMMAND ${CMAKE_COMMAND} -DEARLYIO=$<TARGET_FILE:earlyio>
                       -DUEFIEXTRACT=${EARLYIO_UEFIEXTRACT} -DOVMF=${EARLYIO_OVMF32_CODE}
                       -DFFS=${FW_FFS} -DGUID=${EARLYIO_FFS_GUID}
                       -DVOLUME=${EARLYIO_OVMF32_PEIFV} -DWORK=${FW_OUT}/uefiextract_${mode}
                       -DBREAK=$<STREQUAL:${mode},broken>
                       -P ${CMAKE_CURRENT_SOURCE_DIR}/check_uefiextract.cmake)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
endforeach()
set_tests_properties(firmware_ffs_uefiextract_check_refuses_bad_checksum PROPERTIES
                     PASS_REGULAR_EXPRESSION "UEFIExtract reports bad checksums")

# The GCC image: a PE32 boot service driver with its relocations, its size beside the clang
# image's (reported, not budgeted).
earlyio_test(NAME firmware_gcc_pe32_headers NEEDS EARLYIO_FW_MINGW EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_GCC_EFI}
                     -DMAP=${FW_OUT}/EarlyIoInitGcc.map
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe32.cmake)
earlyio_test(NAME firmware_gcc_size NEEDS ${CLANG_TOOLS} EARLYIO_FW_MINGW EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_GCC_EFI}
                     -DRELEASE=${FW_EFI} -DNAME=EarlyIoInitGcc.efi
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/report_image_size.cmake)

# Every firmware output of both toolchains is the same, byte for byte, when the firmware
# project is built again in another folder (no ccache: every object is compiled anew).
string(REPLACE ";" "," clang_outputs "${FW_CLANG_OUTPUTS}")
string(REPLACE ";" "," gcc_outputs "${FW_GCC_OUTPUTS}")
set(reproduce_args)
foreach(var EARLYIO_FW_CC EARLYIO_FW_CXX EARLYIO_FW_LINK EARLYIO_FW_LIB EARLYIO_FW_MINGW)
  list(APPEND reproduce_args -D${var}=${${var}})
endforeach()
earlyio_test(NAME firmware_reproducible NEEDS ${CLANG_TOOLS} EARLYIO_FW_MINGW
             COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}
                     -DWORK=${CMAKE_BINARY_DIR}/firmware-reproduce/second-folder
                     -DBUILT=${FW_OUT} -DGENERATOR=${CMAKE_GENERATOR}
                     -DCLANG_OUTPUTS=${clang_outputs} -DGCC_OUTPUTS=${gcc_outputs}
                     ${reproduce_args} -P ${CMAKE_CURRENT_SOURCE_DIR}/check_reproducible.cmake)
set_tests_properties(firmware_reproducible PROPERTIES TIMEOUT 600)
