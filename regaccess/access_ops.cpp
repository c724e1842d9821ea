// SPDX-License-Identifier: Apache-2.0
#include "regaccess/access_ops.h"

#include <stddef.h>

#include "regaccess/copy_element.h"
#include "regaccess/csr_translate.h"
#include "regaccess/records.h"
#include "regaccess/segment_base.h"

namespace {

constexpr uint32_t PLAIN_KIND = 0;  // width code bits 3:2
constexpr uint32_t FIFO_KIND = 1;
constexpr uint32_t BUFFER_ALIGNMENT_CAP_MASK = 3;  // buffers need no more than 4-byte alignment
constexpr uint32_t ADDRESS_LIMIT = 0xFFFFFFFF;

// The flat address of a PcieAddress: its segment's base plus its offset.
uint32_t PcieFlatAddress(void* record) {
  uint32_t address = 0;
  PcieGetAddress(0, 0, record, &address);
  return address;
}

// Both record types keep the width code in Attribute, at the same place.
static_assert(offsetof(PcieAddress, Attribute) == offsetof(CsrAddress, Attribute));

uint32_t RecordWidth(const void* record) {
  return AttributeWidth(static_cast<const PcieAddress*>(record)->Attribute);
}

// One element in either direction: codes 0, 1 and 2 move 1, 2 and 4 bytes, every other code 8.
void CopyOne(CopyDirection direction, uint8_t* buffer, uint32_t width, uint32_t reg) {
  if (direction == CopyDirection::FromRegister) {
    CopyFromRegister(buffer, width, reg);
  } else {
    CopyToRegister(buffer, width, reg);
  }
}

EfiStatus PcieTransfer(CopyDirection direction, void* record, void* buffer) {
  uint32_t address = PcieFlatAddress(record);
  CopyOne(direction, static_cast<uint8_t*>(buffer), RecordWidth(record), address);
  return EFI_SUCCESS;
}

// The CSR translation sets the width from Size before the access.
EfiStatus CsrTransfer(CopyDirection direction, void* record, void* buffer) {
  CsrAddress* csr = static_cast<CsrAddress*>(record);
  uint32_t address = 0;
  EfiStatus status = TranslateCsr(csr, &address);
  if (status != EFI_SUCCESS) {
    return status;
  }
  CopyOne(direction, static_cast<uint8_t*>(buffer), AttributeWidth(csr->Attribute), address);
  return EFI_SUCCESS;
}

// Count (at least 1) elements of Bytes bytes each, element 0 first; after each the register
// address advances by AddressStep and the buffer position by BufferStep. The steps are constants,
// so each round is the copy and two additions of known size, as a hand-written loop would be.
template <CopyDirection Direction, uint32_t Bytes, uint32_t AddressStep, uint32_t BufferStep>
void CopyElements(uint8_t* position, uint32_t address, uint32_t count) {
  do {
    CopyBytes<Direction, Bytes>(position, address);
    address += AddressStep;
    position += BufferStep;
  } while (--count != 0);
}

// The same with the strides looked up in the tables: FIFO and fill share one loop per element
// size, which keeps the firmware module within its size budget.
template <CopyDirection Direction, uint32_t Bytes>
void CopyStrided(uint8_t* position, uint32_t address, uint32_t count, uint32_t address_stride,
                 uint32_t buffer_stride) {
  do {
    CopyBytes<Direction, Bytes>(position, address);
    address += address_stride;
    position += buffer_stride;
  } while (--count != 0);
}

// Count (at least 1) elements of the width code, the loop chosen before it starts. A plain
// block walks registers and buffer together by the element size; 8-byte elements arrive here as
// twice as many 4-byte ones.
template <CopyDirection Direction>
void CopyBlock(uint8_t* position, uint32_t width, uint32_t address, uint32_t count) {
  if (width >> 2 == PLAIN_KIND) {
    switch (width) {
      case WIDTH_UINT8:
        CopyElements<Direction, 1, 1, 1>(position, address, count);
        break;
      case WIDTH_UINT16:
        CopyElements<Direction, 2, 2, 2>(position, address, count);
        break;
      default:
        CopyElements<Direction, 4, 4, 4>(position, address, count);
        break;
    }
    return;
  }
  uint32_t address_stride = AddressStride[width];
  uint32_t buffer_stride = BufferStride[width];
  switch (width & 3) {
    case WIDTH_UINT8:
      CopyStrided<Direction, 1>(position, address, count, address_stride, buffer_stride);
      break;
    case WIDTH_UINT16:
      CopyStrided<Direction, 2>(position, address, count, address_stride, buffer_stride);
      break;
    case WIDTH_UINT32:
      CopyStrided<Direction, 4>(position, address, count, address_stride, buffer_stride);
      break;
    default:
      CopyStrided<Direction, 8>(position, address, count, address_stride, buffer_stride);
      break;
  }
}

// A block of Count elements of the record's width code, after CheckBlockParameters has passed.
EfiStatus BlockTransfer(CopyDirection direction, void* record, void* buffer) {
  uint32_t count = static_cast<const PcieAddress*>(record)->Count;
  uint32_t address = PcieFlatAddress(record);
  uint32_t width = RecordWidth(record);
  EfiStatus status = CheckBlockParameters(count, width, address, buffer);
  if (status != EFI_SUCCESS) {
    return status;
  }
  if (count == 0) {
    return EFI_SUCCESS;  // the loops below move at least one element
  }
  uint8_t* position = static_cast<uint8_t*>(buffer);
  if (width == WIDTH_UINT64) {
    // A plain block of 8-byte elements makes the accesses of twice as many 4-byte ones: each
    // element is two 32-bit accesses, lower address first.
    width = WIDTH_UINT32;
    count *= 2;
  }
  if (direction == CopyDirection::FromRegister) {
    CopyBlock<CopyDirection::FromRegister>(position, width, address, count);
  } else {
    CopyBlock<CopyDirection::ToRegister>(position, width, address, count);
  }
  return EFI_SUCCESS;
}

// The first half of a modify: reads the register into `value` and merges the masks over the
// width's bytes. Codes 0 to 3 merge their element size, every larger code 8 bytes.
void ReadAndMerge(uint8_t* value, uint32_t width, uint32_t address, const void* and_mask,
                  const void* or_data) {
  CopyFromRegister(value, width, address);
  MergeAndOr(value, static_cast<const uint8_t*>(and_mask), static_cast<const uint8_t*>(or_data),
             width < 4 ? AddressStride[width] : 8);
}

}  // namespace

