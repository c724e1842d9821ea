#include "regaccess/segment_base.h"

#include "platform/pei_pcd.h"
#include "platform/platform.h"
#include "regaccess/host_block.h"
#include "regaccess/segment_table.h"

namespace {

// A segment's 64-bit base as its two halves; both 0 means none given.
struct SegmentBase {
  uint32_t Low;
  uint32_t High;
};

// The host block's arrays hold segments 0 and 1 only.
SegmentBase HostBlockSegmentBase(uint32_t host, uint32_t segment) {
  if (segment >= HOST_SEGMENT_COUNT) {
    return {0, 0};
  }
  uint32_t high = HostSegmentBaseHigh(host, segment);
  uint32_t low = HostSegmentBaseLow(host, segment);
  return {low, high};
}

// A PCD-provided table at a physical address holds the entries its Length covers.
SegmentBase ProvidedTableSegmentBase(uint32_t table, uint32_t length, uint32_t segment) {
  if (SegmentEntryOffset(segment + 1) > length) {
    return {0, 0};
  }
  uint32_t entry = table + SegmentEntryOffset(segment);
  uint32_t low = MmioRead32(entry);
  uint32_t high = MmioRead32(entry + 4);
  return {low, high};
}

// The built-in table is module data with BUILTIN_SEGMENT_COUNT entries.
SegmentBase BuiltinTableSegmentBase(const SegmentTable& table, uint32_t segment) {
  if (segment >= BUILTIN_SEGMENT_COUNT) {
    return {0, 0};
  }
  uint64_t base = table.Entry[segment].BaseAddress;
  return {static_cast<uint32_t>(base), static_cast<uint32_t>(base >> 32)};
}

SegmentBase ChooseSegmentBase(const PcieAddress* record) {
  uint32_t segment = record->Segment;
  if (record->Host != 0) {
    return HostBlockSegmentBase(record->Host, segment);
  }
  uint32_t provided = PcdReadPointer(PCD_TOKEN_SEGMENT_TABLE);
  uint32_t length = MmioRead32(provided + SEGMENT_TABLE_LENGTH);
  if (length != 0) {
    return ProvidedTableSegmentBase(provided, length, segment);
  }
  InitBuiltinSegmentTable(&BuiltinSegmentTable, BUILTIN_SEGMENT_COUNT);
  return BuiltinTableSegmentBase(BuiltinSegmentTable, segment);
}

}  // namespace

uint32_t ResolveSegmentBase(const PcieAddress* record) {
  SegmentBase base = ChooseSegmentBase(record);
  if (base.Low == 0 && base.High == 0) {
    return static_cast<uint32_t>(PcdRead64(PCD_TOKEN_PCIE_BASE));
  }
  return base.Low;
}

EfiStatus PcieGetAddress(uint32_t /*ignored0*/, uint32_t /*ignored1*/, void* record,
                         uint32_t* address) {
  const PcieAddress* pcie = static_cast<const PcieAddress*>(record);
  *address = ResolveSegmentBase(pcie) + (pcie->Offset & PCIE_OFFSET_MASK);
  return EFI_SUCCESS;
}
