# The debug flavour, from the same module objects as the release image but for the fatal
# stop, which reports its message, arguments and return address on the debug console (port
# 0x402) and COM1 before it waits (platform/ia32/fatal_stop_debug.cpp):
#   EarlyIoInitDebug.efi      PE32 boot service driver, like EarlyIoInit.efi; its size is
#                             reported, not budgeted
#   EarlyIoInitDebugBoot.img  multiboot test image whose harness (qemu/debug_stop_main.cpp)
#                             makes one request that stops: box type 25
# Included by CMakeLists.txt after the release images, whose variables it uses.

set(FW_DEBUG_EFI ${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebug.efi)
set(FW_DEBUG_BOOT ${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebugBoot.img)

set(FW_DEBUG_STOP_OBJECTS)
earlyio_fw_compile(FW_DEBUG_STOP_OBJECTS ${CMAKE_SOURCE_DIR}/platform/ia32/fatal_stop_debug.cpp
                   -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_SOURCE_DIR}/platform/ia32)
set(FW_DEBUG_MODULE_OBJECTS ${FW_MODULE_OBJECTS})
list(REMOVE_ITEM FW_DEBUG_MODULE_OBJECTS ${FW_OBJ_DIR}/platform_ia32_fatal_stop_cpp.obj)
list(APPEND FW_DEBUG_MODULE_OBJECTS ${FW_DEBUG_STOP_OBJECTS})

# start.S leads the image (multiboot header); the debug console helpers come from qemu/.
set(FW_DEBUG_HARNESS_OBJECTS ${FW_OBJ_DIR}/firmware_qemu_start_S.obj
                             ${FW_OBJ_DIR}/firmware_qemu_debugcon_cpp.obj)
earlyio_fw_compile(FW_DEBUG_HARNESS_OBJECTS ${CMAKE_CURRENT_SOURCE_DIR}/qemu/debug_stop_main.cpp
                   -I${CMAKE_SOURCE_DIR} -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_SOURCE_DIR}/platform/ia32
                   -I${CMAKE_CURRENT_SOURCE_DIR}/qemu)

add_custom_command(
  OUTPUT ${FW_DEBUG_EFI} ${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebug.map
  COMMAND ${EARLYIO_FW_LINK} ${FW_LINK_FLAGS} /entry:EarlyIoInitEntry /out:${FW_DEBUG_EFI}
          /map:${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebug.map ${FW_DEBUG_MODULE_OBJECTS}
  DEPENDS ${FW_DEBUG_MODULE_OBJECTS}
  COMMENT "firmware: EarlyIoInitDebug.efi"
  VERBATIM)

add_custom_command(
  OUTPUT ${FW_DEBUG_BOOT} ${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebugBoot.map
  COMMAND ${EARLYIO_FW_LINK} ${FW_LINK_FLAGS} /entry:HarnessStart /fixed /base:${FW_IMAGE_BASE}
          /out:${FW_DEBUG_BOOT} /map:${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebugBoot.map
          ${FW_DEBUG_HARNESS_OBJECTS} ${FW_DEBUG_MODULE_OBJECTS}
  DEPENDS ${FW_DEBUG_HARNESS_OBJECTS} ${FW_DEBUG_MODULE_OBJECTS}
  COMMENT "firmware: EarlyIoInitDebugBoot.img"
  VERBATIM)

add_custom_target(earlyio_firmware_debug ALL DEPENDS ${FW_DEBUG_EFI} ${FW_DEBUG_BOOT})

# The debug image is a PE32 driver like the release image.
add_test(NAME firmware_debug_pe32_headers
         COMMAND ${CMAKE_COMMAND} -DREADOBJ=${EARLYIO_FW_READOBJ} -DIMAGE=${FW_DEBUG_EFI}
                 -DMAP=${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebug.map
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_pe32.cmake)
# Its size beside the release image's budgets, reported only.
add_test(NAME firmware_debug_size
         COMMAND ${CMAKE_COMMAND} -DIMAGE=${FW_DEBUG_EFI} -DRELEASE=${FW_EFI}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/report_debug_size.cmake)
# Boots a request that stops and reads the stop's report from port 0x402 and COM1.
add_test(NAME firmware_qemu_debug_stop
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_debug_stop.sh ${EARLYIO_QEMU} ${FW_DEBUG_BOOT}
                 ${CMAKE_CURRENT_BINARY_DIR}/EarlyIoInitDebugBoot.map
                 ${CMAKE_CURRENT_BINARY_DIR}/debug_stop)
set_tests_properties(firmware_qemu_debug_stop PROPERTIES TIMEOUT 120)
