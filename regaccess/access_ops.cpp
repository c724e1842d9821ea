#include "regaccess/access_ops.h"

#include <stddef.h>

#include "regaccess/copy_element.h"
#include "regaccess/csr_translate.h"
#include "regaccess/records.h"
#include "regaccess/segment_base.h"

namespace {

constexpr uint32_t FIFO_KIND = 1;          // width code bits 3:2
constexpr uint32_t ALIGNMENT_CAP_LOG = 2;  // buffers need no more than 4-byte alignment
constexpr uint32_t ADDRESS_LIMIT = 0xFFFFFFFF;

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

// What an operation of the table does: its record's column and its row.
enum AccessKind : uint8_t {
  ACCESS_READ = 0,
  ACCESS_WRITE = 1,
  ACCESS_MODIFY = 2,
  ACCESS_BLOCK = 4,  // a PcieAddress block of Count elements
  ACCESS_CSR = 8,    // a CsrAddress, translated once; else a PcieAddress, resolved per access
};

// The register's address: a CsrAddress is translated (which sets its width from Size), a
// PcieAddress resolved through its segment.
EfiStatus AddressOf(uint32_t kind, void* record, uint32_t* address) {
  if ((kind & ACCESS_CSR) != 0) {
    return TranslateCsrAddress(0, 0, static_cast<CsrAddress*>(record), address);
  }
  return PcieGetAddress(0, 0, record, address);
}

// Both record types keep the width code in Attribute, at the same place.
static_assert(offsetof(PcieAddress, Attribute) == offsetof(CsrAddress, Attribute));

// The AND mask and OR data of a modify, handed to Access in place of the buffer.
struct ModifyData {
  const void* and_mask;
  const void* or_data;
};

// One operation: `data` is the caller's buffer, or for a modify its ModifyData.
EfiStatus Access(uint32_t kind, void* record, void* data) {
  uint32_t address = 0;
  EfiStatus status = AddressOf(kind, record, &address);
  if (status != EFI_SUCCESS) {
    return status;
  }
  uint32_t width = AttributeWidth(static_cast<const PcieAddress*>(record)->Attribute);
  uint8_t* position = static_cast<uint8_t*>(data);

  if ((kind & ACCESS_MODIFY) != 0) {
    // Codes 0 to 3 merge their element size, every larger code 8 bytes.
    const ModifyData* modify = static_cast<const ModifyData*>(data);
    uint8_t value[8];
    CopyElement(CopyDirection::FromRegister, value, width, address);
    MergeAndOr(value, static_cast<const uint8_t*>(modify->and_mask),
               static_cast<const uint8_t*>(modify->or_data), width < 4 ? AddressStride[width] : 8);
    if ((kind & ACCESS_CSR) == 0) {
      AddressOf(kind, record, &address);  // a PCI Express record is resolved again to write
    }
    CopyElement(CopyDirection::ToRegister, value, width, address);
    return EFI_SUCCESS;
  }

  CopyDirection direction =
      (kind & ACCESS_WRITE) != 0 ? CopyDirection::ToRegister : CopyDirection::FromRegister;
  if ((kind & ACCESS_BLOCK) == 0) {
    CopyElement(direction, position, width, address);
    return EFI_SUCCESS;
  }
  uint32_t count = static_cast<const PcieAddress*>(record)->Count;
  status = CheckBlock(count, width, address, data);
  if (status != EFI_SUCCESS) {
    return status;
  }
  for (; count != 0; --count) {
    CopyElement(direction, position, width & 3, address);
    address += AddressStride[width];
    position += BufferStride[width];
  }
  return EFI_SUCCESS;
}

}  // namespace

EfiStatus PcieRead(void* record, void* buffer) {
  return Access(ACCESS_READ, record, buffer);
}
EfiStatus PcieWrite(void* record, void* buffer) {
  return Access(ACCESS_WRITE, record, buffer);
}
EfiStatus PcieBlockRead(void* record, void* buffer) {
  return Access(ACCESS_BLOCK | ACCESS_READ, record, buffer);
}
EfiStatus PcieBlockWrite(void* record, void* buffer) {
  return Access(ACCESS_BLOCK | ACCESS_WRITE, record, buffer);
}
EfiStatus PcieModify(void* record, const void* and_mask, const void* or_data) {
  ModifyData modify = {and_mask, or_data};
  return Access(ACCESS_MODIFY, record, &modify);
}

EfiStatus CsrRead(void* record, void* buffer) {
  return Access(ACCESS_CSR | ACCESS_READ, record, buffer);
}
EfiStatus CsrWrite(void* record, void* buffer) {
  return Access(ACCESS_CSR | ACCESS_WRITE, record, buffer);
}
EfiStatus CsrModify(void* record, const void* and_mask, const void* or_data) {
  ModifyData modify = {and_mask, or_data};
  return Access(ACCESS_CSR | ACCESS_MODIFY, record, &modify);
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
