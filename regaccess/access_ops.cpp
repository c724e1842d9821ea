#include "regaccess/access_ops.h"

#include "regaccess/copy_element.h"
#include "regaccess/csr_translate.h"
#include "regaccess/records.h"
#include "regaccess/segment_base.h"

namespace {

constexpr uint32_t FIFO_KIND = 1;          // width code bits 3:2
constexpr uint32_t ALIGNMENT_CAP_LOG = 2;  // buffers need no more than 4-byte alignment
constexpr uint32_t ADDRESS_LIMIT = 0xFFFFFFFF;

// Bytes a modify merges: codes 0 to 3 their element size, every larger code 8.
uint8_t ModifyByteCount(uint32_t width) {
  return width < 4 ? AddressStride[width] : 8;
}

uint32_t PcieAddressOf(void* record) {
  uint32_t address = 0;
  PcieGetAddress(0, 0, record, &address);
  return address;
}

uint32_t PcieWidth(const void* record) {
  return AttributeWidth(static_cast<const PcieAddress*>(record)->Attribute);
}

EfiStatus PcieAccess(CopyDirection direction, void* record, void* buffer) {
  CopyElement(direction, static_cast<uint8_t*>(buffer), PcieWidth(record), PcieAddressOf(record));
  return EFI_SUCCESS;
}

// CheckBlockParameters for an address that fits 32 bits.
EfiStatus CheckBlock(uint32_t count, uint32_t width, uint32_t address, const void* buffer) {
  if (buffer == nullptr || width >= WIDTH_MAXIMUM) {
    return EFI_INVALID_PARAMETER;
  }
  if (width >> 2 == FIFO_KIND) {
    count = 1;  // a FIFO stays on one register however many elements it moves
  }
  uint32_t w = width & 3;
  if ((address & (AddressStride[w] - 1u)) != 0) {
    return EFI_UNSUPPORTED;
  }
  // Elements from the address's own up to the last that ends by ADDRESS_LIMIT.
  if (count != 0 && count - 1 > (ADDRESS_LIMIT >> w) - (address >> w)) {
    return EFI_UNSUPPORTED;
  }
  uint32_t alignment_log = w < ALIGNMENT_CAP_LOG ? w : ALIGNMENT_CAP_LOG;
  if ((reinterpret_cast<uintptr_t>(buffer) & ((1u << alignment_log) - 1)) != 0) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EfiStatus PcieBlockTransfer(CopyDirection direction, void* record, void* buffer) {
  uint32_t count = static_cast<const PcieAddress*>(record)->Count;
  uint32_t address = PcieAddressOf(record);
  uint32_t width = PcieWidth(record);
  EfiStatus status = CheckBlock(count, width, address, buffer);
  if (status != EFI_SUCCESS) {
    return status;
  }
  uint8_t* position = static_cast<uint8_t*>(buffer);
  for (; count != 0; --count) {
    CopyElement(direction, position, width & 3, address);
    address += AddressStride[width];
    position += BufferStride[width];
  }
  return EFI_SUCCESS;
}

// Translates the record (which sets its width from Size) into *address.
EfiStatus CsrAddressOf(void* record, uint32_t* address) {
  return TranslateCsrAddress(0, 0, static_cast<CsrAddress*>(record), address);
}

EfiStatus CsrAccess(CopyDirection direction, void* record, void* buffer) {
  uint32_t address = 0;
  EfiStatus status = CsrAddressOf(record, &address);
  if (status == EFI_SUCCESS) {
    CopyElement(direction, static_cast<uint8_t*>(buffer),
                AttributeWidth(static_cast<const CsrAddress*>(record)->Attribute), address);
  }
  return status;
}

}  // namespace

EfiStatus PcieRead(void* record, void* buffer) {
  return PcieAccess(CopyDirection::FromRegister, record, buffer);
}
EfiStatus PcieWrite(void* record, void* buffer) {
  return PcieAccess(CopyDirection::ToRegister, record, buffer);
}

EfiStatus PcieBlockRead(void* record, void* buffer) {
  return PcieBlockTransfer(CopyDirection::FromRegister, record, buffer);
}
EfiStatus PcieBlockWrite(void* record, void* buffer) {
  return PcieBlockTransfer(CopyDirection::ToRegister, record, buffer);
}

EfiStatus PcieModify(void* record, const void* and_mask, const void* or_data) {
  alignas(8) uint8_t value[8];
  PcieRead(record, value);
  MergeAndOr(value, static_cast<const uint8_t*>(and_mask), static_cast<const uint8_t*>(or_data),
             ModifyByteCount(PcieWidth(record)));
  PcieWrite(record, value);
  return EFI_SUCCESS;
}

EfiStatus CsrRead(void* record, void* buffer) {
  return CsrAccess(CopyDirection::FromRegister, record, buffer);
}
EfiStatus CsrWrite(void* record, void* buffer) {
  return CsrAccess(CopyDirection::ToRegister, record, buffer);
}

EfiStatus CsrModify(void* record, const void* and_mask, const void* or_data) {
  uint32_t address = 0;
  EfiStatus status = CsrAddressOf(record, &address);
  if (status != EFI_SUCCESS) {
    return status;
  }
  uint32_t width = AttributeWidth(static_cast<const CsrAddress*>(record)->Attribute);
  alignas(8) uint8_t value[8];
  CopyElement(CopyDirection::FromRegister, value, width, address);
  MergeAndOr(value, static_cast<const uint8_t*>(and_mask), static_cast<const uint8_t*>(or_data),
             ModifyByteCount(width));
  CopyElement(CopyDirection::ToRegister, value, width, address);
  return EFI_SUCCESS;
}

EfiStatus CheckBlockParameters(uint32_t count, uint32_t width, uint64_t address,
                               const void* buffer) {
  EfiStatus status = CheckBlock(count, width, static_cast<uint32_t>(address), buffer);
  if (status == EFI_SUCCESS && (address >> 32) != 0) {
    return EFI_UNSUPPORTED;  // no transfer starts beyond ADDRESS_LIMIT
  }
  return status;
}

void MergeAndOr(uint8_t* value, const uint8_t* and_mask, const uint8_t* or_data, uint8_t count) {
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t keep = and_mask != nullptr ? and_mask[i] : 0xFF;
    uint8_t set = or_data != nullptr ? or_data[i] : 0x00;
    value[i] = static_cast<uint8_t>((value[i] & keep) | set);
  }
}

uint64_t ShiftLeft64(uint64_t value, uint32_t count) {
  return value << count;
}
