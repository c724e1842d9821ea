// The controller hub's LPC bridge (bus 0, device 31, function 0): its I/O decode, I/O enable
// and generic I/O range registers, and the memory-mapped mirror each write is copied to.
#pragma once

#include <stdint.h>

#include "platform/cfg_port.h"

// --- Registers ---------------------------------------------------------------------------

// 16-bit: picks the addresses of the fixed legacy windows.
constexpr CfgAddress LPC_IO_DECODE = MakeCfgAddress(0, 31, 0, 0x80);
constexpr uint32_t LPC_IO_DECODE_MIRROR = 0xFDEF2770;  // 16-bit

// 16-bit: one bit per fixed window.
constexpr CfgAddress LPC_IO_ENABLE = MakeCfgAddress(0, 31, 0, 0x82);
constexpr uint32_t LPC_IO_ENABLE_MIRROR = 0xFDEF2774;  // 16-bit

// 32-bit, four of them: LPC_GEN_RANGE + 4 x index, mirrored at LPC_GEN_RANGE_MIRROR + 4 x index.
constexpr CfgAddress LPC_GEN_RANGE = MakeCfgAddress(0, 31, 0, 0x84);
constexpr uint32_t LPC_GEN_RANGE_MIRROR = 0xFDEF2730;
constexpr uint32_t LPC_GEN_RANGE_COUNT = 4;
constexpr uint32_t LPC_GEN_RANGE_STRIDE = 4;

// --- LPC_IO_DECODE fields (a window's address code) -----------------------------------------

// A field of Mask << Shift.
struct LpcDecodeField {
  uint8_t Mask;
  uint8_t Shift;
};

// Bits 2:0 and 6:4, codes 0-7: 0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8.
constexpr LpcDecodeField LPC_DECODE_SERIAL_A = {0x7, 0};
constexpr LpcDecodeField LPC_DECODE_SERIAL_B = {0x7, 4};
// Bits 9:8, codes 0-2: 0x378, 0x278, 0x3BC.
constexpr LpcDecodeField LPC_DECODE_PARALLEL = {0x3, 8};
// Bit 12, codes 0-1: 0x3F0, 0x370.
constexpr LpcDecodeField LPC_DECODE_FLOPPY = {0x1, 12};
// A window whose address is fixed: no decode field.
constexpr LpcDecodeField LPC_DECODE_FIXED = {0x0, 0};

// --- LPC_IO_ENABLE bits --------------------------------------------------------------------

constexpr uint16_t LPC_ENABLE_SERIAL_A = 0x0001;
constexpr uint16_t LPC_ENABLE_SERIAL_B = 0x0002;
constexpr uint16_t LPC_ENABLE_PARALLEL = 0x0004;
constexpr uint16_t LPC_ENABLE_FLOPPY = 0x0008;
constexpr uint16_t LPC_ENABLE_GAME_200 = 0x0100;
constexpr uint16_t LPC_ENABLE_GAME_208 = 0x0200;
constexpr uint16_t LPC_ENABLE_KBC = 0x0400;
constexpr uint16_t LPC_ENABLE_PORTS_62 = 0x0800;
constexpr uint16_t LPC_ENABLE_PORTS_2E = 0x1000;
constexpr uint16_t LPC_ENABLE_PORTS_4E = 0x2000;

// --- LPC_GEN_RANGE fields ------------------------------------------------------------------

constexpr uint32_t LPC_GEN_RANGE_ENABLE = 0x00000001;        // bit 0
constexpr uint32_t LPC_GEN_RANGE_BASE = 0x0000FFFC;          // bits 15:2, base address 15:2
constexpr uint32_t LPC_GEN_RANGE_ADDRESS_MASK = 0x00FC0000;  // bits 23:18, (length - 1) 7:2
constexpr uint32_t LPC_GEN_RANGE_ADDRESS_MASK_SHIFT = 16;
constexpr uint16_t LPC_GEN_RANGE_LENGTH = 4;  // every window claimed here is four ports

// --- Device kinds of a decode request ------------------------------------------------------

constexpr uint32_t LPC_DEVICE_FLOPPY = 1;
constexpr uint32_t LPC_DEVICE_KBC = 2;
constexpr uint32_t LPC_DEVICE_KBC_LAST = 5;  // codes 3, 4 and 5 are keyboard controllers too
constexpr uint32_t LPC_DEVICE_SERIAL = 6;    // the selector picks the first or second port
constexpr uint32_t LPC_DEVICE_PARALLEL = 7;
constexpr uint32_t LPC_DEVICE_GAME = 8;
constexpr uint32_t LPC_DEVICE_OTHER = 255;  // 0x2E, 0x4E, 0x62 or a generic four-port window

// A request's base that closes its window instead of opening one.
constexpr uint16_t LPC_BASE_CLOSE = 0;
