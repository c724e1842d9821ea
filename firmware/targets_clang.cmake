# SPDX-License-Identifier: Apache-2.0
# The clang images. Objects are COFF for i686, compiled freestanding for size; lld-link links
# them and llvm-lib archives them (the rules are in toolchain_clang.cmake).
set(CMAKE_STATIC_LIBRARY_PREFIX "")
set(CMAKE_STATIC_LIBRARY_SUFFIX .lib)
set(CMAKE_C_OUTPUT_EXTENSION .obj)
set(CMAKE_CXX_OUTPUT_EXTENSION .obj)
set(CMAKE_ASM_OUTPUT_EXTENSION .obj)

set(FW_IMAGE_BASE 0x00100000) # HARNESS_IMAGE_BASE in qemu/memory_map.h
# Objects carry no time stamp (-mno-incremental-linker-compatible), so the library's members
# are the same from one build to the next.
set(FW_CPU_FLAGS --target=i686-pc-windows-msvc -march=i686 -mno-mmx -mno-sse
                 -mno-incremental-linker-compatible)
set(FW_CXX_FLAGS ${FW_CPU_FLAGS} -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti
                 -fno-threadsafe-statics -Oz -fno-jump-tables
                 ${EARLYIO_MODULE_FREESTANDING_WARNINGS} ${EARLYIO_WERROR_FLAG})

# The module's objects are LLVM bitcode: lld-link optimises each image as a whole.
function(earlyio_fw_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${module_includes}
                                             ${CMAKE_CURRENT_SOURCE_DIR}/qemu)
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FW_CXX_FLAGS} -flto>
                                         $<$<COMPILE_LANGUAGE:ASM>:${FW_CPU_FLAGS}>)
endfunction()
earlyio_fw_objects(earlyio_module_objects ${module_sources})
earlyio_fw_objects(earlyio_stop_release_objects ${EARLYIO_ROOT}/${EARLYIO_FATAL_STOP})
earlyio_fw_objects(earlyio_stop_debug_objects ${EARLYIO_ROOT}/${EARLYIO_IA32_FATAL_STOP_DEBUG})
earlyio_fw_objects(earlyio_harness_objects qemu/harness_main.cpp qemu/pei_foundation.cpp
                   qemu/debugcon.cpp)
earlyio_fw_objects(earlyio_debug_harness_objects qemu/debug_stop_main.cpp qemu/debugcon.cpp
                   qemu/stop_timer.S)

# Section and file alignment are both 32, so the file is the image as it runs in place.
# lld-link keeps what the entry point and RegisterAccessTable reach (nothing in the module
# refers to the table, so it is named as a root).
set(FW_LINK_FLAGS
    /nologo /machine:x86 /subsystem:efi_boot_service_driver /driver /nodefaultlib /opt:ref,icf
    /filealign:32 /align:32 /timestamp:0 /tsaware:no /safeseh:no)

# earlyio_fw_image(target FILE <name> ENTRY <symbol> [FIXED] OBJECTS <object libraries>...
#                  [SOURCES <sources>...]): one image; its own sources are linked first.
function(earlyio_fw_image target)
  cmake_parse_arguments(IMG "FIXED" "FILE;ENTRY" "OBJECTS;SOURCES" ${ARGN})
  set(objects)
  foreach(library ${IMG_OBJECTS})
    list(APPEND objects $<TARGET_OBJECTS:${library}>)
  endforeach()
  add_executable(${target} ${IMG_SOURCES} ${objects})
  get_filename_component(stem ${IMG_FILE} NAME_WE)
  get_filename_component(suffix ${IMG_FILE} EXT)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${stem} SUFFIX ${suffix}
                                             RUNTIME_OUTPUT_DIRECTORY ${EARLYIO_FIRMWARE_OUTPUT_DIR})
  target_include_directories(${target} PRIVATE ${module_includes}
                                               ${CMAKE_CURRENT_SOURCE_DIR}/qemu)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:ASM>:${FW_CPU_FLAGS}>)
  set(link ${FW_LINK_FLAGS} /include:_RegisterAccessTable /entry:${IMG_ENTRY}
           /map:${EARLYIO_FIRMWARE_OUTPUT_DIR}/${stem}.map)
  if(IMG_FIXED)
    list(APPEND link /fixed /base:${FW_IMAGE_BASE})
  endif()
  target_link_options(${target} PRIVATE ${link})
endfunction()

earlyio_fw_image(earlyio_init FILE EarlyIoInit.efi ENTRY EarlyIoInitEntry
                 OBJECTS earlyio_module_objects earlyio_stop_release_objects)
# The multiboot header must lead the test image's code, so start.S is its first object.
earlyio_fw_image(earlyio_boot_image FILE EarlyIoInitBoot.img ENTRY HarnessStart FIXED
                 SOURCES qemu/start.S
                 OBJECTS earlyio_harness_objects earlyio_module_objects
                         earlyio_stop_release_objects)
earlyio_fw_image(earlyio_debug FILE EarlyIoInitDebug.efi ENTRY EarlyIoInitEntry
                 OBJECTS earlyio_module_objects earlyio_stop_debug_objects)
