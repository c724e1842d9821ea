# SPDX-License-Identifier: Apache-2.0
# The module in the host firmware OVMF (Debian's ovmf-ia32): OVMF32 with the module's FFS file
# and the test PEIM's inserted into PEIFV (inside FVMAIN_COMPACT's LZMA section), once with
# the clang image and once with the GCC image in its place, each booted with the same checks.
# Included by ../CMakeLists.txt, whose variables it uses.

# The test PEIM's FFS file: dispatched once the memory-discovered PPI is installed.
set(OVMF_MEMORY_DISCOVERED_PPI F894643D-C449-42D1-8EA8-85BDD8C65BDE)
set(OVMF_TEST_PEIM_GUID 0E3F8A52-6B1D-4C27-9A48-D5E61F07B3C9)
set(OVMF_TEST_PEIM_FFS ${FW_OUT}/ovmf/EarlyIoTestPeim.ffs)
set(OVMF_PEIFV 6938079B-B503-4E3D-9D24-B28337A25806)
set(OVMF_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/ovmf/boot_ovmf.sh)
if(EARLYIO_HAVE_CLANG_FIRMWARE)
  earlyio_ffs(earlyio_ovmf_test_peim_ffs PE32 ${FW_TEST_PEIM} GUID ${OVMF_TEST_PEIM_GUID}
              NAME EarlyIoTestPeim DEPEX ${OVMF_MEMORY_DISCOVERED_PPI}
              OUTPUT ${OVMF_TEST_PEIM_FFS} DEPENDS earlyio_firmware)
endif()
set(EARLYIO_FIRMWARE_TEST_PEIM_FFS ${OVMF_TEST_PEIM_FFS})
set(EARLYIO_FIRMWARE_OVMF_VARS ${EARLYIO_OVMF32_VARS})

# earlyio_ovmf_boot(<flavour> <image var> <module ffs> <module ffs target> <tool var>...):
# OVMF32_CODE_EARLYIO[_GCC].fd with the module named in the PEI apriori file, so the core
# runs it in place before memory, and the test PEIM after it; the boot test
# firmware_ovmf_boot<flavour> (to the UEFI shell, then QEMU is ended) judges the test PEIM's
# report, and a second test shows the judgement refuses changed reports.
function(earlyio_ovmf_boot flavour image_var ffs ffs_target)
  string(TOLOWER "${flavour}" suffix)
  if(suffix)
    set(suffix _${suffix})
  endif()
  string(TOUPPER "${suffix}" upper)
  set(image ${FW_OUT}/ovmf/OVMF32_CODE_EARLYIO${upper}.fd)
  set(needs ${CLANG_TOOLS} ${ARGN} EARLYIO_OVMF32_CODE)
  set(have TRUE)
  foreach(var ${needs})
    if(NOT ${var})
      set(have FALSE)
    endif()
  endforeach()
  if(have)
    add_custom_command(
      OUTPUT ${image}
      COMMAND $<TARGET_FILE:earlyio> image insert ${EARLYIO_OVMF32_CODE} --volume ${OVMF_PEIFV}
              --file ${ffs} --apriori -o ${image}.apriori
      COMMAND $<TARGET_FILE:earlyio> image insert ${image}.apriori --volume ${OVMF_PEIFV}
              --file ${OVMF_TEST_PEIM_FFS} -o ${image}
      COMMAND ${CMAKE_COMMAND} -E rm ${image}.apriori
      DEPENDS ${ffs} ${ffs_target} ${OVMF_TEST_PEIM_FFS} earlyio_ovmf_test_peim_ffs earlyio
              ${EARLYIO_OVMF32_CODE}
      COMMENT "firmware ovmf: OVMF32_CODE_EARLYIO${upper}.fd"
      VERBATIM)
    add_custom_target(earlyio_ovmf${suffix}_image ALL DEPENDS ${image})
  endif()
  set(boot ${FW_OUT}/ovmf/boot${suffix})
  earlyio_test(NAME firmware_ovmf_boot${suffix}
               NEEDS ${needs} EARLYIO_OVMF32_VARS EARLYIO_QEMU
               COMMAND ${OVMF_SCRIPT} boot ${EARLYIO_QEMU} ${image} ${EARLYIO_OVMF32_VARS}
                       ${boot} 180)
  set_tests_properties(firmware_ovmf_boot${suffix} PROPERTIES
                       TIMEOUT 240 FIXTURES_SETUP firmware_ovmf${suffix})
  earlyio_test(NAME firmware_ovmf_boot${suffix}_check_refuses_changed_reports
               NEEDS ${needs} EARLYIO_OVMF32_VARS EARLYIO_QEMU
               COMMAND ${OVMF_SCRIPT} refuses ${boot})
  set_tests_properties(firmware_ovmf_boot${suffix}_check_refuses_changed_reports PROPERTIES
                       FIXTURES_REQUIRED firmware_ovmf${suffix})
  set(${image_var} ${image} PARENT_SCOPE)
endfunction()

earlyio_ovmf_boot("" EARLYIO_FIRMWARE_OVMF_IMAGE ${FW_FFS} earlyio_ffs_file)
earlyio_ovmf_boot(Gcc EARLYIO_FIRMWARE_GCC_OVMF_IMAGE ${FW_GCC_FFS} earlyio_gcc_ffs_file
                  EARLYIO_FW_MINGW)
