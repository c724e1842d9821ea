// SPDX-License-Identifier: Apache-2.0
#include "regaccess/segment_table.h"

#include "platform/pei_pcd.h"
#include "platform/platform.h"

SegmentTable BuiltinSegmentTable = {
    {'M', 'C', 'F', 'G'},
    SEGMENT_TABLE_HEADER_SIZE + SEGMENT_ENTRY_SIZE* BUILTIN_SEGMENT_COUNT,
    {0x01, 0x08, 0xFF, 0x00},
    0,
    {
        // BaseAddress, Segment, StartBus, EndBus, Reserved
        {0, 0, 0x00, 0xFF, 0},
        {0, 1, 0x00, 0xFF, 0},
        {0, 2, 0x00, 0xFF, 0},
        {0, 3, 0x00, 0xFF, 0},
        {0, 4, 0x00, 0xFF, 0},
        {0, 5, 0x00, 0xFF, 0},
        {0, 6, 0x00, 0xFF, 0},
        {0, 7, 0x00, 0xFF, 0},
    },
};

EfiStatus InitBuiltinSegmentTable(SegmentTable* table, uint32_t count) {
  uint32_t provided = PcdReadPointer(PCD_TOKEN_SEGMENT_TABLE);
  // The built-in table already holds this Length. A module that runs in place from flash finds
  // its table in flash, where a store is a command to the flash device (0x90, the Length for
  // eight entries, switches it to reading identifier codes in place of the array): store only a
  // Length that differs.
  uint32_t length = SEGMENT_ENTRY_SIZE * count + SEGMENT_TABLE_HEADER_SIZE;
  if (table->Length != length) {
    table->Length = length;
  }
  if (table->Entry[0].BaseAddress == 0) {
    uint32_t pcie_base = static_cast<uint32_t>(PcdRead64(PCD_TOKEN_PCIE_BASE));
    uint32_t entry0 = provided + SegmentEntryOffset(0);
    MmioWrite32(entry0, pcie_base);
    MmioWrite32(entry0 + 4, 0);
  }
  return EFI_SUCCESS;
}