earlyio_fw_image(earlyio_debug_boot_image FILE EarlyIoInitDebugBoot.img ENTRY HarnessStart
                 FIXED SOURCES qemu/start.S
                 OBJECTS earlyio_debug_harness_objects earlyio_module_objects
                         earlyio_stop_debug_objects)
# The same harness over the release stop, to see that it waits on its flag.
earlyio_fw_image(earlyio_release_stop_boot_image FILE EarlyIoInitStopBoot.img ENTRY HarnessStart
                 FIXED SOURCES qemu/start.S
                 OBJECTS earlyio_debug_harness_objects earlyio_module_objects
                         earlyio_stop_release_objects)

# The module for a PEI that runs in long mode: the same sources over platform/x64/, COFF for
# x86-64 (the Microsoft x64 calling convention is the target's own, EFIAPI there), linked as a
# PE32+ boot service driver with its base relocations (DIR64), in place like the i686 image.
set(FW_X64_CPU_FLAGS --target=x86_64-pc-windows-msvc -mno-mmx -mno-sse
                     -mno-incremental-linker-compatible)
set(FW_X64_CXX_FLAGS ${FW_X64_CPU_FLAGS} -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti
                     -fno-threadsafe-statics -Oz -fno-jump-tables
                     ${EARLYIO_MODULE_FREESTANDING_WARNINGS} ${EARLYIO_WERROR_FLAG})
set(module_x64_includes ${EARLYIO_ROOT} ${EARLYIO_ROOT}/include ${EARLYIO_ROOT}/platform/x64)
function(earlyio_fw_x64_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${module_x64_includes})
  target_compile_options(${name} PRIVATE ${FW_X64_CXX_FLAGS} -flto)
endfunction()
earlyio_fw_x64_objects(earlyio_module_x64_objects ${module_sources})
earlyio_fw_x64_objects(earlyio_stop_release_x64_objects ${EARLYIO_ROOT}/${EARLYIO_FATAL_STOP})
add_executable(earlyio_init_x64 $<TARGET_OBJECTS:earlyio_module_x64_objects>
                                $<TARGET_OBJECTS:earlyio_stop_release_x64_objects>)
set_target_properties(earlyio_init_x64 PROPERTIES OUTPUT_NAME EarlyIoInitX64 SUFFIX .efi
                      RUNTIME_OUTPUT_DIRECTORY ${EARLYIO_FIRMWARE_OUTPUT_DIR})
target_link_options(
  earlyio_init_x64 PRIVATE /nologo /machine:x64 /subsystem:efi_boot_service_driver /driver
  /nodefaultlib /opt:ref,icf /filealign:32 /align:32 /timestamp:0 /tsaware:no
  /include:RegisterAccessTable /entry:EarlyIoInitEntry
  /map:${EARLYIO_FIRMWARE_OUTPUT_DIR}/EarlyIoInitX64.map)

# The register-access service as static libraries for i686 that other modules' builds link, in
# both object formats, each with the release fatal stop or the debug one:
#   earlyio_regaccess.lib, earlyio_regaccess_debug.lib    COFF (lld-link, MinGW's GNU ld)
#   libearlyio_regaccess.a, libearlyio_regaccess_debug.a  ELF (i686 toolchains that link ELF)
# Callers include include/earlyio/register_access.h and reach the service through
# RegisterAccessTable, the one symbol each library defines (_RegisterAccessTable in COFF).
# Each holds one native object made from the service's bitcode objects
# (service_archive.cmake).
set(FW_ELF_CPU_FLAGS --target=i686-unknown-none-elf -march=i686 -mno-mmx -mno-sse)
earlyio_module_paths(library_sources ${EARLYIO_ROOT} ${EARLYIO_REGACCESS_LIBRARY_SOURCES})
earlyio_fw_objects(earlyio_service_objects ${library_sources})
function(earlyio_fw_elf_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${module_includes})
  target_compile_options(${name} PRIVATE ${FW_ELF_CPU_FLAGS} -ffreestanding -nostdlibinc
                                         -fno-exceptions -fno-rtti -fno-threadsafe-statics -Oz
                                         -fno-jump-tables ${EARLYIO_MODULE_WARNINGS}
                                         ${EARLYIO_WERROR_FLAG} -flto)
endfunction()
earlyio_fw_elf_objects(earlyio_service_elf_objects ${library_sources})
earlyio_fw_elf_objects(earlyio_stop_release_elf_objects ${EARLYIO_ROOT}/${EARLYIO_FATAL_STOP})
earlyio_fw_elf_objects(earlyio_stop_debug_elf_objects
                       ${EARLYIO_ROOT}/${EARLYIO_IA32_FATAL_STOP_DEBUG})

