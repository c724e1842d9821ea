# SPDX-License-Identifier: Apache-2.0
# Tests of the debug flavour: the same module objects as the release image but for the fatal
# stop, which reports its message, arguments and return address on the debug console (port
# 0x402) and COM1 before it waits (platform/ia32/fatal_stop_debug.cpp):
#   EarlyIoInitDebug.efi      PE32 boot service driver, like EarlyIoInit.efi; its size is
#                             reported, not budgeted
#   EarlyIoInitDebugBoot.img  multiboot test image whose harness (qemu/debug_stop_main.cpp)
#                             makes one request that stops: box type 25, socket 0, or a
#                             missing function (five arguments)
#   EarlyIoInitStopBoot.img   the same harness over the release stop
# Included by CMakeLists.txt.

# The debug image is a PE32 driver like the release image.
earlyio_test(NAME firmware_debug_pe32_headers NEEDS ${CLANG_TOOLS} EARLYIO_FW_READOBJ
             COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_DEBUG_EFI}
                     -DMAP=${FW_OUT}/EarlyIoInitDebug.map
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe32.cmake)
# Its size beside the release image's budgets, reported only.
earlyio_test(NAME firmware_debug_size NEEDS ${CLANG_TOOLS}
             COMMAND ${CMAKE_COMMAND} -DIMAGE=${FW_DEBUG_EFI} -DRELEASE=${FW_EFI}
                     -DNAME=EarlyIoInitDebug.efi
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/report_image_size.cmake)
# Boots a request that stops and reads the stop's report from port 0x402 and COM1.
earlyio_test(NAME firmware_qemu_debug_stop NEEDS ${CLANG_TOOLS} EARLYIO_QEMU
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_debug_stop.sh ${EARLYIO_QEMU}
                     ${FW_DEBUG_BOOT} ${FW_OUT}/EarlyIoInitDebugBoot.map ${FW_OUT}/debug_stop)
# A stop whose argument is 0 prints "0".
earlyio_test(NAME firmware_qemu_debug_stop_zero NEEDS ${CLANG_TOOLS} EARLYIO_QEMU
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_debug_stop.sh ${EARLYIO_QEMU}
                     ${FW_DEBUG_BOOT} ${FW_OUT}/EarlyIoInitDebugBoot.map
                     ${FW_OUT}/debug_stop_zero socket0)
# The stop with the most arguments, five, prints all five.
earlyio_test(NAME firmware_qemu_debug_stop_five NEEDS ${CLANG_TOOLS} EARLYIO_QEMU
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_debug_stop.sh ${EARLYIO_QEMU}
                     ${FW_DEBUG_BOOT} ${FW_OUT}/EarlyIoInitDebugBoot.map
                     ${FW_OUT}/debug_stop_five function)
# The release stop waits on its flag: it stays while the flag is set and returns once the
# harness's timer interrupt clears it.
earlyio_test(NAME firmware_qemu_release_stop NEEDS ${CLANG_TOOLS} EARLYIO_QEMU
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_debug_stop.sh ${EARLYIO_QEMU}
                     ${FW_STOP_BOOT} ${FW_OUT}/EarlyIoInitStopBoot.map ${FW_OUT}/release_stop
                     release)
set_tests_properties(firmware_qemu_debug_stop firmware_qemu_debug_stop_zero
                     firmware_qemu_debug_stop_five firmware_qemu_release_stop PROPERTIES TIMEOUT 120)
