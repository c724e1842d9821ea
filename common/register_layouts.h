// SPDX-License-Identifier: Apache-2.0
// The layouts the tool and the simulated board read and write, each a table of named fields by
// bit range taken from the module's own headers: the configuration offset and the address word
// of port 0xCF8 (platform/cfg_port.h), the CSR record's two words and the Attribute word
// (earlyio/register_access.h), the LPC bridge's decode, enable and generic range registers
// (startup/lpc_registers.h). Constant data only: nothing here adds code to the module.
#pragma once

#include <stdint.h>

#include "common/bit_field.h"
#include "earlyio/register_access.h"
#include "platform/cfg_port.h"
#include "startup/lpc_registers.h"

namespace regfield {

// `field` moved `down` bits lower in another register.
constexpr BitField MovedDown(const BitField& field, uint32_t down) {
  return {field.Name, static_cast<uint8_t>(field.High - down),
          static_cast<uint8_t>(field.Low - down), field.ValueLow};
}

// --- The configuration offset: bus << 20 | device << 15 | function << 12 | register --------
namespace cfg {
inline constexpr BitField kBus = FieldOfMask("bus", CFG_BUS_MASK, CFG_BUS_SHIFT);
inline constexpr BitField kDevice = FieldOfMask("device", CFG_DEVICE_MASK, CFG_DEVICE_SHIFT);
inline constexpr BitField kFunction =
    FieldOfMask("function", CFG_FUNCTION_MASK, CFG_FUNCTION_SHIFT);
inline constexpr BitField kRegister = FieldOfMask("register", CFG_REGISTER_MASK, 0);
inline constexpr BitField kFields[] = {kBus, kDevice, kFunction, kRegister};

constexpr uint32_t Encode(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg) {
  return kBus.Put(bus) | kDevice.Put(device) | kFunction.Put(function) | kRegister.Put(reg);
}
}  // namespace cfg
inline constexpr Layout kConfigOffset = MakeLayout("offset", 32, cfg::kFields);
static_assert(cfg::Encode(0xFF, 0x1F, 7, 0xFFF) ==
              MakeCfgAddress(CFG_BUS_MASK, CFG_DEVICE_MASK, CFG_FUNCTION_MASK, CFG_REGISTER_MASK));

// --- The address word of port 0xCF8 --------------------------------------------------------
namespace cf8 {
inline constexpr BitField kEnable = FieldInPlace("enable", CFG_WORD_ENABLE);
inline constexpr BitField kBus = MovedDown(cfg::kBus, CFG_WORD_OFFSET_SHIFT);
inline constexpr BitField kDevice = MovedDown(cfg::kDevice, CFG_WORD_OFFSET_SHIFT);
inline constexpr BitField kFunction = MovedDown(cfg::kFunction, CFG_WORD_OFFSET_SHIFT);
inline constexpr BitField kRegister = FieldInPlace("register", CFG_WORD_REGISTER, 2);
inline constexpr BitField kFields[] = {kEnable, kBus, kDevice, kFunction, kRegister};

// The configuration offset the word selects (register bits 7:2; bits 1:0 are the data port's
// byte lanes).
constexpr uint32_t Offset(uint32_t word) {
  return cfg::Encode(kBus.Get(word), kDevice.Get(word), kFunction.Get(word), kRegister.Get(word));
}
// The enabled word that selects `offset`.
constexpr uint32_t Word(uint32_t offset) {
  return kEnable.Put(1) | kBus.Put(cfg::kBus.Get(offset)) | kDevice.Put(cfg::kDevice.Get(offset)) |
         kFunction.Put(cfg::kFunction.Get(offset)) | kRegister.Put(cfg::kRegister.Get(offset));
}
}  // namespace cf8
inline constexpr Layout kCf8Word = MakeLayout("cf8", 32, cf8::kFields);
static_assert((cf8::kBus.Mask() | cf8::kDevice.Mask() | cf8::kFunction.Mask()) ==
              CFG_WORD_BUS_DEVICE_FUNCTION);

// --- The CSR record: CsrOffset, then BoxInstance | SocketId << 8 | Reserved << 16 ----------
namespace csr {
inline constexpr BitField kBox = FieldOfMask("box", UINT8_MAX, EARLYIO_CSR_BOX_TYPE_SHIFT);
inline constexpr BitField kFb = FieldOfMask("fb", UINT8_MAX, EARLYIO_CSR_FUNCTIONAL_BLOCK_SHIFT);
inline constexpr BitField kSize =
    FieldOfMask("size_code", EARLYIO_CSR_SIZE_MASK, EARLYIO_CSR_SIZE_SHIFT);
inline constexpr BitField kOffset = FieldOfMask("offset", EARLYIO_CSR_REGISTER_OFFSET_MASK, 0);
inline constexpr BitField kOffsetFields[] = {kBox, kFb, kSize, kOffset};

inline constexpr BitField kInstance =
    FieldOfMask("instance", UINT8_MAX, EARLYIO_CSR_LOCATION_INSTANCE_SHIFT);
inline constexpr BitField kSocket =
    FieldOfMask("socket", UINT8_MAX, EARLYIO_CSR_LOCATION_SOCKET_SHIFT);
inline constexpr BitField kReserved =
    FieldOfMask("reserved", UINT16_MAX, EARLYIO_CSR_LOCATION_RESERVED_SHIFT);
inline constexpr BitField kLocationFields[] = {kInstance, kSocket, kReserved};

// Attribute: the access width code.
inline constexpr BitField kWidth =
    FieldOfMask("width_code", EARLYIO_ATTRIBUTE_WIDTH_MASK, EARLYIO_ATTRIBUTE_WIDTH_SHIFT);
inline constexpr BitField kAttributeFields[] = {kWidth};
}  // namespace csr
inline constexpr Layout kCsrOffset = MakeLayout("csr_offset", 32, csr::kOffsetFields);
inline constexpr Layout kCsrLocation = MakeLayout("location", 32, csr::kLocationFields);
inline constexpr Layout kAttribute = MakeLayout("attribute", 32, csr::kAttributeFields);
// Each field where the module's record encoder puts it.
static_assert(csr::kBox.Put(0xFF) == EarlyIoMakeCsrOffset(0xFF, 0, 0, 0));
static_assert(csr::kFb.Put(0xFF) == EarlyIoMakeCsrOffset(0, 0xFF, 0, 0));
static_assert(csr::kSize.Put(3) == EarlyIoMakeCsrOffset(0, 0, 3, 0));
static_assert(csr::kOffset.Put(0xFFF) == EarlyIoMakeCsrOffset(0, 0, 0, 0xFFF));
static_assert(csr::kInstance.Put(0xFF) == EarlyIoMakeCsrLocation(0xFF, 0, 0));
static_assert(csr::kSocket.Put(0xFF) == EarlyIoMakeCsrLocation(0, 0xFF, 0));
static_assert(csr::kReserved.Put(0xFFFF) == EarlyIoMakeCsrLocation(0, 0, 0xFFFF));

// --- The LPC bridge ----------------------------------------------------------------------------
namespace lpc {
template <size_t N>
struct Fields {
  BitField Items[N];
};

// LPC_IO_DECODE: a code per window, from LPC_IO_DECODE_FIELDS.
inline constexpr auto kIoDecode = [] {
  Fields<sizeof(LPC_IO_DECODE_FIELDS) / sizeof(LPC_IO_DECODE_FIELDS[0])> out{};
  for (size_t i = 0; i < sizeof(LPC_IO_DECODE_FIELDS) / sizeof(LPC_IO_DECODE_FIELDS[0]); ++i) {
    const LpcDecodeFieldInfo& info = LPC_IO_DECODE_FIELDS[i];
    out.Items[i] = FieldOfMask(info.Name, info.Field.Mask, info.Field.Shift);
  }
  return out;
}();

// LPC_IO_ENABLE: a bit per window, from LPC_IO_ENABLE_BITS.
inline constexpr auto kIoEnable = [] {
  Fields<sizeof(LPC_IO_ENABLE_BITS) / sizeof(LPC_IO_ENABLE_BITS[0])> out{};
  for (size_t i = 0; i < sizeof(LPC_IO_ENABLE_BITS) / sizeof(LPC_IO_ENABLE_BITS[0]); ++i) {
    out.Items[i] = FieldInPlace(LPC_IO_ENABLE_BITS[i].Name, LPC_IO_ENABLE_BITS[i].Mask);
  }
  return out;
}();

// LPC_GEN_RANGE: base address bits 15:2 and the mask of address bits 7:2 that do not matter.
inline constexpr BitField kGenRangeEnable = FieldInPlace("enable", LPC_GEN_RANGE_ENABLE);
inline constexpr BitField kGenRangeBase = FieldInPlace("base", LPC_GEN_RANGE_BASE, 2);
inline constexpr BitField kGenRangeMask = FieldInPlace("mask", LPC_GEN_RANGE_ADDRESS_MASK, 2);
inline constexpr BitField kGenRange[] = {kGenRangeEnable, kGenRangeBase, kGenRangeMask};
static_assert(kGenRangeMask.Get(0xFFFFFFFF) ==
              (LPC_GEN_RANGE_ADDRESS_MASK >> LPC_GEN_RANGE_ADDRESS_MASK_SHIFT));
}  // namespace lpc
inline constexpr Layout kIoDecode = {"io_decode", 16, lpc::kIoDecode.Items,
                                     sizeof(lpc::kIoDecode.Items) / sizeof(BitField)};
inline constexpr Layout kIoEnable = {"io_enable", 16, lpc::kIoEnable.Items,
                                     sizeof(lpc::kIoEnable.Items) / sizeof(BitField)};
inline constexpr Layout kGenRange = MakeLayout("gen_range", 32, lpc::kGenRange);
static_assert(kGenRange.Unnamed() == LPC_GEN_RANGE_RESERVED);

static_assert(FieldsAreDisjoint(kConfigOffset) && FieldsAreDisjoint(kCf8Word) &&
              FieldsAreDisjoint(kCsrOffset) && FieldsAreDisjoint(kCsrLocation) &&
              FieldsAreDisjoint(kAttribute) && FieldsAreDisjoint(kIoDecode) &&
              FieldsAreDisjoint(kIoEnable) && FieldsAreDisjoint(kGenRange));

}  // namespace regfield
