# SPDX-License-Identifier: Apache-2.0
# QEMU's own trace of a boot of OVMF32 with EarlyIoInit, held access by access against the
# simulated board. Included by ../CMakeLists.txt after boot_tests.cmake, whose OVMF32 images it
# boots again with tracing on:
#   EARLYIO_FIRMWARE_OVMF_IMAGE      EarlyIoInit.ffs (apriori) and the test PEIM in PEIFV (clang)
#   EARLYIO_FIRMWARE_GCC_OVMF_IMAGE  the same with the GCC-built EarlyIoInitGcc.ffs
# It declares the host program ovmf_trace_compare (with the test PEIM's rounds compiled for the
# host) and the tests firmware_ovmf_trace and firmware_ovmf_trace_gcc, each skipped with the
# reason when a tool it needs is absent.
set(OVMF_TRACE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(OVMF_TRACE_ROUNDS ${OVMF_TRACE_DIR}/host_block_round.c ${OVMF_TRACE_DIR}/pcd_round.c
                      ${OVMF_TRACE_DIR}/test_pcd.c ${OVMF_TRACE_DIR}/report.c
                      ${OVMF_TRACE_DIR}/config_port.c)
add_executable(ovmf_trace_compare
               ${OVMF_TRACE_DIR}/host/trace_compare_main.cpp ${OVMF_TRACE_DIR}/host/qemu_trace.cpp
               ${OVMF_TRACE_DIR}/host/rounds_host.cpp ${OVMF_TRACE_ROUNDS})
# The rounds' port and memory accesses go to the simulated board (port_io_sim.h stands in for
# port_io.h).
set_source_files_properties(${OVMF_TRACE_ROUNDS} PROPERTIES COMPILE_OPTIONS
                            "-include;${OVMF_TRACE_DIR}/host/port_io_sim.h")
# The test PEIM's name for the PCD PPI's GUID is the module's too: renamed on this side of the link.
target_compile_definitions(ovmf_trace_compare PRIVATE PCD_PPI_GUID=OvmfTestPcdPpiGuid)
target_include_directories(ovmf_trace_compare PRIVATE ${OVMF_TRACE_DIR} ${OVMF_TRACE_DIR}/host)
target_compile_options(ovmf_trace_compare PRIVATE -Wall -Wextra)
find_package(nlohmann_json REQUIRED)
target_link_libraries(ovmf_trace_compare PRIVATE earlyio_module_sim nlohmann_json::nlohmann_json)

# Each image: one traced boot, compared, then the comparison shown to refuse changed copies of
# that trace.
function(earlyio_ovmf_trace_test name image)
  set(out ${FW_OUT}/ovmf/${name})
  earlyio_test(NAME ${name} NEEDS ${ARGN}
               COMMAND ${OVMF_TRACE_DIR}/trace_ovmf.sh boot ${EARLYIO_QEMU} ${image}
                       ${EARLYIO_OVMF32_VARS} ${out} $<TARGET_FILE:ovmf_trace_compare>
                       $<TARGET_FILE:earlyio> 120)
  set_tests_properties(${name} PROPERTIES TIMEOUT 180 FIXTURES_SETUP ${name})
  earlyio_test(NAME ${name}_check_refuses_changed_traces NEEDS ${ARGN}
               COMMAND ${OVMF_TRACE_DIR}/trace_ovmf.sh refuses ${out}
                       $<TARGET_FILE:ovmf_trace_compare> $<TARGET_FILE:earlyio>)
  set_tests_properties(${name}_check_refuses_changed_traces PROPERTIES FIXTURES_REQUIRED
                                                                      ${name})
endfunction()

set(OVMF_TRACE_NEEDS ${CLANG_TOOLS} EARLYIO_OVMF32_CODE EARLYIO_OVMF32_VARS EARLYIO_QEMU)
earlyio_ovmf_trace_test(firmware_ovmf_trace "${EARLYIO_FIRMWARE_OVMF_IMAGE}" ${OVMF_TRACE_NEEDS})
earlyio_ovmf_trace_test(firmware_ovmf_trace_gcc "${EARLYIO_FIRMWARE_GCC_OVMF_IMAGE}"
                        ${OVMF_TRACE_NEEDS} EARLYIO_FW_MINGW)