find_program(EARLYIO_LLVM_LINK NAMES llvm-link-14 llvm-link REQUIRED)
find_program(EARLYIO_LLVM_OPT NAMES opt-14 opt REQUIRED)
find_program(EARLYIO_LLVM_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(EARLYIO_LLVM_OBJDUMP NAMES llvm-objdump-14 llvm-objdump REQUIRED)

# earlyio_service_archive(<target> FILE <name> FORMAT coff|elf OBJECTS <object libraries>...)
# [FLAGS <codegen flags>...]: the code generator's flags, where they are not the i686 ones.
function(earlyio_service_archive target)
  cmake_parse_arguments(A "" "FILE;FORMAT" "OBJECTS;FLAGS" ${ARGN})
  set(out ${EARLYIO_FIRMWARE_OUTPUT_DIR}/${A_FILE})
  set(objects)
  set(files)
  foreach(library ${A_OBJECTS})
    list(APPEND objects "$<JOIN:$<TARGET_OBJECTS:${library}>,|>")
    list(APPEND files $<TARGET_OBJECTS:${library}>)
  endforeach()
  string(JOIN "|" objects ${objects})
  if(A_FORMAT STREQUAL "coff")
    set(flags ${FW_CPU_FLAGS} -Oz)
    set(archiver ${CMAKE_AR})
  else()
    set(flags ${FW_ELF_CPU_FLAGS} -Oz -fno-addrsig)
    set(archiver ${EARLYIO_LLVM_AR})
  endif()
  if(A_FLAGS)
    set(flags ${A_FLAGS})
  endif()
  string(JOIN " " flags ${flags})
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/service_archive.cmake)
  add_custom_command(
    OUTPUT ${out} ${out}.map
    COMMAND ${CMAKE_COMMAND} -DLLVM_LINK=${EARLYIO_LLVM_LINK} -DOPT=${EARLYIO_LLVM_OPT}
            -DCLANG=${CMAKE_C_COMPILER} "-DFLAGS=${flags}" -DFORMAT=${A_FORMAT}
            -DARCHIVER=${archiver} -DOBJDUMP=${EARLYIO_LLVM_OBJDUMP}
            -DOUT=${out} "-DOBJECTS=${objects}" -P ${script}
    DEPENDS ${files} ${A_OBJECTS} ${script}
    COMMENT "firmware: ${A_FILE}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

earlyio_service_archive(earlyio_regaccess FILE earlyio_regaccess.lib FORMAT coff
                        OBJECTS earlyio_service_objects earlyio_stop_release_objects)
earlyio_service_archive(earlyio_regaccess_debug FILE earlyio_regaccess_debug.lib FORMAT coff
                        OBJECTS earlyio_service_objects earlyio_stop_debug_objects)
earlyio_service_archive(earlyio_regaccess_elf FILE libearlyio_regaccess.a FORMAT elf
                        OBJECTS earlyio_service_elf_objects earlyio_stop_release_elf_objects)
earlyio_service_archive(earlyio_regaccess_debug_elf FILE libearlyio_regaccess_debug.a FORMAT elf
                        OBJECTS earlyio_service_elf_objects earlyio_stop_debug_elf_objects)

# The service for X64 callers, in x64/ under the same names: COFF (lld-link, MSVC-style
# links) and ELF (GCC and GNU ld, then `earlyio image pe32`). The operations are EFIAPI
# (ms_abi) in both. The ELF objects are position-independent, so that the code reaches its
# tables relative to RIP and the only absolute addresses are the table's 64-bit slots
# (R_X86_64_64, base relocations of type DIR64 in the PE32+); no red zone, as UEFI code has.
set(FW_X64_ELF_CPU_FLAGS --target=x86_64-unknown-none-elf -mno-mmx -mno-sse -mno-red-zone -fpie)
earlyio_fw_x64_objects(earlyio_service_x64_objects ${library_sources})
add_library(earlyio_service_x64_elf_objects OBJECT ${library_sources}
                                                   ${EARLYIO_ROOT}/${EARLYIO_FATAL_STOP})
target_include_directories(earlyio_service_x64_elf_objects PRIVATE ${module_x64_includes})
target_compile_options(earlyio_service_x64_elf_objects PRIVATE
                       ${FW_X64_ELF_CPU_FLAGS} -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti
                       -fno-threadsafe-statics -Oz -fno-jump-tables ${EARLYIO_MODULE_WARNINGS}
                       ${EARLYIO_WERROR_FLAG} -flto)
set(FW_X64_OUT ${EARLYIO_FIRMWARE_OUTPUT_DIR}/x64)
file(MAKE_DIRECTORY ${FW_X64_OUT})
earlyio_service_archive(earlyio_regaccess_x64 FILE x64/earlyio_regaccess.lib FORMAT coff
                        FLAGS ${FW_X64_CPU_FLAGS} -Oz
                        OBJECTS earlyio_service_x64_objects earlyio_stop_release_x64_objects)
earlyio_service_archive(earlyio_regaccess_x64_elf FILE x64/libearlyio_regaccess.a FORMAT elf
                        FLAGS ${FW_X64_ELF_CPU_FLAGS} -Oz -fno-addrsig
                        OBJECTS earlyio_service_x64_elf_objects)

add_subdirectory(ovmf)
