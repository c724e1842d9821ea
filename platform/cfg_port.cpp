// SPDX-License-Identifier: Apache-2.0
#include "platform/cfg_port.h"

#include "platform/platform.h"

namespace {

constexpr uint16_t CFG_ADDRESS_PORT = 0xCF8;
constexpr uint16_t CFG_DATA_PORT = 0xCFC;

// Offset bit 1: the upper half of the data port for 16-bit accesses.
constexpr uint32_t CFG_OFFSET_UPPER_WORD = 0x2;

uint32_t CfgAddressWord(CfgAddress address) {
  return CFG_WORD_ENABLE | ((address >> CFG_WORD_OFFSET_SHIFT) & CFG_WORD_BUS_DEVICE_FUNCTION) |
         (address & CFG_WORD_REGISTER);
}

uint16_t CfgDataPort16(CfgAddress address) {
  return static_cast<uint16_t>(CFG_DATA_PORT + (address & CFG_OFFSET_UPPER_WORD));
}

// What a configuration access saved on the way in and puts back on the way out.
struct CfgSaved {
  uint32_t Flags;
  uint32_t AddressPort;
};

// Interrupts off, port 0xCF8 pointed at the register.
CfgSaved CfgOpen(CfgAddress address) {
  CfgSaved saved;
  saved.Flags = ReadFlags();
  DisableInterrupts();
  saved.AddressPort = IoRead32(CFG_ADDRESS_PORT);
  IoWrite32(CFG_ADDRESS_PORT, CfgAddressWord(address));
  return saved;
}

// Port 0xCF8 back to its previous address, the interrupt flag back to its previous state.
void CfgClose(CfgSaved saved) {
  IoWrite32(CFG_ADDRESS_PORT, saved.AddressPort);
  if ((saved.Flags & FLAGS_INTERRUPT_ENABLE) != 0) {
    EnableInterrupts();
  } else {
    DisableInterrupts();
  }
}

// One configuration access of 16 or 32 bits, the only place that opens and closes the ports:
// returns the value read or written.
enum CfgAccessKind : uint8_t {
  CFG_READ16 = 0,
  CFG_WRITE16 = 1,
  CFG_READ32 = 2,
  CFG_WRITE32 = 3,
};
constexpr uint8_t CFG_ACCESS_WRITE = 1;
constexpr uint8_t CFG_ACCESS_32 = 2;

[[gnu::noinline]] uint32_t CfgAccess(CfgAddress address, uint8_t kind, uint32_t value) {
  CfgSaved saved = CfgOpen(address);
  if ((kind & CFG_ACCESS_32) != 0) {
    if ((kind & CFG_ACCESS_WRITE) != 0) {
      IoWrite32(CFG_DATA_PORT, value);
    } else {
      value = IoRead32(CFG_DATA_PORT);
    }
  } else if ((kind & CFG_ACCESS_WRITE) != 0) {
    IoWrite16(CfgDataPort16(address), static_cast<uint16_t>(value));
  } else {
    value = IoRead16(CfgDataPort16(address));
  }
  CfgClose(saved);
  return value;
}

}  // namespace

uint16_t CfgPortRead16(CfgAddress address) {
  return static_cast<uint16_t>(CfgAccess(address, CFG_READ16, 0));
}

uint16_t CfgPortWrite16(CfgAddress address, uint16_t value) {
  return static_cast<uint16_t>(CfgAccess(address, CFG_WRITE16, value));
}

uint32_t CfgPortRead32(CfgAddress address) {
  return CfgAccess(address, CFG_READ32, 0);
}

uint32_t CfgPortWrite32(CfgAddress address, uint32_t value) {
  return CfgAccess(address, CFG_WRITE32, value);
}
