# SPDX-License-Identifier: Apache-2.0
# The host builds of the module, written once: the main build (over the simulated board; its
# sanitized build also links the fuzz targets to it) and the benchmarks (over the plain-memory
# backend) declare their libraries with these functions.
include(${CMAKE_CURRENT_LIST_DIR}/module_sources.cmake)
get_filename_component(EARLYIO_MODULE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
earlyio_module_paths(EARLYIO_MODULE_HOST_SOURCES ${EARLYIO_MODULE_ROOT} ${EARLYIO_MODULE_SOURCES})

# earlyio_module_library(<name> BACKEND <dir> [LINK <libraries>...] [OPTIONS <flags>...]): the
# module's sources against one backend of the platform layer. <dir> is the backend's override
# folder, which holds its platform_backend.h and nothing else: it is the one backend folder on
# the include path, so nothing else of the backend can be included by a bare name. LINK names
# what implements the backend; OPTIONS are added to the module's own flags.
function(earlyio_module_library name)
  cmake_parse_arguments(LIB "" "BACKEND" "LINK;OPTIONS" ${ARGN})
  add_library(${name} STATIC ${EARLYIO_MODULE_HOST_SOURCES})
  target_include_directories(${name} PUBLIC ${EARLYIO_MODULE_ROOT}
                                            ${EARLYIO_MODULE_ROOT}/include ${LIB_BACKEND})
  target_compile_options(${name} PRIVATE ${EARLYIO_MODULE_WARNINGS} -fno-exceptions -fno-rtti
                                         ${LIB_OPTIONS})
  target_link_libraries(${name} PUBLIC ${LIB_LINK})
  # The module's callers on the host are the host's own code: the operations and the entry keep
  # the host's calling convention (EFIAPI is the firmware's, ms_abi on X64).
  target_compile_definitions(${name} PUBLIC EARLYIO_HOST_CONVENTION)
endfunction()

# earlyio_sim_library(<name> [OPTIONS <flags>...]): the simulated board, which implements the
# host backend (sim/override/platform_backend.h); its users include sim/board.h by its path.
function(earlyio_sim_library name)
  cmake_parse_arguments(LIB "" "" "OPTIONS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${EARLYIO_MODULE_ROOT}/sim/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${EARLYIO_MODULE_ROOT}
                                            ${EARLYIO_MODULE_ROOT}/include)
  target_compile_options(${name} PRIVATE -Wall -Wextra ${LIB_OPTIONS})
endfunction()
