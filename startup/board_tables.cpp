#include "startup/board_tables.h"

#include "startup/lpc_registers.h"
#include "startup/sio_registers.h"

const LpcDecodeRequest LpcDecodeRequestTable[LPC_DECODE_REQUEST_COUNT] = {
    {0x002E, 0x02, LPC_DEVICE_OTHER},  // Super I/O configuration ports 0x2E/0x2F
    {0x0060, 0x00, LPC_DEVICE_KBC},    // keyboard controller 0x60/0x64
    {0x0A00, 0x10, LPC_DEVICE_OTHER},  // generic four-port window 0x0A00-0x0A03
};

// Gives logical device 5, the keyboard controller, ports 0x60/0x64 and interrupts 1 and 12.
const SioScriptEntry SioInitScript[SIO_INIT_SCRIPT_LENGTH] = {
    {SIO_INDEX_PORT, 0x00, SIO_ENTRY_KEY},       // enter configuration mode: key byte 1
    {SIO_INDEX_PORT, 0x00, SIO_ENTRY_KEY},       //   key byte 2
    {SIO_INDEX_PORT, 0x00, 0x24},                // chip register 0x24
    {SIO_DATA_PORT, 0xBF, 0x00},                 //   clear bit 6
    {SIO_INDEX_PORT, 0x00, 0x2A},                // chip register 0x2A
    {SIO_DATA_PORT, 0xFE, 0x00},                 //   clear bit 0
    {SIO_INDEX_PORT, 0x00, SIO_LOGICAL_DEVICE},  // logical device number
    {SIO_DATA_PORT, 0x00, 0x05},                 //   5
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE0_HIGH},   // first I/O base, high byte
    {SIO_DATA_PORT, 0x00, 0x00},                 //   0x00
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE0_LOW},    // first I/O base, low byte
    {SIO_DATA_PORT, 0x00, 0x60},                 //   0x60: base 0x0060
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE1_HIGH},   // second I/O base, high byte
    {SIO_DATA_PORT, 0x00, 0x00},                 //   0x00
    {SIO_INDEX_PORT, 0x00, SIO_IO_BASE1_LOW},    // second I/O base, low byte
    {SIO_DATA_PORT, 0x00, 0x64},                 //   0x64: base 0x0064
    {SIO_INDEX_PORT, 0x00, SIO_INTERRUPT0},      // first interrupt
    {SIO_DATA_PORT, 0x00, 0x01},                 //   1
    {SIO_INDEX_PORT, 0x00, SIO_INTERRUPT1},      // second interrupt
    {SIO_DATA_PORT, 0x00, 0x0C},                 //   12
    {SIO_INDEX_PORT, 0x00, SIO_ACTIVATE},        // activate
    {SIO_DATA_PORT, 0x00, SIO_ACTIVATE_ON},      //   on
    {SIO_INDEX_PORT, 0x00, SIO_LOGICAL_DEVICE},  // logical device number
    {SIO_DATA_PORT, 0x00, 0x05},                 //   5 again
    {SIO_INDEX_PORT, 0x00, 0xF0},                // device register 0xF0
    {SIO_DATA_PORT, 0x00, 0x83},                 //   0x83
    {SIO_INDEX_PORT, 0x00, SIO_EXIT_KEY},        // leave configuration mode
};
