# SPDX-License-Identifier: Apache-2.0
# The GCC image: the same module sources, freestanding and optimised for size, written as a
# PE32 boot service driver by the i686 MinGW-w64 binutils without their runtime. Base
# relocations are kept: the PEI core relocates the image where it lies.
set(CMAKE_EXECUTABLE_SUFFIX .efi)
add_executable(earlyio_init_gcc ${module_sources} ${EARLYIO_ROOT}/${EARLYIO_FATAL_STOP})
set_target_properties(earlyio_init_gcc PROPERTIES OUTPUT_NAME EarlyIoInitGcc
                                                  RUNTIME_OUTPUT_DIRECTORY ${EARLYIO_FIRMWARE_OUTPUT_DIR})
target_include_directories(earlyio_init_gcc PRIVATE ${module_includes})
target_compile_options(
  earlyio_init_gcc
  PRIVATE -march=i686 -mno-mmx -mno-sse -ffreestanding -fno-exceptions -fno-rtti
          -fno-threadsafe-statics -Os -fno-jump-tables -fno-asynchronous-unwind-tables
          -mno-stack-arg-probe -ffunction-sections -fdata-sections -fno-ident
          ${EARLYIO_MODULE_FREESTANDING_WARNINGS} ${EARLYIO_WERROR_FLAG})
# Section and file alignment 32, as the clang image: the file is the image as it runs
# (pe32_gcc.ld).
target_link_options(
  earlyio_init_gcc
  PRIVATE -nostdlib -nostartfiles -s -Wl,--subsystem,11 -Wl,--entry,_EarlyIoInitEntry
          -Wl,--undefined,_RegisterAccessTable -Wl,--gc-sections -Wl,--file-alignment,32
          -Wl,--section-alignment,32 -Wl,--dynamicbase -Wl,--enable-reloc-section
          -Wl,--no-insert-timestamp -Wl,--no-seh -Wl,-T,${CMAKE_CURRENT_SOURCE_DIR}/pe32_gcc.ld
          -Wl,-Map,${EARLYIO_FIRMWARE_OUTPUT_DIR}/EarlyIoInitGcc.map)
set_property(TARGET earlyio_init_gcc APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_CURRENT_SOURCE_DIR}/pe32_gcc.ld)
