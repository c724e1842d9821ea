#include "regaccess/csr_translate.h"

#include "platform/cfg_port.h"
#include "platform/platform.h"
#include "regaccess/box_lookup.h"
#include "regaccess/host_block.h"
#include "regaccess/segment_base.h"

namespace {

// Replaces the field (mask << shift) of `word` with the low bits of `value`.
uint32_t ReplaceField(uint32_t word, uint32_t value, uint32_t shift, uint32_t mask) {
  return (word & ~(mask << shift)) | (value & mask) << shift;
}

uint8_t CsrBoxType(const CsrAddress* record) {
  return static_cast<uint8_t>(record->CsrOffset >> CSR_BOX_TYPE_SHIFT);
}
uint8_t CsrFunctionalBlock(const CsrAddress* record) {
  return static_cast<uint8_t>(record->CsrOffset >> CSR_FUNCTIONAL_BLOCK_SHIFT);
}

// The record's second word as the cache compares it: BoxInstance, SocketId, Reserved.
uint32_t CsrLocation(const CsrAddress* record) {
  return static_cast<uint32_t>(record->BoxInstance) | static_cast<uint32_t>(record->SocketId) << 8 |
         static_cast<uint32_t>(record->Reserved) << 16;
}

bool CacheHit(uint32_t host, uint32_t key, uint32_t location) {
  return MmioRead8(host + HOST_XLAT_CACHE_ENABLE) != 0 &&
         MmioRead32(host + HOST_XLAT_CACHE_KEY) == key &&
         MmioRead32(host + HOST_XLAT_CACHE_LOCATION) == location;
}

void FillCache(uint32_t host, uint32_t key, uint32_t location, uint32_t address) {
  MmioWrite32(host + HOST_XLAT_CACHE_KEY, key);
  MmioWrite32(host + HOST_XLAT_CACHE_LOCATION, location);
  MmioWrite32(host + HOST_XLAT_CACHE_BASE, address & CSR_PAGE_MASK);
}

}  // namespace

void ComposeCsrPcieOffset(const CsrAddress* record, uint32_t topology, PcieAddress* out) {
  uint32_t host = record->Host;
  uint8_t box_type = CsrBoxType(record);
  uint8_t functional_block = CsrFunctionalBlock(record);
  uint8_t instance = record->BoxInstance;
  uint32_t bus =
      LookupBoxBus(host, record->SocketId, box_type, instance, functional_block, topology);
  out->Offset = ReplaceField(out->Offset, bus, CFG_BUS_SHIFT, CFG_BUS_MASK);
  uint32_t device = LookupBoxDevice(host, box_type, instance, functional_block, topology);
  out->Offset = ReplaceField(out->Offset, device, CFG_DEVICE_SHIFT, CFG_DEVICE_MASK);
  uint32_t function = LookupBoxFunction(host, box_type, instance, functional_block, topology);
  out->Offset = ReplaceField(out->Offset, function, CFG_FUNCTION_SHIFT, CFG_FUNCTION_MASK);
  out->Segment = record->SocketId;
}

EfiStatus TranslateCsrAddress(uint32_t /*ignored0*/, uint32_t /*ignored1*/, CsrAddress* record,
                              uint32_t* address) {
  uint32_t size = (record->CsrOffset >> CSR_SIZE_SHIFT) & CSR_SIZE_MASK;
  record->Attribute =
      ReplaceField(record->Attribute, size, ATTRIBUTE_WIDTH_SHIFT, ATTRIBUTE_WIDTH_MASK);

  uint32_t host = record->Host;
  if (host == 0) {
    *address = 0;
    return EFI_INVALID_PARAMETER;
  }

  uint32_t key = record->CsrOffset & CSR_PAGE_MASK;
  uint32_t location = CsrLocation(record);
  uint32_t register_offset = record->CsrOffset & CSR_REGISTER_OFFSET_MASK;
  if (CacheHit(host, key, location)) {
    *address = MmioRead32(host + HOST_XLAT_CACHE_BASE) | register_offset;
    return EFI_SUCCESS;
  }

  PcieAddress pcie = {0, 0, 0, 0, 0};
  ComposeCsrPcieOffset(record, host + HOST_CSR_TOPOLOGY, &pcie);
  pcie.Offset = ReplaceField(pcie.Offset, register_offset, 0, CSR_REGISTER_OFFSET_MASK);
  pcie.Host = host;
  uint32_t flat = ResolveSegmentBase(&pcie) + (pcie.Offset & PCIE_OFFSET_MASK);
  *address = flat;
  FillCache(host, key, location, flat);
  return EFI_SUCCESS;
}

EfiStatus CsrGetAddress(uint32_t ignored0, uint32_t ignored1, void* record, uint32_t* address) {
  return TranslateCsrAddress(ignored0, ignored1, static_cast<CsrAddress*>(record), address);
}
