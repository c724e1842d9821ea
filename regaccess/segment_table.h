// SPDX-License-Identifier: Apache-2.0
// Segment tables: a 16-byte header followed by one 16-byte entry per segment, entry i at byte
// 16 + 16 * i describing segment i. The platform may provide one through the PCD; the module
// carries a built-in one for when it does not.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/efi_types.h"

constexpr uint32_t BUILTIN_SEGMENT_COUNT = 8;

// One segment's memory-mapped configuration space: the ACPI MCFG allocation entry.
struct SegmentEntry {
  uint64_t BaseAddress;  // 0: none given
  uint16_t Segment;      // not read: entries are found by position
  uint8_t StartBus;
  uint8_t EndBus;
  uint32_t Reserved;
};
static_assert(sizeof(SegmentEntry) == 16);
static_assert(offsetof(SegmentEntry, BaseAddress) == 0);
static_assert(offsetof(SegmentEntry, Segment) == 8);
static_assert(offsetof(SegmentEntry, StartBus) == 10);
static_assert(offsetof(SegmentEntry, EndBus) == 11);
static_assert(offsetof(SegmentEntry, Reserved) == 12);

// The table as the module holds it. A PCD-provided table has the same header and as many
// entries as its Length covers; it is reached by physical address through the offsets below.
struct SegmentTable {
  char Signature[4];       // "MCFG", not tested
  uint32_t Length;         // 16 + 16 * entries; 0 in a PCD-provided table: none provided
  uint8_t HeaderBytes[4];  // not read
  uint32_t Reserved;       // not read
  SegmentEntry Entry[BUILTIN_SEGMENT_COUNT];
};
static_assert(offsetof(SegmentTable, Signature) == 0);
static_assert(offsetof(SegmentTable, Length) == 4);
static_assert(offsetof(SegmentTable, HeaderBytes) == 8);
static_assert(offsetof(SegmentTable, Reserved) == 12);
static_assert(offsetof(SegmentTable, Entry) == 16);
static_assert(sizeof(SegmentTable) == 144);

constexpr uint32_t SEGMENT_TABLE_LENGTH = offsetof(SegmentTable, Length);
constexpr uint32_t SEGMENT_TABLE_HEADER_SIZE = offsetof(SegmentTable, Entry);
constexpr uint32_t SEGMENT_ENTRY_SIZE = sizeof(SegmentEntry);

// Offset of entry `segment` in a table.
constexpr uint32_t SegmentEntryOffset(uint32_t segment) {
  return SEGMENT_TABLE_HEADER_SIZE + SEGMENT_ENTRY_SIZE * segment;
}

// The module's own table: eight entries with base 0, segment i, buses 0 to 0xFF. Nothing
// stores into it: its Length already holds the value InitBuiltinSegmentTable sets.
extern SegmentTable BuiltinSegmentTable;

// Sets table's Length for `count` entries, storing only when it holds another value. When entry
// 0 of `table` has no base, puts the low half of the PCI Express base into entry 0 of the
// PCD-provided table (high half 0). Always returns 0.
EfiStatus InitBuiltinSegmentTable(SegmentTable* table, uint32_t count);
