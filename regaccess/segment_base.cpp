// SPDX-License-Identifier: Apache-2.0
#include "regaccess/segment_base.h"

#include "platform/pei_pcd.h"
#include "platform/platform.h"
#include "regaccess/host_block.h"
#include "regaccess/segment_table.h"

uint32_t ResolveSegmentBase(const PcieAddress* record) {
  uint32_t segment = record->Segment;
  if (record->Host != 0) {
    return HostSegmentBase(record->Host, segment);
  }
  // The segment's 64-bit base as its two halves; both 0 when the table gives none.
  uint32_t low = 0;
  uint32_t high = 0;
  uint32_t provided = PcdReadPointer(PCD_TOKEN_SEGMENT_TABLE);
  uint32_t length = MmioRead32(provided + SEGMENT_TABLE_LENGTH);
  if (length != 0) {
    // A PCD-provided table at a physical address holds the entries its Length covers.
    if (SegmentEntryOffset(segment + 1) <= length) {
      uint32_t entry = provided + SegmentEntryOffset(segment);
      low = MmioRead32(entry);
      high = MmioRead32(entry + 4);
    }
  } else {
    // The built-in table is module data with BUILTIN_SEGMENT_COUNT entries. Despite its name,
    // InitBuiltinSegmentTable changes nothing in it (its Length is rewritten with the value it
    // holds): its one real write puts the PCI Express base into entry 0 of the PCD-provided
    // table, which this module does not read while that table's Length is 0.
    InitBuiltinSegmentTable(&BuiltinSegmentTable, BUILTIN_SEGMENT_COUNT);
    if (segment < BUILTIN_SEGMENT_COUNT) {
      uint64_t base = BuiltinSegmentTable.Entry[segment].BaseAddress;
      low = static_cast<uint32_t>(base);
      high = static_cast<uint32_t>(base >> 32);
    }
  }
  return SegmentBaseOrToken(low, high);
}

EfiStatus PcieGetAddress(uint32_t /*ignored0*/, uint32_t /*ignored1*/, void* record,
                         uint32_t* address) {
  const PcieAddress* pcie = static_cast<const PcieAddress*>(record);
  *address = ResolveSegmentBase(pcie) + (pcie->Offset & PCIE_OFFSET_MASK);
  return EFI_SUCCESS;
}
