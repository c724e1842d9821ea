#include "startup/lpc_decode.h"

#include "platform/cfg_port.h"
#include "platform/platform.h"
#include "startup/lpc_registers.h"

namespace {

// The addresses a window can decode; an address's position in the list is its code in
// LPC_IO_DECODE. An empty list decodes any non-zero base.
struct LpcBaseList {
  const uint16_t* Items;
  uint8_t Count;
};

template <uint8_t N>
constexpr LpcBaseList Bases(const uint16_t (&items)[N]) {
  return {items, N};
}
constexpr LpcBaseList ANY_BASE = {nullptr, 0};

constexpr uint16_t SERIAL_BASES[] = {0x3F8, 0x2F8, 0x220, 0x228, 0x238, 0x2E8, 0x338, 0x3E8};
constexpr uint16_t PARALLEL_BASES[] = {0x378, 0x278, 0x3BC};
constexpr uint16_t FLOPPY_BASES[] = {0x3F0, 0x370};
constexpr uint16_t GAME_200_BASE[] = {0x200};
constexpr uint16_t GAME_208_BASE[] = {0x208};
constexpr uint16_t PORTS_2E_BASE[] = {0x2E};
constexpr uint16_t PORTS_4E_BASE[] = {0x4E};
constexpr uint16_t PORTS_62_BASE[] = {0x62};

// Which selector bytes reach a window: serial ports are picked by it, every other kind
// ignores it.
enum class SelectorMatch : uint8_t { ANY, ZERO, NON_ZERO };

// One window of the bridge and the requests that open or close it.
struct LpcWindow {
  uint32_t FirstKind;
  uint32_t LastKind;
  SelectorMatch Selector;
  LpcBaseList Bases;
  LpcDecodeField Decode;  // where the base's code goes
  uint16_t Enable;        // its LPC_IO_ENABLE bit
  bool Closable;          // base 0 clears Enable
  bool Generic;           // opened through a generic range register instead
};

// Searched in order: for a base, the first window of the request's kind that decodes it.
constexpr LpcWindow LPC_WINDOWS[] = {
    {LPC_DEVICE_FLOPPY, LPC_DEVICE_FLOPPY, SelectorMatch::ANY, Bases(FLOPPY_BASES),
     LPC_DECODE_FLOPPY, LPC_ENABLE_FLOPPY, true, false},
    {LPC_DEVICE_KBC, LPC_DEVICE_KBC_LAST, SelectorMatch::ANY, ANY_BASE, LPC_DECODE_FIXED,
     LPC_ENABLE_KBC, true, false},
    {LPC_DEVICE_SERIAL, LPC_DEVICE_SERIAL, SelectorMatch::ZERO, Bases(SERIAL_BASES),
     LPC_DECODE_SERIAL_A, LPC_ENABLE_SERIAL_A, true, false},
    {LPC_DEVICE_SERIAL, LPC_DEVICE_SERIAL, SelectorMatch::NON_ZERO, Bases(SERIAL_BASES),
     LPC_DECODE_SERIAL_B, LPC_ENABLE_SERIAL_B, true, false},
    {LPC_DEVICE_PARALLEL, LPC_DEVICE_PARALLEL, SelectorMatch::ANY, Bases(PARALLEL_BASES),
     LPC_DECODE_PARALLEL, LPC_ENABLE_PARALLEL, true, false},
    {LPC_DEVICE_GAME, LPC_DEVICE_GAME, SelectorMatch::ANY, Bases(GAME_200_BASE), LPC_DECODE_FIXED,
     LPC_ENABLE_GAME_200, true, false},
    {LPC_DEVICE_GAME, LPC_DEVICE_GAME, SelectorMatch::ANY, Bases(GAME_208_BASE), LPC_DECODE_FIXED,
     LPC_ENABLE_GAME_208, true, false},
    {LPC_DEVICE_OTHER, LPC_DEVICE_OTHER, SelectorMatch::ANY, Bases(PORTS_2E_BASE), LPC_DECODE_FIXED,
     LPC_ENABLE_PORTS_2E, false, false},
    {LPC_DEVICE_OTHER, LPC_DEVICE_OTHER, SelectorMatch::ANY, Bases(PORTS_4E_BASE), LPC_DECODE_FIXED,
     LPC_ENABLE_PORTS_4E, false, false},
    {LPC_DEVICE_OTHER, LPC_DEVICE_OTHER, SelectorMatch::ANY, Bases(PORTS_62_BASE), LPC_DECODE_FIXED,
     LPC_ENABLE_PORTS_62, false, false},
    {LPC_DEVICE_OTHER, LPC_DEVICE_OTHER, SelectorMatch::ANY, ANY_BASE, LPC_DECODE_FIXED, 0, false,
     true},
};

// A read-modify-write of a 16-bit bridge register: (value & And) | Or.
struct RegisterChange {
  uint16_t And;
  uint16_t Or;
};
constexpr RegisterChange KEEP = {0xFFFF, 0};

struct DecodeChange {
  RegisterChange Decode;
  RegisterChange Enable;
  bool ClaimGeneric;
};

bool Reaches(const LpcWindow& window, uint32_t device_kind, uint8_t selector) {
  if (device_kind < window.FirstKind || device_kind > window.LastKind) {
    return false;
  }
  switch (window.Selector) {
    case SelectorMatch::ZERO:
      return selector == 0;
    case SelectorMatch::NON_ZERO:
      return selector != 0;
    case SelectorMatch::ANY:
      break;
  }
  return true;
}

// The base's position in the window's list, or -1 when the window does not decode it.
int BaseCode(const LpcBaseList& bases, uint16_t base) {
  if (bases.Count == 0) {
    return 0;
  }
  for (int code = 0; code < bases.Count; ++code) {
    if (bases.Items[code] == base) {
      return code;
    }
  }
  return -1;
}

// Closing clears the enable bit of every closable window the request reaches.
bool CloseWindows(uint32_t device_kind, uint8_t selector, DecodeChange* change) {
  uint16_t enables = 0;
  for (const LpcWindow& window : LPC_WINDOWS) {
    if (window.Closable && Reaches(window, device_kind, selector)) {
      enables = static_cast<uint16_t>(enables | window.Enable);
    }
  }
  change->Enable.And = static_cast<uint16_t>(~enables);
  return enables != 0;
}

// Opening writes the base's code into the decode field and sets the enable bit.
bool OpenWindow(uint32_t device_kind, uint16_t base, uint8_t selector, DecodeChange* change) {
  for (const LpcWindow& window : LPC_WINDOWS) {
    if (!Reaches(window, device_kind, selector)) {
      continue;
    }
    int code = BaseCode(window.Bases, base);
    if (code < 0) {
      continue;
    }
    if (window.Generic) {
      change->ClaimGeneric = true;
      return true;
    }
    change->Decode.And = static_cast<uint16_t>(~window.Decode.Mask);
    change->Decode.Or = static_cast<uint16_t>(code << window.Decode.Shift);
    change->Enable.Or = window.Enable;
    return true;
  }
  return false;
}

// Read, AND, OR, write, then the same value to the mirror.
void RewriteLpcRegister16(CfgAddress reg, uint32_t mirror, RegisterChange change) {
  uint16_t value = static_cast<uint16_t>((CfgPortRead16(reg) & change.And) | change.Or);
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
  DecodeChange change = {KEEP, KEEP, false};
  bool supported = base == LPC_BASE_CLOSE ? CloseWindows(device_kind, selector, &change)
                                          : OpenWindow(device_kind, base, selector, &change);
  if (!supported) {
    return EFI_UNSUPPORTED;
  }
  EfiStatus status = EFI_SUCCESS;
  if (change.ClaimGeneric) {
    status = ClaimGenericIoRange(base);
  }
  RewriteLpcRegister16(LPC_IO_DECODE, LPC_IO_DECODE_MIRROR, change.Decode);
  RewriteLpcRegister16(LPC_IO_ENABLE, LPC_IO_ENABLE_MIRROR, change.Enable);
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
