// SPDX-License-Identifier: Apache-2.0
// The board's constant start-up tables: the LPC windows it needs and the Super I/O script.
#pragma once

#include <stddef.h>
#include <stdint.h>

// One window to open on the LPC bridge.
struct LpcDecodeRequest {
  uint16_t Base;       // I/O base; 0 would close the window
  uint8_t Selector;    // read only for serial ports
  uint8_t DeviceKind;  // LPC_DEVICE_*, all below 256
};

constexpr size_t LPC_DECODE_REQUEST_COUNT = 3;
extern const LpcDecodeRequest LpcDecodeRequestTable[LPC_DECODE_REQUEST_COUNT];

// One 8-bit port access: AndMask 0 writes OrValue without reading; otherwise the port is
// read and (value & AndMask) | OrValue written back.
struct SioScriptEntry {
  uint8_t Port;  // the Super I/O's ports are below 0x100
  uint8_t AndMask;
  uint8_t OrValue;
};

constexpr uint8_t SIO_INDEX_PORT = 0x2E;
constexpr uint8_t SIO_DATA_PORT = 0x2F;

constexpr size_t SIO_INIT_SCRIPT_LENGTH = 27;
extern const SioScriptEntry SioInitScript[SIO_INIT_SCRIPT_LENGTH];
