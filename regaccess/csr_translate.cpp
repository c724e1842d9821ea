// SPDX-License-Identifier: Apache-2.0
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

// `offset` with the bus, device and function of the record's box in bits 27:12 (the lookups run
// once each, in that order); the socket, the other half of the miss's PCI Express address, is
// taken by the miss itself. Inline into the miss, so that the offset stays in a register. The box
// type and functional block are taken once; the other fields are read again for each lookup, which
// leaves fewer values to keep across the calls.
[[gnu::always_inline]] inline uint32_t ComposeCsrPcieOffset(const CsrAddress* record,
                                                            uint32_t topology, uint32_t offset) {
  uint8_t box_type = CsrBoxType(record);
  uint8_t functional_block = CsrFunctionalBlock(record);
  uint32_t bus = LookupBoxBus(record->Host, record->SocketId, box_type, record->BoxInstance,
                              functional_block, topology);
  offset = ReplaceField(offset, bus, CFG_BUS_SHIFT, CFG_BUS_MASK);
  uint32_t device =
      LookupBoxDevice(record->Host, box_type, record->BoxInstance, functional_block, topology);
  offset = ReplaceField(offset, device, CFG_DEVICE_SHIFT, CFG_DEVICE_MASK);
  uint32_t function =
      LookupBoxFunction(record->Host, box_type, record->BoxInstance, functional_block, topology);
  return ReplaceField(offset, function, CFG_FUNCTION_SHIFT, CFG_FUNCTION_MASK);
}

}  // namespace

// The temporary PcieAddress of the miss lives in registers: its Offset is composed here and its
// Segment, the socket, goes straight to the host block's segment base. The record's Host is
// read again after the lookups rather than kept across them.
[[gnu::noinline]] EfiStatus TranslateCsrMiss(const CsrAddress* record, uint32_t* address) {
  uint32_t offset = ComposeCsrPcieOffset(record, record->Host + HOST_CSR_TOPOLOGY, 0);
  offset = ReplaceField(offset, record->CsrOffset, 0, CSR_REGISTER_OFFSET_MASK);
  uint32_t host = record->Host;
  // ResolveSegmentBase for a record with a Host.
  uint32_t flat = HostSegmentBase(host, record->SocketId) + (offset & PCIE_OFFSET_MASK);
  *address = flat;

  MmioWrite32(host + HOST_XLAT_CACHE_KEY, record->CsrOffset & CSR_PAGE_MASK);
  MmioWrite32(host + HOST_XLAT_CACHE_LOCATION, CsrLocation(record));
  MmioWrite32(host + HOST_XLAT_CACHE_BASE, flat & CSR_PAGE_MASK);
  return EFI_SUCCESS;
}

EfiStatus TranslateCsrAddress(uint32_t /*ignored0*/, uint32_t /*ignored1*/, CsrAddress* record,
                              uint32_t* address) {
  return TranslateCsr(record, address);
}

EfiStatus CsrGetAddress(uint32_t ignored0, uint32_t ignored1, void* record, uint32_t* address) {
  return TranslateCsrAddress(ignored0, ignored1, static_cast<CsrAddress*>(record), address);
}
