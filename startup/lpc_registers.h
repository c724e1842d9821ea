// SPDX-License-Identifier: Apache-2.0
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
constexpr uint16_t LPC_ENABLE_EC_62 = 0x0800;       // embedded controller, 0x62 and 0x66
constexpr uint16_t LPC_ENABLE_SUPERIO_2E = 0x1000;  // Super I/O configuration, 0x2E-0x2F
constexpr uint16_t LPC_ENABLE_SUPERIO_4E = 0x2000;  // Super I/O configuration, 0x4E-0x4F

// --- LPC_GEN_RANGE fields ------------------------------------------------------------------

// The bridge claims an I/O address A when (A ^ base) & 0xFFFC & ~mask is 0: the mask's bits
// 7:2 are address bits that do not matter, and address bits 1:0 never do.
constexpr uint32_t LPC_GEN_RANGE_ENABLE = 0x00000001;        // bit 0
constexpr uint32_t LPC_GEN_RANGE_BASE = 0x0000FFFC;          // bits 15:2, base address 15:2
constexpr uint32_t LPC_GEN_RANGE_ADDRESS_MASK = 0x00FC0000;  // bits 23:18, (length - 1) 7:2
constexpr uint32_t LPC_GEN_RANGE_ADDRESS_MASK_SHIFT = 16;
constexpr uint32_t LPC_GEN_RANGE_RESERVED = 0xFF030002;  // bits 31:24, 17:16 and 1
constexpr uint16_t LPC_GEN_RANGE_LENGTH = 4;             // every window claimed here is four ports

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

// --- Window addresses ----------------------------------------------------------------------

// Every address a window can decode. A window's addresses are a run of this list, and an
// address's position in its run is its code in LPC_IO_DECODE.
inline constexpr uint16_t LPC_WINDOW_BASES[] = {
    0x3F0, 0x370,                                            // floppy
    0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8,  // serial
    0x378, 0x278, 0x3BC,                                     // parallel
    0x200, 0x208,                                            // game
    0x2E,  0x4E,  0x62,                                      // Super I/O and embedded controller
};

// A run of LPC_WINDOW_BASES; an empty run decodes any non-zero base, as code 0.
struct BaseRun {
  uint8_t First;
  uint8_t Count;
};
constexpr BaseRun FLOPPY_BASES = {0, 2};
constexpr BaseRun SERIAL_BASES = {2, 8};
constexpr BaseRun PARALLEL_BASES = {10, 3};
constexpr BaseRun GAME_200_BASE = {13, 1};
constexpr BaseRun GAME_208_BASE = {14, 1};
constexpr BaseRun SUPERIO_2E_BASE = {15, 1};
constexpr BaseRun SUPERIO_4E_BASE = {16, 1};
constexpr BaseRun EC_62_BASE = {17, 1};
constexpr BaseRun ANY_BASE = {0, 0};

// --- What the windows decode (read by the tools that explain these registers) --------------

// Ports First to Last.
struct LpcPortSpan {
  uint16_t First;
  uint16_t Last;
};
// The ports a window decodes: one or two spans.
struct LpcPorts {
  uint8_t Count;
  LpcPortSpan Span[2];
};

// The ports of the window at each address of LPC_WINDOW_BASES, in the same order.
inline constexpr LpcPorts LPC_WINDOW_PORTS[] = {
    {2, {{0x3F0, 0x3F5}, {0x3F7, 0x3F7}}},  // floppy
    {2, {{0x370, 0x375}, {0x377, 0x377}}},
    {1, {{0x3F8, 0x3FF}, {}}},  // serial
    {1, {{0x2F8, 0x2FF}, {}}},
    {1, {{0x220, 0x227}, {}}},
    {1, {{0x228, 0x22F}, {}}},
    {1, {{0x238, 0x23F}, {}}},
    {1, {{0x2E8, 0x2EF}, {}}},
    {1, {{0x338, 0x33F}, {}}},
    {1, {{0x3E8, 0x3EF}, {}}},
    {2, {{0x378, 0x37F}, {0x778, 0x77F}}},  // parallel, with its extended-mode ports
    {2, {{0x278, 0x27F}, {0x678, 0x67F}}},
    {2, {{0x3BC, 0x3BE}, {0x7BC, 0x7BE}}},
    {1, {{0x200, 0x207}, {}}},  // game
    {1, {{0x208, 0x20F}, {}}},
    {1, {{0x2E, 0x2F}, {}}},  // Super I/O configuration
    {1, {{0x4E, 0x4F}, {}}},
    {2, {{0x62, 0x62}, {0x66, 0x66}}},  // embedded controller
};
static_assert(sizeof(LPC_WINDOW_PORTS) / sizeof(LPC_WINDOW_PORTS[0]) ==
              sizeof(LPC_WINDOW_BASES) / sizeof(LPC_WINDOW_BASES[0]));

