// Status codes and GUIDs shared by the module and its platform layer.
#pragma once

#include <stdint.h>

typedef uint32_t EfiStatus;

constexpr EfiStatus EFI_SUCCESS = 0;
constexpr EfiStatus EFI_INVALID_PARAMETER = 0x80000002u;
constexpr EfiStatus EFI_UNSUPPORTED = 0x80000003u;
constexpr EfiStatus EFI_OUT_OF_RESOURCES = 0x80000009u;
constexpr EfiStatus EFI_NOT_FOUND = 0x8000000Eu;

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
