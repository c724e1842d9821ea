# SPDX-License-Identifier: Apache-2.0
# The example caller PEIM (example_peim.c), built as an integrator builds it: against the
# service's header and libraries in their installed layout, staged here in
# build/firmware/sdk/ (include/earlyio/, lib/earlyio/ia32/), and nothing else of this tree.
#   ExamplePeim.efi       clang + lld-link, earlyio_regaccess.lib
#   ExamplePeimGcc.efi    MinGW GCC + GNU ld, earlyio_regaccess.lib (compiled with
#                         -mregparm=3: the header's types keep the service's calls on the stack)
#   ExamplePeimStop.efi   clang, -DEXAMPLE_FATAL_STOP, earlyio_regaccess_debug.lib
#   ExamplePeimElf.efi    host GCC -m32 + GNU ld --emit-relocs, libearlyio_regaccess.a, linked
#                         as ExamplePeimElf.elf and turned into PE32 by `earlyio image pe32`
# Their FFS files go into one OVMF32 image, OVMF32_CODE_EXAMPLE.fd, which
# firmware_example_peim_boot boots (check_example_boot.sh). Included by ../CMakeLists.txt.

get_filename_component(EXAMPLE_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/.. ABSOLUTE)
set(EXAMPLE_DIR ${FW_OUT}/example)
set(SDK ${FW_OUT}/sdk)
set(SDK_LIB ${SDK}/lib/earlyio/ia32)
set(SDK_LIB_X64 ${SDK}/lib/earlyio/x64)
set(EXAMPLE_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/example_peim/example_peim.c)
file(GLOB SDK_HEADERS CONFIGURE_DEPENDS ${EXAMPLE_ROOT}/include/earlyio/*)
set(SDK_STAMP ${SDK}/staged.stamp)
if(EARLYIO_HAVE_CLANG_FIRMWARE)
  add_custom_command(
    OUTPUT ${SDK_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SDK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SDK_LIB} ${SDK_LIB_X64}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${EXAMPLE_ROOT}/include/earlyio
            ${SDK}/include/earlyio
    COMMAND ${CMAKE_COMMAND} -E copy ${FW_SERVICE_ARCHIVE_FILES} ${SDK_LIB}
    COMMAND ${CMAKE_COMMAND} -E copy ${FW_X64_SERVICE_FILES} ${SDK_LIB_X64}
    COMMAND ${CMAKE_COMMAND} -E touch ${SDK_STAMP}
    DEPENDS ${SDK_HEADERS} ${FW_SERVICE_ARCHIVE_FILES} ${FW_X64_SERVICE_FILES} earlyio_firmware
    COMMENT "firmware: the service's header and libraries in build/firmware/sdk"
    VERBATIM)
  add_custom_target(earlyio_sdk_stage ALL DEPENDS ${SDK_STAMP})
endif()

# Compile and link flags, as the top README gives them.
set(EXAMPLE_WERROR)
if(EARLYIO_WERROR)
  set(EXAMPLE_WERROR -Werror)
endif()
set(EXAMPLE_CLANG_FLAGS --target=i686-pc-windows-msvc -march=i686 -ffreestanding -nostdlibinc
                        -Os -std=c11 -Wall -Wextra -Wpedantic ${EXAMPLE_WERROR})
set(EXAMPLE_LLD_FLAGS /nologo /machine:x86 /subsystem:efi_boot_service_driver /driver
                      /nodefaultlib /entry:ExamplePeimEntry /filealign:32 /align:32 /timestamp:0)
set(EXAMPLE_GCC_FLAGS -march=i686 -ffreestanding -Os -std=c11 -fno-asynchronous-unwind-tables
                      -Wall -Wextra -Wpedantic ${EXAMPLE_WERROR})
set(EXAMPLE_GCC_LINK_FLAGS -nostdlib -nostartfiles -Wl,--subsystem,11
                           -Wl,--entry,_ExamplePeimEntry -Wl,--file-alignment,32
                           -Wl,--section-alignment,32 -Wl,--dynamicbase
                           -Wl,--enable-reloc-section -Wl,--no-insert-timestamp)
# example_clang(<name> <library> <extra compile flags>...)
function(example_clang name library)
  set(object ${EXAMPLE_DIR}/${name}.obj)
  set(image ${EXAMPLE_DIR}/${name}.efi)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${EXAMPLE_DIR}
    COMMAND ${EARLYIO_FW_CC} ${EXAMPLE_CLANG_FLAGS} ${ARGN} -I${SDK}/include -c
            ${EXAMPLE_SOURCE} -o ${object}
    COMMAND ${EARLYIO_FW_LINK} ${EXAMPLE_LLD_FLAGS} /out:${image} ${object} ${SDK_LIB}/${library}
    DEPENDS ${EXAMPLE_SOURCE} ${SDK_STAMP} earlyio_sdk_stage
    COMMENT "firmware example: ${name}.efi (clang, ${library})"
    VERBATIM)
endfunction()

# The example for X64 callers, by clang and lld-link against x64/earlyio_regaccess.lib:
# ExamplePeimX64.efi, a PE32+ PEIM, and its FFS file (x64_tests.cmake boots it under the 64-bit
# OVMF).
set(EXAMPLE_X64_GUID 7A6C1E5B-3D2F-4B8A-9C41-0E5D7F26A3B9)
set(EXAMPLE_X64_FFS ${EXAMPLE_DIR}/ExamplePeimX64.ffs)
if(EARLYIO_HAVE_CLANG_FIRMWARE)
  add_custom_command(
    OUTPUT ${EXAMPLE_DIR}/ExamplePeimX64.efi
    COMMAND ${CMAKE_COMMAND} -E make_directory ${EXAMPLE_DIR}
    COMMAND ${EARLYIO_FW_CC} --target=x86_64-pc-windows-msvc -ffreestanding -nostdlibinc -Os
            -std=c11 -Wall -Wextra -Wpedantic ${EXAMPLE_WERROR} -I${SDK}/include -c
            ${EXAMPLE_SOURCE} -o ${EXAMPLE_DIR}/ExamplePeimX64.obj
    COMMAND ${EARLYIO_FW_LINK} /nologo /machine:x64 /subsystem:efi_boot_service_driver /driver
            /nodefaultlib /entry:ExamplePeimEntry /filealign:32 /align:32 /timestamp:0
            /out:${EXAMPLE_DIR}/ExamplePeimX64.efi ${EXAMPLE_DIR}/ExamplePeimX64.obj
            ${SDK_LIB_X64}/earlyio_regaccess.lib
    DEPENDS ${EXAMPLE_SOURCE} ${SDK_STAMP} earlyio_sdk_stage
    COMMENT "firmware example: ExamplePeimX64.efi (clang for X64, x64/earlyio_regaccess.lib)"
    VERBATIM)
  earlyio_ffs(earlyio_example_x64_ffs PE32 ${EXAMPLE_DIR}/ExamplePeimX64.efi
              GUID ${EXAMPLE_X64_GUID} NAME ExamplePeimX64 DEPEX ${OVMF_MEMORY_DISCOVERED_PPI}
              OUTPUT ${EXAMPLE_X64_FFS})
endif()

if(EARLYIO_HAVE_CLANG_FIRMWARE AND EARLYIO_HOST_GCC AND EARLYIO_HOST_LD)
  # The ELF route: GCC for ELF and GNU ld with the relocations kept, then `earlyio image pe32`.
  add_custom_command(
    OUTPUT ${EXAMPLE_DIR}/ExamplePeimElf.elf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${EXAMPLE_DIR}
    COMMAND ${EARLYIO_HOST_GCC} -m32 -fno-pic ${EXAMPLE_GCC_FLAGS} -I${SDK}/include -c
            ${EXAMPLE_SOURCE} -o ${EXAMPLE_DIR}/ExamplePeimElf.o
    COMMAND ${EARLYIO_HOST_LD} -m elf_i386 --gc-sections --emit-relocs -e ExamplePeimEntry
            -o ${EXAMPLE_DIR}/ExamplePeimElf.elf ${EXAMPLE_DIR}/ExamplePeimElf.o
            ${SDK_LIB}/libearlyio_regaccess.a
    DEPENDS ${EXAMPLE_SOURCE} ${SDK_STAMP} earlyio_sdk_stage
    COMMENT "firmware example: ExamplePeimElf.elf (GCC for ELF, libearlyio_regaccess.a)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${EXAMPLE_DIR}/ExamplePeimElf.efi
    COMMAND $<TARGET_FILE:earlyio> image pe32 --elf ${EXAMPLE_DIR}/ExamplePeimElf.elf
            -o ${EXAMPLE_DIR}/ExamplePeimElf.efi
    DEPENDS ${EXAMPLE_DIR}/ExamplePeimElf.elf earlyio
    COMMENT "firmware example: ExamplePeimElf.efi (earlyio image pe32)"
    VERBATIM)
  add_custom_target(earlyio_example_elf ALL DEPENDS ${EXAMPLE_DIR}/ExamplePeimElf.efi)
endif()

set(OVMF_EXAMPLE_IMAGE ${EXAMPLE_DIR}/OVMF32_CODE_EXAMPLE.fd)
set(EXAMPLE_ELF_GUID 30D19471-EC77-4647-85C7-62FF8A68DDEC)
set(EXAMPLE_GUIDS 4336822A-BA17-43A6-91D1-7258D4FFC27D 3F675EB1-0F20-4120-A17B-5EB684B40DD3
                  ${EXAMPLE_ELF_GUID} B570F2B5-FCC3-4AC0-969E-5C4666E93379)
set(have_example FALSE)
if(EARLYIO_HAVE_CLANG_FIRMWARE AND EARLYIO_FW_MINGW_CC AND EARLYIO_HOST_GCC AND EARLYIO_HOST_LD)
  set(have_example TRUE)
  example_clang(ExamplePeim earlyio_regaccess.lib)
  example_clang(ExamplePeimStop earlyio_regaccess_debug.lib -DEXAMPLE_FATAL_STOP)
  add_custom_command(
    OUTPUT ${EXAMPLE_DIR}/ExamplePeimGcc.efi
    COMMAND ${CMAKE_COMMAND} -E make_directory ${EXAMPLE_DIR}
    COMMAND ${EARLYIO_FW_MINGW_CC} ${EXAMPLE_GCC_FLAGS} -mregparm=3 -I${SDK}/include -c
            ${EXAMPLE_SOURCE} -o ${EXAMPLE_DIR}/ExamplePeimGcc.o
    COMMAND ${EARLYIO_FW_MINGW_CC} ${EXAMPLE_GCC_LINK_FLAGS} -o ${EXAMPLE_DIR}/ExamplePeimGcc.efi
            ${EXAMPLE_DIR}/ExamplePeimGcc.o ${SDK_LIB}/earlyio_regaccess.lib
    DEPENDS ${EXAMPLE_SOURCE} ${SDK_STAMP} earlyio_sdk_stage
    COMMENT "firmware example: ExamplePeimGcc.efi (MinGW GCC, earlyio_regaccess.lib)"
    VERBATIM)
  set(index 0)
  foreach(name ExamplePeim ExamplePeimGcc ExamplePeimElf ExamplePeimStop)
    list(GET EXAMPLE_GUIDS ${index} guid)
    math(EXPR index "${index} + 1")
    earlyio_ffs(earlyio_example_${name}_ffs PE32 ${EXAMPLE_DIR}/${name}.efi GUID ${guid}
                NAME ${name} DEPEX ${OVMF_MEMORY_DISCOVERED_PPI}
                OUTPUT ${EXAMPLE_DIR}/${name}.ffs)
  endforeach()
  if(EARLYIO_OVMF32_CODE)
    # In file order: the core runs them in this order once memory is installed; the stop
    # comes last.
    add_custom_command(
      OUTPUT ${OVMF_EXAMPLE_IMAGE}
      COMMAND $<TARGET_FILE:earlyio> image insert ${EARLYIO_OVMF32_CODE} --volume ${OVMF_PEIFV}
              --file ${EXAMPLE_DIR}/ExamplePeim.ffs --file ${EXAMPLE_DIR}/ExamplePeimGcc.ffs
              --file ${EXAMPLE_DIR}/ExamplePeimElf.ffs --file ${EXAMPLE_DIR}/ExamplePeimStop.ffs
              -o ${OVMF_EXAMPLE_IMAGE}
      DEPENDS ${EXAMPLE_DIR}/ExamplePeim.ffs ${EXAMPLE_DIR}/ExamplePeimGcc.ffs
              ${EXAMPLE_DIR}/ExamplePeimElf.ffs ${EXAMPLE_DIR}/ExamplePeimStop.ffs
              earlyio_example_ExamplePeim_ffs earlyio_example_ExamplePeimGcc_ffs
              earlyio_example_ExamplePeimElf_ffs earlyio_example_ExamplePeimStop_ffs earlyio
              ${EARLYIO_OVMF32_CODE}
      COMMENT "firmware example: OVMF32_CODE_EXAMPLE.fd"
      VERBATIM)
    add_custom_target(earlyio_example_ovmf_image ALL DEPENDS ${OVMF_EXAMPLE_IMAGE})
  endif()
endif()
# The libraries define RegisterAccessTable alone, decorated as each format decorates it, and
# need nothing; the ELF example linked.
earlyio_test(NAME firmware_service_archives NEEDS ${CLANG_TOOLS} EARLYIO_FW_NM
             EARLYIO_HOST_GCC EARLYIO_HOST_LD
             COMMAND ${CMAKE_COMMAND} -DNM=${EARLYIO_FW_NM} -DLIB_DIR=${SDK_LIB}
                     -DELF_EXAMPLE=${EXAMPLE_DIR}/ExamplePeimElf.elf
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/example_peim/check_archives.cmake)

set(EXAMPLE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/example_peim/check_example_boot.sh)
set(EXAMPLE_BOOT ${EXAMPLE_DIR}/boot)
earlyio_test(NAME firmware_example_peim_boot
             NEEDS ${CLANG_TOOLS} EARLYIO_FW_MINGW_CC EARLYIO_HOST_GCC EARLYIO_HOST_LD
                   EARLYIO_OVMF32_CODE EARLYIO_OVMF32_VARS EARLYIO_QEMU
             COMMAND ${EXAMPLE_SCRIPT} boot ${EARLYIO_QEMU} ${OVMF_EXAMPLE_IMAGE}
                     ${EARLYIO_OVMF32_VARS} ${EXAMPLE_BOOT} 120)
set_tests_properties(firmware_example_peim_boot PROPERTIES TIMEOUT 180
                     FIXTURES_SETUP firmware_example_peim RESOURCE_LOCK qemu)
earlyio_test(NAME firmware_example_peim_boot_check_refuses_changed_reports
             NEEDS ${CLANG_TOOLS} EARLYIO_FW_MINGW_CC EARLYIO_HOST_GCC EARLYIO_HOST_LD
                   EARLYIO_OVMF32_CODE EARLYIO_OVMF32_VARS EARLYIO_QEMU
             COMMAND ${EXAMPLE_SCRIPT} refuses ${EXAMPLE_BOOT})
set_tests_properties(firmware_example_peim_boot_check_refuses_changed_reports PROPERTIES
                     FIXTURES_REQUIRED firmware_example_peim)

# The PE32 that `earlyio image pe32` wrote, in its FFS file, as an independent reader reads it
# inside OVMF32: every checksum valid, a PEI module named ExamplePeimElf, extracted as built.
earlyio_test(NAME firmware_example_peim_elf_uefiextract
             NEEDS ${CLANG_TOOLS} EARLYIO_FW_MINGW_CC EARLYIO_HOST_GCC EARLYIO_HOST_LD
                   EARLYIO_UEFIEXTRACT EARLYIO_OVMF32_CODE
             COMMAND ${CMAKE_COMMAND} -DEARLYIO=$<TARGET_FILE:earlyio>
                     -DUEFIEXTRACT=${EARLYIO_UEFIEXTRACT} -DOVMF=${EARLYIO_OVMF32_CODE}
                     -DFFS=${EXAMPLE_DIR}/ExamplePeimElf.ffs -DGUID=${EXAMPLE_ELF_GUID}
                     -DNAME=ExamplePeimElf -DVOLUME=${OVMF_PEIFV}
                     -DWORK=${EXAMPLE_DIR}/uefiextract_elf
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_uefiextract.cmake)
set_tests_properties(firmware_example_peim_elf_uefiextract PROPERTIES TIMEOUT 120)
