// SPDX-License-Identifier: Apache-2.0
#include "startup/lpc_decode.h"

#include "platform/cfg_port.h"
#include "platform/platform.h"
#include "startup/lpc_registers.h"

namespace {

// Which selector bytes reach a window: serial ports are picked by it, every other kind
// ignores it.
enum class SelectorMatch : uint8_t { ANY, ZERO, NON_ZERO };

// One window of the bridge and the requests that open or close it. The windows of
// LPC_DEVICE_OTHER cannot be closed; the one without an enable bit is opened through a
// generic range register instead.
struct LpcWindow {
  uint8_t Kind;  // LPC_DEVICE_*, the keyboard controller as LPC_DEVICE_KBC
  SelectorMatch Selector;
  BaseRun Bases;
  LpcDecodeField Decode;  // where the base's code goes
  uint16_t Enable;        // its LPC_IO_ENABLE bit
};

constexpr uint16_t GENERIC_WINDOW = 0;

// Searched in order: for a base, the first window of the request's kind that decodes it.
constexpr LpcWindow LPC_WINDOWS[] = {
    {LPC_DEVICE_FLOPPY, SelectorMatch::ANY, FLOPPY_BASES, LPC_DECODE_FLOPPY, LPC_ENABLE_FLOPPY},
    {LPC_DEVICE_KBC, SelectorMatch::ANY, ANY_BASE, LPC_DECODE_FIXED, LPC_ENABLE_KBC},
    {LPC_DEVICE_SERIAL, SelectorMatch::ZERO, SERIAL_BASES, LPC_DECODE_SERIAL_A,
     LPC_ENABLE_SERIAL_A},
    {LPC_DEVICE_SERIAL, SelectorMatch::NON_ZERO, SERIAL_BASES, LPC_DECODE_SERIAL_B,
     LPC_ENABLE_SERIAL_B},
    {LPC_DEVICE_PARALLEL, SelectorMatch::ANY, PARALLEL_BASES, LPC_DECODE_PARALLEL,
     LPC_ENABLE_PARALLEL},
    {LPC_DEVICE_GAME, SelectorMatch::ANY, GAME_200_BASE, LPC_DECODE_FIXED, LPC_ENABLE_GAME_200},
    {LPC_DEVICE_GAME, SelectorMatch::ANY, GAME_208_BASE, LPC_DECODE_FIXED, LPC_ENABLE_GAME_208},
    {LPC_DEVICE_OTHER, SelectorMatch::ANY, SUPERIO_2E_BASE, LPC_DECODE_FIXED,
     LPC_ENABLE_SUPERIO_2E},
    {LPC_DEVICE_OTHER, SelectorMatch::ANY, SUPERIO_4E_BASE, LPC_DECODE_FIXED,
     LPC_ENABLE_SUPERIO_4E},
    {LPC_DEVICE_OTHER, SelectorMatch::ANY, EC_62_BASE, LPC_DECODE_FIXED, LPC_ENABLE_EC_62},
    {LPC_DEVICE_OTHER, SelectorMatch::ANY, ANY_BASE, LPC_DECODE_FIXED, GENERIC_WINDOW},
};

// The base's position in the run, or -1 when the run does not hold it.
int BaseCode(BaseRun bases, uint16_t base) {
  if (bases.Count == 0) {
    return 0;
  }
  for (int code = 0; code < bases.Count; ++code) {
    if (LPC_WINDOW_BASES[bases.First + code] == base) {
      return code;
    }
  }
  return -1;
}

// Read, AND, OR, write a 16-bit bridge register, then the same value to its mirror.
void RewriteLpcRegister16(CfgAddress reg, uint32_t mirror, uint16_t and_mask, uint16_t or_value) {
  uint16_t value = static_cast<uint16_t>((CfgPortRead16(reg) & and_mask) | or_value);
  CfgPortWrite16(reg, value);
  MmioWrite16(mirror, value);
}

bool IsFreeOrHolds(uint32_t gen_range, uint16_t base) {
  if ((gen_range & LPC_GEN_RANGE_ENABLE) == 0) {
    return true;
  }
  return static_cast<uint16_t>(gen_range & LPC_GEN_RANGE_BASE) == base;
}

// An enabled generic window of LPC_GEN_RANGE_LENGTH ports at base.
uint32_t GenRangeWindow(uint16_t base) {
  uint32_t length_mask = LPC_GEN_RANGE_LENGTH - 1u;
  return (base & ~length_mask & 0xFFFFu) |
         ((length_mask & LPC_GEN_RANGE_BASE) << LPC_GEN_RANGE_ADDRESS_MASK_SHIFT) |
         LPC_GEN_RANGE_ENABLE;
}

}  // namespace

EfiStatus ProgramLpcDecode(uint32_t device_kind, uint16_t base, uint8_t selector) {
  if (device_kind > LPC_DEVICE_KBC && device_kind <= LPC_DEVICE_KBC_LAST) {
    device_kind = LPC_DEVICE_KBC;
  }
  SelectorMatch selected = selector != 0 ? SelectorMatch::NON_ZERO : SelectorMatch::ZERO;
  uint16_t decode_and = 0xFFFF;
  uint16_t decode_or = 0;
  uint16_t enable_and = 0xFFFF;
  uint16_t enable_or = 0;
  bool supported = false;
  bool generic = false;
  for (const LpcWindow& window : LPC_WINDOWS) {
    if (window.Kind != device_kind ||
        (window.Selector != SelectorMatch::ANY && window.Selector != selected)) {
      continue;
    }
    if (base == LPC_BASE_CLOSE) {
      // Closing clears the enable bit of every closable window the request reaches.
      if (window.Kind != LPC_DEVICE_OTHER) {
        enable_and = static_cast<uint16_t>(enable_and & ~window.Enable);
        supported = true;
      }
      continue;
    }
    // Opening writes the base's code into the decode field and sets the enable bit.
    int code = BaseCode(window.Bases, base);
    if (code < 0) {
      continue;
    }
    decode_and = static_cast<uint16_t>(~(window.Decode.Mask << window.Decode.Shift));
    decode_or = static_cast<uint16_t>(code << window.Decode.Shift);
    enable_or = window.Enable;
    generic = window.Enable == GENERIC_WINDOW;
    supported = true;
    break;
  }
  if (!supported) {
    return EFI_UNSUPPORTED;
  }
  EfiStatus status = generic ? ClaimGenericIoRange(base) : EFI_SUCCESS;
  RewriteLpcRegister16(LPC_IO_DECODE, LPC_IO_DECODE_MIRROR, decode_and, decode_or);
  RewriteLpcRegister16(LPC_IO_ENABLE, LPC_IO_ENABLE_MIRROR, enable_and, enable_or);
  return status;
}

EfiStatus ClaimGenericIoRange(uint16_t base) {
  for (uint32_t index = 0; index < LPC_GEN_RANGE_COUNT; ++index) {
    CfgAddress reg = LPC_GEN_RANGE + LPC_GEN_RANGE_STRIDE * index;
    if (!IsFreeOrHolds(CfgPortRead32(reg), base)) {
      continue;
    }
    uint32_t value = GenRangeWindow(base);
    CfgPortWrite32(reg, value);
    MmioWrite32(LPC_GEN_RANGE_MIRROR + LPC_GEN_RANGE_STRIDE * index, value);
    return EFI_SUCCESS;
  }
  return EFI_OUT_OF_RESOURCES;
}
