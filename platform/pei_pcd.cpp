// SPDX-License-Identifier: Apache-2.0
#include "platform/pei_pcd.h"

#include "platform/platform.h"

const EfiGuid PCD_PPI_GUID = {{0x58, 0x1C, 0xE8, 0x06, 0xD7, 0x4A, 0xBC, 0x44, 0x83, 0x90, 0xF1,
                               0x02, 0x65, 0xF7, 0x24, 0x80}};

uint32_t GetPeiServicesPointer() {
  IdtrImage idtr;
  ReadIdtr(&idtr);
  uint32_t base = static_cast<uint32_t>(idtr.BaseLow) | static_cast<uint32_t>(idtr.BaseHigh) << 16;
  return MmioRead32(base - PEI_SERVICES_POINTER_SIZE);
}

// LocatePpi for instance 0 of the PCD PPI, no descriptor wanted; the PPI goes out through
// `ppi`.
static EfiStatus LocatePcdPpi(uint32_t* ppi) {
  return PeiLocatePpi(GetPeiServicesPointer(), &PCD_PPI_GUID, 0, nullptr, ppi);
}

uint32_t LocatePcdService() {
  uint32_t ppi = 0;
  LocatePcdPpi(&ppi);
  return ppi;
}

uint64_t PcdRead64(uint32_t token) {
  return PcdPpiGet64(LocatePcdService(), token);
}

uint32_t PcdReadPointer(uint32_t token) {
  return PcdPpiGetPtr(LocatePcdService(), token);
}
