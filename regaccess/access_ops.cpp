#include "regaccess/access_ops.h"

#include "regaccess/csr_translate.h"
#include "regaccess/records.h"
#include "regaccess/segment_base.h"

namespace {

constexpr uint32_t FIFO_KIND = 1;      // width code bits 3:2
constexpr uint32_t ALIGNMENT_CAP = 4;  // buffers need no more than 4-byte alignment
constexpr uint64_t ADDRESS_LIMIT = 0xFFFFFFFF;

// Bytes a modify merges: codes 0 to 3 their element size, every larger code 8.
constexpr uint8_t MODIFY_BYTE_COUNT[4] = {1, 2, 4, 8};
constexpr uint8_t MODIFY_WIDE_BYTE_COUNT = 8;

uint8_t ModifyByteCount(uint32_t width) {
  return width < 4 ? MODIFY_BYTE_COUNT[width] : MODIFY_WIDE_BYTE_COUNT;
}

enum class Direction { FromRegister, ToRegister };

void CopyElement(Direction direction, uint8_t* buffer, uint32_t width, uint32_t reg) {
  if (direction == Direction::FromRegister) {
    CopyFromRegister(buffer, width, reg);
  } else {
    CopyToRegister(buffer, width, reg);
  }
}

EfiStatus PcieAccess(Direction direction, void* record, void* buffer) {
  uint32_t address = 0;
  PcieGetAddress(0, 0, record, &address);
  uint32_t width = AttributeWidth(static_cast<const PcieAddress*>(record)->Attribute);
  CopyElement(direction, static_cast<uint8_t*>(buffer), width, address);
  return EFI_SUCCESS;
}

EfiStatus PcieBlockTransfer(Direction direction, void* record, void* buffer) {
  const PcieAddress* pcie = static_cast<const PcieAddress*>(record);
  uint32_t count = pcie->Count;
  uint32_t address = 0;
  PcieGetAddress(0, 0, record, &address);
  uint32_t width = AttributeWidth(pcie->Attribute);
  EfiStatus status = CheckBlockParameters(count, width, address, buffer);
  if (status != EFI_SUCCESS) {
    return status;
  }
  uint32_t address_stride = AddressStride[width];
  uint32_t buffer_stride = BufferStride[width];
  uint8_t* position = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    CopyElement(direction, position, width & 3, address);
    address += address_stride;
    position += buffer_stride;
  }
  return EFI_SUCCESS;
}

EfiStatus CsrAccess(Direction direction, void* record, void* buffer) {
  CsrAddress* csr = static_cast<CsrAddress*>(record);
  uint32_t address = 0;
  EfiStatus status = TranslateCsrAddress(0, 0, csr, &address);
  if (status != EFI_SUCCESS) {
    return status;
  }
  CopyElement(direction, static_cast<uint8_t*>(buffer), AttributeWidth(csr->Attribute), address);
  return EFI_SUCCESS;
}

}  // namespace

EfiStatus PcieRead(void* record, void* buffer) {
  return PcieAccess(Direction::FromRegister, record, buffer);
}
EfiStatus PcieWrite(void* record, void* buffer) {
  return PcieAccess(Direction::ToRegister, record, buffer);
}

EfiStatus PcieBlockRead(void* record, void* buffer) {
  return PcieBlockTransfer(Direction::FromRegister, record, buffer);
}
EfiStatus PcieBlockWrite(void* record, void* buffer) {
  return PcieBlockTransfer(Direction::ToRegister, record, buffer);
}

EfiStatus PcieModify(void* record, const void* and_mask, const void* or_data) {
  alignas(8) uint8_t value[8] = {};
  PcieRead(record, value);
  uint32_t width = AttributeWidth(static_cast<const PcieAddress*>(record)->Attribute);
  MergeAndOr(value, static_cast<const uint8_t*>(and_mask), static_cast<const uint8_t*>(or_data),
             ModifyByteCount(width));
  PcieWrite(record, value);
  return EFI_SUCCESS;
}

EfiStatus CsrRead(void* record, void* buffer) {
  return CsrAccess(Direction::FromRegister, record, buffer);
}
EfiStatus CsrWrite(void* record, void* buffer) {
  return CsrAccess(Direction::ToRegister, record, buffer);
}

EfiStatus CsrModify(void* record, const void* and_mask, const void* or_data) {
  CsrAddress* csr = static_cast<CsrAddress*>(record);
  uint32_t address = 0;
  EfiStatus status = TranslateCsrAddress(0, 0, csr, &address);
  if (status != EFI_SUCCESS) {
    return status;
  }
  uint32_t width = AttributeWidth(csr->Attribute);
  alignas(8) uint8_t value[8] = {};
  CopyFromRegister(value, width, address);
  MergeAndOr(value, static_cast<const uint8_t*>(and_mask), static_cast<const uint8_t*>(or_data),
             ModifyByteCount(width));
  CopyToRegister(value, width, address);
  return EFI_SUCCESS;
}

EfiStatus CheckBlockParameters(uint32_t count, uint32_t width, uint64_t address,
                               const void* buffer) {
  if (buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (width >= WIDTH_MAXIMUM) {
    return EFI_INVALID_PARAMETER;
  }
  uint64_t n = count;
  if (width >> 2 == FIFO_KIND) {
    n = 1;  // a FIFO stays on one register however many elements it moves
  }
  uint32_t w = width & 3;
  uint64_t size = AddressStride[w];
  if ((address & (size - 1)) != 0) {
    return EFI_UNSUPPORTED;
  }
  if (n == 0) {
    if (address > ADDRESS_LIMIT) {
      return EFI_UNSUPPORTED;
    }
  } else {
    uint64_t max_count = ADDRESS_LIMIT >> w;
    if (max_count < n - 1) {
      return EFI_UNSUPPORTED;
    }
    if (address > ShiftLeft64(max_count - n + 1, w)) {
      return EFI_UNSUPPORTED;
    }
  }
  uint64_t buffer_alignment = size < ALIGNMENT_CAP ? size : ALIGNMENT_CAP;
  if ((reinterpret_cast<uintptr_t>(buffer) & (buffer_alignment - 1)) != 0) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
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
