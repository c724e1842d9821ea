// SPDX-License-Identifier: Apache-2.0
// Status codes and GUIDs shared by the module and its platform layer.
#pragma once

#include <stdint.h>

#include "earlyio/register_access.h"  // EarlyIoStatus and the status codes

// The public status type and codes under the names the module's code uses.
using EfiStatus = EarlyIoStatus;
inline constexpr EfiStatus EFI_SUCCESS = EARLYIO_SUCCESS;
inline constexpr EfiStatus EFI_INVALID_PARAMETER = EARLYIO_INVALID_PARAMETER;
inline constexpr EfiStatus EFI_UNSUPPORTED = EARLYIO_UNSUPPORTED;
inline constexpr EfiStatus EFI_OUT_OF_RESOURCES = EARLYIO_OUT_OF_RESOURCES;
inline constexpr EfiStatus EFI_NOT_FOUND = EARLYIO_NOT_FOUND;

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