// The keyboard controller's window, whatever base a request names.
inline constexpr LpcPorts LPC_KBC_PORTS = {2, {{0x60, 0x60}, {0x64, 0x64}}};

// The fields of LPC_IO_DECODE: a field's code picks the address Bases.First + code.
struct LpcDecodeFieldInfo {
  const char* Name;
  LpcDecodeField Field;
  BaseRun Bases;
};
inline constexpr LpcDecodeFieldInfo LPC_IO_DECODE_FIELDS[] = {
    {"SERIAL_A", LPC_DECODE_SERIAL_A, SERIAL_BASES},
    {"SERIAL_B", LPC_DECODE_SERIAL_B, SERIAL_BASES},
    {"PARALLEL", LPC_DECODE_PARALLEL, PARALLEL_BASES},
    {"FLOPPY", LPC_DECODE_FLOPPY, FLOPPY_BASES},
};

// The bits of LPC_IO_ENABLE by window: a window placed by an LPC_IO_DECODE field names it
// (Decode, an index of LPC_IO_DECODE_FIELDS); a fixed window has Decode -1 and its Ports.
struct LpcEnableBitInfo {
  const char* Name;
  uint16_t Mask;
  int8_t Decode;
  LpcPorts Ports;
};
inline constexpr LpcEnableBitInfo LPC_IO_ENABLE_BITS[] = {
    {"SERIAL_A", LPC_ENABLE_SERIAL_A, 0, {}},
    {"SERIAL_B", LPC_ENABLE_SERIAL_B, 1, {}},
    {"PARALLEL", LPC_ENABLE_PARALLEL, 2, {}},
    {"FLOPPY", LPC_ENABLE_FLOPPY, 3, {}},
    {"GAME_200", LPC_ENABLE_GAME_200, -1, LPC_WINDOW_PORTS[GAME_200_BASE.First]},
    {"GAME_208", LPC_ENABLE_GAME_208, -1, LPC_WINDOW_PORTS[GAME_208_BASE.First]},
    {"KBC", LPC_ENABLE_KBC, -1, LPC_KBC_PORTS},
    {"EC_62", LPC_ENABLE_EC_62, -1, LPC_WINDOW_PORTS[EC_62_BASE.First]},
    {"SUPERIO_2E", LPC_ENABLE_SUPERIO_2E, -1, LPC_WINDOW_PORTS[SUPERIO_2E_BASE.First]},
    {"SUPERIO_4E", LPC_ENABLE_SUPERIO_4E, -1, LPC_WINDOW_PORTS[SUPERIO_4E_BASE.First]},
};

// The bridge registers this module writes, with their mirrors.
struct LpcBridgeRegister {
  const char* Name;
  const char* MirrorName;
  CfgAddress Address;
  uint8_t Width;  // bits, of the register and of its mirror
  uint32_t Mirror;
};
inline constexpr LpcBridgeRegister LPC_BRIDGE_REGISTERS[] = {
    {"LPC_IO_DECODE", "LPC_IO_DECODE_MIRROR", LPC_IO_DECODE, 16, LPC_IO_DECODE_MIRROR},
    {"LPC_IO_ENABLE", "LPC_IO_ENABLE_MIRROR", LPC_IO_ENABLE, 16, LPC_IO_ENABLE_MIRROR},
    {"LPC_GEN_RANGE0", "LPC_GEN_RANGE0_MIRROR", LPC_GEN_RANGE, 32, LPC_GEN_RANGE_MIRROR},
    {"LPC_GEN_RANGE1", "LPC_GEN_RANGE1_MIRROR", LPC_GEN_RANGE + LPC_GEN_RANGE_STRIDE, 32,
     LPC_GEN_RANGE_MIRROR + LPC_GEN_RANGE_STRIDE},
    {"LPC_GEN_RANGE2", "LPC_GEN_RANGE2_MIRROR", LPC_GEN_RANGE + 2 * LPC_GEN_RANGE_STRIDE, 32,
     LPC_GEN_RANGE_MIRROR + 2 * LPC_GEN_RANGE_STRIDE},
    {"LPC_GEN_RANGE3", "LPC_GEN_RANGE3_MIRROR", LPC_GEN_RANGE + 3 * LPC_GEN_RANGE_STRIDE, 32,
     LPC_GEN_RANGE_MIRROR + 3 * LPC_GEN_RANGE_STRIDE},
};
