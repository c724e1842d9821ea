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

// ComposeCsrPcieOffset, inline into the miss so that the offset stays in a register.
[[gnu::always_inline]] inline void ComposeOffset(const CsrAddress* record, uint32_t topology,
                                                 PcieAddress* out) {
  uint32_t host = record->Host;
  uint8_t box_type = static_cast<uint8_t>(record->CsrOffset >> CSR_BOX_TYPE_SHIFT);
  uint8_t functional_block = static_cast<uint8_t>(record->CsrOffset >> CSR_FUNCTIONAL_BLOCK_SHIFT);
  uint8_t instance = record->BoxInstance;
  uint8_t socket = record->SocketId;
  uint32_t offset = out->Offset;
  uint32_t bus = LookupBoxBus(host, socket, box_type, instance, functional_block, topology);
  offset = ReplaceField(offset, bus, CFG_BUS_SHIFT, CFG_BUS_MASK);
  uint32_t device = LookupBoxDevice(host, box_type, instance, functional_block, topology);
  offset = ReplaceField(offset, device, CFG_DEVICE_SHIFT, CFG_DEVICE_MASK);
  uint32_t function = LookupBoxFunction(host, box_type, instance, functional_block, topology);
  offset = ReplaceField(offset, function, CFG_FUNCTION_SHIFT, CFG_FUNCTION_MASK);
  out->Offset = offset;
  out->Segment = socket;
}

}  // namespace

void ComposeCsrPcieOffset(const CsrAddress* record, uint32_t topology, PcieAddress* out) {
  ComposeOffset(record, topology, out);
}

[[gnu::noinline]] uint32_t TranslateCsrMiss(const CsrAddress* record, uint32_t host) {
  uint32_t csr_offset = record->CsrOffset;
  PcieAddress pcie = {0, 0, 0, 0, 0};
  ComposeOffset(record, host + HOST_CSR_TOPOLOGY, &pcie);
  pcie.Offset = ReplaceField(pcie.Offset, csr_offset, 0, CSR_REGISTER_OFFSET_MASK);
  // The host block's own segment base: ResolveSegmentBase for a record with a Host.
  uint32_t flat = HostSegmentBase(host, pcie.Segment) + (pcie.Offset & PCIE_OFFSET_MASK);

  MmioWrite32(host + HOST_XLAT_CACHE_KEY, csr_offset & CSR_PAGE_MASK);
  MmioWrite32(host + HOST_XLAT_CACHE_LOCATION, CsrLocation(record));
  MmioWrite32(host + HOST_XLAT_CACHE_BASE, flat & CSR_PAGE_MASK);
  return flat;
}

EfiStatus TranslateCsrAddress(uint32_t /*ignored0*/, uint32_t /*ignored1*/, CsrAddress* record,
                              uint32_t* address) {
  return TranslateCsr(record, address);
}

EfiStatus CsrGetAddress(uint32_t ignored0, uint32_t ignored1, void* record, uint32_t* address) {
  return TranslateCsrAddress(ignored0, ignored1, static_cast<CsrAddress*>(record), address);
}
