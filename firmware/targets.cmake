# SPDX-License-Identifier: Apache-2.0
# The firmware project's targets, for one toolchain (toolchain_clang.cmake or
# toolchain_gcc.cmake):
#   clang: EarlyIoInit.efi         PE32 boot service driver, entry EarlyIoInitEntry, in place
#          EarlyIoInitBoot.img     multiboot test image: the module with the QEMU harness
#          EarlyIoInitDebug.efi    the module with the reporting fatal stop
#          EarlyIoInitDebugBoot.img  multiboot image whose one request stops
#          EarlyIoInitStopBoot.img   the same harness over the release stop
#          earlyio_regaccess[_debug].lib, libearlyio_regaccess[_debug].a
#                                  the register-access service for other modules' links
#          ovmf/EarlyIoTestPeim.efi  the test PEIM that OVMF32 runs after the module
#   gcc:   EarlyIoInitGcc.efi      the module as GCC builds it, in EarlyIoInit.efi's place
# Outputs are byte-identical whatever the build folder: no timestamps, no debug information,
# each library one member named after it.
get_filename_component(EARLYIO_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/.. ABSOLUTE)
include(${EARLYIO_ROOT}/cmake/module_sources.cmake)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_C_STANDARD_REQUIRED ON)
set(CMAKE_C_EXTENSIONS OFF)
# The flags below are the whole story: no build type adds optimisation or debug information.
foreach(lang C CXX ASM)
  foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_${lang}_FLAGS_${config} "")
  endforeach()
endforeach()

# Where the images, maps and the library go (the host project points it at build/firmware).
set(EARLYIO_FIRMWARE_OUTPUT_DIR ${CMAKE_BINARY_DIR} CACHE PATH "Folder of the firmware outputs")
option(EARLYIO_WERROR "Treat compiler warnings as errors" OFF)
set(EARLYIO_WERROR_FLAG)
if(EARLYIO_WERROR)
  set(EARLYIO_WERROR_FLAG -Werror)
endif()

earlyio_module_paths(module_sources ${EARLYIO_ROOT} ${EARLYIO_MODULE_SOURCES})
set(module_includes ${EARLYIO_ROOT} ${EARLYIO_ROOT}/include ${EARLYIO_ROOT}/platform/ia32)

if(EARLYIO_FIRMWARE_TOOLCHAIN STREQUAL "clang")
  include(${CMAKE_CURRENT_SOURCE_DIR}/targets_clang.cmake)
elseif(EARLYIO_FIRMWARE_TOOLCHAIN STREQUAL "gcc")
  include(${CMAKE_CURRENT_SOURCE_DIR}/targets_gcc.cmake)
else()
  message(FATAL_ERROR "configure the firmware with -DCMAKE_TOOLCHAIN_FILE= "
                      "toolchain_clang.cmake or toolchain_gcc.cmake")
endif()
