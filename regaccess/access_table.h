// The register-access service's operation table: four rows (get address, read, write, modify)
// of three address types.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

enum AddressType : uint32_t {
  ADDR_PCIE = 0,        // PcieAddress, one register
  ADDR_PCIE_BLOCK = 1,  // PcieAddress with Count elements
  ADDR_CSR = 2,         // CsrAddress
  ADDR_TYPE_COUNT = 3,
};

// `record` is a PcieAddress or a CsrAddress, as the column says.
typedef EfiStatus (*GetAddressOperation)(uint32_t ignored0, uint32_t ignored1, void* record,
                                         uint32_t* address);
typedef EfiStatus (*ReadOperation)(void* record, void* buffer);
typedef EfiStatus (*WriteOperation)(void* record, void* buffer);
typedef EfiStatus (*ModifyOperation)(void* record, const void* and_mask, const void* or_data);

struct RegisterAccessOperations {
  GetAddressOperation GetAddress[ADDR_TYPE_COUNT];
  ReadOperation Read[ADDR_TYPE_COUNT];
  WriteOperation Write[ADDR_TYPE_COUNT];
  ModifyOperation Modify[ADDR_TYPE_COUNT];
};
static_assert(sizeof(RegisterAccessOperations) == 12 * sizeof(void (*)()));

extern const RegisterAccessOperations RegisterAccessTable;
