// SPDX-License-Identifier: Apache-2.0
// Status codes and GUIDs shared by the module and its platform layer.
#pragma once

#include <stdint.h>

#include "earlyio/register_access.h"  // EfiStatus and the status codes

// A GUID in its standard in-memory byte order (little-endian first three fields).
struct EfiGuid {
  uint8_t Bytes[16];
};

// The 6-byte image that SIDT stores: 16-bit limit, then 32-bit base.
struct IdtrImage {
  uint16_t Limit;
  uint16_t BaseLow;
  uint16_t BaseHigh;
};