EfiStatus CheckBlockParameters(uint32_t count, uint32_t width, uint32_t address,
                               const void* buffer) {
  if (buffer == nullptr || width >= WIDTH_MAXIMUM) {
    return EFI_INVALID_PARAMETER;
  }
  uint32_t w = width & 3;
  uint32_t misalignment = (1u << w) - 1;  // the element size less one
  if ((address & misalignment) != 0) {
    return EFI_UNSUPPORTED;
  }
  // After the first element, as many more as end by ADDRESS_LIMIT. A FIFO stays on one
  // register however many elements it moves.
  if (width >> 2 != FIFO_KIND && count != 0 && count - 1 > (ADDRESS_LIMIT - address) >> w) {
    return EFI_UNSUPPORTED;
  }
  // The buffer is aligned to the element size, but to no more than 4 bytes.
  if ((reinterpret_cast<uintptr_t>(buffer) & misalignment & BUFFER_ALIGNMENT_CAP_MASK) != 0) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EfiStatus PcieRead(void* record, void* buffer) {
  return PcieTransfer(CopyDirection::FromRegister, record, buffer);
}
EfiStatus PcieWrite(void* record, void* buffer) {
  return PcieTransfer(CopyDirection::ToRegister, record, buffer);
}
EfiStatus PcieBlockRead(void* record, void* buffer) {
  return BlockTransfer(CopyDirection::FromRegister, record, buffer);
}
EfiStatus PcieBlockWrite(void* record, void* buffer) {
  return BlockTransfer(CopyDirection::ToRegister, record, buffer);
}

// A PCI Express record is resolved again to write.
EfiStatus PcieModify(void* record, const void* and_mask, const void* or_data) {
  uint32_t width = RecordWidth(record);
  uint8_t value[8];
  ReadAndMerge(value, width, PcieFlatAddress(record), and_mask, or_data);
  CopyToRegister(value, width, PcieFlatAddress(record));
  return EFI_SUCCESS;
}

EfiStatus CsrRead(void* record, void* buffer) {
  return CsrTransfer(CopyDirection::FromRegister, record, buffer);
}
EfiStatus CsrWrite(void* record, void* buffer) {
  return CsrTransfer(CopyDirection::ToRegister, record, buffer);
}

// One translation serves both the read and the write.
EfiStatus CsrModify(void* record, const void* and_mask, const void* or_data) {
  CsrAddress* csr = static_cast<CsrAddress*>(record);
  uint32_t address = 0;
  EfiStatus status = TranslateCsr(csr, &address);
  if (status != EFI_SUCCESS) {
    return status;
  }
  uint32_t width = AttributeWidth(csr->Attribute);
  uint8_t value[8];
  ReadAndMerge(value, width, address, and_mask, or_data);
  CopyToRegister(value, width, address);
  return EFI_SUCCESS;
}

void MergeAndOr(uint8_t* value, const uint8_t* and_mask, const uint8_t* or_data, uint8_t count) {
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t keep = and_mask != nullptr ? and_mask[i] : 0xFF;
    uint8_t set = or_data != nullptr ? or_data[i] : 0x00;
    value[i] = static_cast<uint8_t>((value[i] & keep) | set);
  }
}
