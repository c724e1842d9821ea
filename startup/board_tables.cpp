// SPDX-License-Identifier: Apache-2.0
#include "startup/board_tables.h"

#include "startup/lpc_registers.h"
#include "startup/sio_registers.h"

namespace {

// The keyboard controller's resources on this board.
constexpr uint16_t KBC_DATA_PORT = 0x0060;
constexpr uint16_t KBC_COMMAND_PORT = 0x0064;
constexpr uint8_t KBC_KEYBOARD_INTERRUPT = 1;
constexpr uint8_t KBC_MOUSE_INTERRUPT = 12;
// What the script writes to the keyboard controller's device-specific register 0xF0.
constexpr uint8_t KBC_REGISTER_F0_VALUE = 0x83;

constexpr uint8_t HighByte(uint16_t value) {
  return static_cast<uint8_t>(value >> 8);
}
constexpr uint8_t LowByte(uint16_t value) {
  return static_cast<uint8_t>(value);
}

}  // namespace

const LpcDecodeRequest LpcDecodeRequestTable[LPC_DECODE_REQUEST_COUNT] = {
    {SIO_INDEX_PORT, 0x02, LPC_DEVICE_OTHER},  // Super I/O configuration ports 0x2E/0x2F
    {KBC_DATA_PORT, 0x00, LPC_DEVICE_KBC},     // keyboard controller 0x60/0x64
    {0x0A00, 0x10, LPC_DEVICE_OTHER},          // generic four-port window 0x0A00-0x0A03
};

// Gives logical device 5, the keyboard controller, ports 0x60/0x64 and interrupts 1 and 12.
const SioScriptEntry SioInitScript[SIO_INIT_SCRIPT_LENGTH] = {
    {SIO_INDEX_PORT, 0x00, SIO_ENTRY_KEY},  // enter configuration mode: key byte 1
    {SIO_INDEX_PORT, 0x00, SIO_ENTRY_KEY},  //   key byte 2
    {SIO_INDEX_PORT, 0x00, SIO_CHIP_REGISTER_24},
    {SIO_DATA_PORT, 0xBF, 0x00},  //   clear bit 6, keep the others
    {SIO_INDEX_PORT, 0x00, SIO_CHIP_REGISTER_2A},
    {SIO_DATA_PORT, 0xFE, 0x00},  //   clear bit 0, keep the others
    {SIO_INDEX_PORT, 0x00, SIO_LOGICAL_DEVICE},
    {SIO_DATA_PORT, 0x00, SIO_DEVICE_KBC},
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE0_HIGH},
    {SIO_DATA_PORT, 0x00, HighByte(KBC_DATA_PORT)},
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE0_LOW},
    {SIO_DATA_PORT, 0x00, LowByte(KBC_DATA_PORT)},
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE1_HIGH},
    {SIO_DATA_PORT, 0x00, HighByte(KBC_COMMAND_PORT)},
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE1_LOW},
    {SIO_DATA_PORT, 0x00, LowByte(KBC_COMMAND_PORT)},
    {SIO_INDEX_PORT, 0x00, SIO_INTERRUPT0},
    {SIO_DATA_PORT, 0x00, KBC_KEYBOARD_INTERRUPT},
    {SIO_INDEX_PORT, 0x00, SIO_INTERRUPT1},
    {SIO_DATA_PORT, 0x00, KBC_MOUSE_INTERRUPT},
    {SIO_INDEX_PORT, 0x00, SIO_ACTIVATE},
    {SIO_DATA_PORT, 0x00, SIO_ACTIVATE_ON},
    {SIO_INDEX_PORT, 0x00, SIO_LOGICAL_DEVICE},  // the device again before its own register
    {SIO_DATA_PORT, 0x00, SIO_DEVICE_KBC},
    {SIO_INDEX_PORT, 0x00, SIO_DEVICE_REGISTER_F0},
    {SIO_DATA_PORT, 0x00, KBC_REGISTER_F0_VALUE},
    {SIO_INDEX_PORT, 0x00, SIO_EXIT_KEY},  // leave configuration mode
};
