# SPDX-License-Identifier: Apache-2.0
# The module's sources and warnings, written once. Every build of the module reads these lists:
# the host libraries over the simulated board and the plain-memory backend
# (cmake/module_library.cmake), the firmware images of both toolchains, the register-access
# library, the fuzz project and the freestanding check.
# Paths are relative to the repository's root.

# Everything but the fatal stop, which each image picks: the release stop or the debug stop.
set(EARLYIO_MODULE_SOURCES
    platform/cfg_port.cpp
    platform/pei_pcd.cpp
    regaccess/access_ops.cpp
    regaccess/access_table.cpp
    regaccess/box_tables.cpp
    regaccess/csr_translate.cpp
    regaccess/lookup_bus.cpp
    regaccess/lookup_device.cpp
    regaccess/lookup_function.cpp
    regaccess/segment_base.cpp
    regaccess/segment_table.cpp
    regaccess/width_strides.cpp
    startup/board_tables.cpp
    startup/entry.cpp
    startup/lpc_decode.cpp)

# The fatal stops: quiet (the release images, every backend that runs on hardware), reporting
# (the IA-32 debug image).
set(EARLYIO_FATAL_STOP platform/fatal_stop.cpp)
set(EARLYIO_IA32_FATAL_STOP_DEBUG platform/ia32/fatal_stop_debug.cpp)

# The register-access service as a library other modules link: regaccess/ and the PCD lookups.
set(EARLYIO_REGACCESS_LIBRARY_SOURCES ${EARLYIO_MODULE_SOURCES})
list(FILTER EARLYIO_REGACCESS_LIBRARY_SOURCES INCLUDE REGEX "^regaccess/")
list(APPEND EARLYIO_REGACCESS_LIBRARY_SOURCES platform/pei_pcd.cpp)

# Prefixes each path in a list with a directory: earlyio_module_paths(out dir list...).
function(earlyio_module_paths out dir)
  set(paths)
  foreach(source ${ARGN})
    list(APPEND paths ${dir}/${source})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# Warnings every module source compiles without, on the host and for i686 with both compilers.
set(EARLYIO_MODULE_WARNINGS
    -Wall -Wextra -Wshadow -Wundef -Wcast-qual -Wmissing-declarations
    -Wimplicit-fallthrough -Wnon-virtual-dtor)
# The freestanding i686 builds (the firmware of both toolchains, the freestanding check) add a
# compile-time stack check beside the stack measured under QEMU: no function's frame may pass
# a quarter of the 512-byte stack budget. The largest today is 64 bytes (the debug image's
# fatal stop); the deepest call into the module used 156 bytes in all. Host builds leave it
# out: sanitizers and -O0 grow frames with what the firmware never has.
set(EARLYIO_MODULE_FRAME_LIMIT 128)
set(EARLYIO_MODULE_FREESTANDING_WARNINGS ${EARLYIO_MODULE_WARNINGS}
                                         -Wframe-larger-than=${EARLYIO_MODULE_FRAME_LIMIT})
