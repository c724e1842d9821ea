// SPDX-License-Identifier: Apache-2.0
// Segment bases from the host block, the PCD-provided table and the built-in table, with the
// PCI Express base token as the base of last resort, seen through the get-address slots.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/register_board.h"
#include "regaccess/access_table.h"
#include "regaccess/records.h"
#include "regaccess/segment_table.h"

// Sixteen bytes that the test link places right after the built-in segment table: an entry
// whose base is 0x00000000B8000000.
[[gnu::section(".builtin_segment_table_guard"),
  gnu::used]] volatile uint8_t AfterBuiltinSegmentTable[16] = {
    0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};

namespace {

using namespace regtest;

class SegmentBaseTest : public RegisterBoardTest {
 protected:
  uint32_t BaseOf(uint16_t segment, uint32_t host) {
    PcieAddress record = {0, segment, 0, 0, host};
    uint32_t address = 0x5A5A5A5A;
    EXPECT_EQ(RegisterAccessTable.GetAddress[ADDR_PCIE](0, 0, &record, &address), EFI_SUCCESS);
    return address;
  }
};

struct SourceCase {
  uint16_t segment;
  uint32_t expected;
  size_t get64_reads;
};

TEST_F(SegmentBaseTest, HostBlockGivesItsWordsAndTheTokenOnlyForAZeroBase) {
  SetHostSegmentBase(0, 0x00000000, 0xC0000000);
  SetHostSegmentBase(1, 0x00000007, 0x00000000);  // low half 0, high half not: base 0
  const SourceCase cases[] = {
      {0, 0xC0000000, 0},
      {1, 0x00000000, 0},
      {2, kPcieBaseLow, 1},  // the block holds segments 0 and 1 only
      {0xFFFF, kPcieBaseLow, 1},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.segment);
    ClearRecords();
    EXPECT_EQ(BaseOf(c.segment, kHost), c.expected);
    EXPECT_EQ(Get64Reads(), c.get64_reads);
    EXPECT_EQ(GetPtrReads(), 0u);
    if (c.segment < 2) {
      uint32_t high = kHost + 0x1B614 + 4 * c.segment;
      uint32_t low = kHost + 0x1B61C + 4 * c.segment;
      EXPECT_EQ(AccessesIn(kHost, 0x50000),
                (std::vector<sim::Access>{sim::Load(high, 32, board_.Peek32(high)),
                                          sim::Load(low, 32, c.expected)}));
    } else {
      EXPECT_TRUE(AccessesIn(kHost, 0x50000).empty());
    }
  }

  SetHostSegmentBase(1, 0, 0);
  ClearRecords();
  EXPECT_EQ(BaseOf(1, kHost), kPcieBaseLow);
  EXPECT_EQ(Get64Reads(), 1u);
  EXPECT_TRUE(AccessesIn(kSegmentTable, 0x1000).empty());
}

TEST_F(SegmentBaseTest, ProvidedTableServesTheEntriesItsLengthCoversByPosition) {
  SetProvidedTableLength(16 + 16 * 4);
  SetProvidedEntry(0, 0xC0000000, 0, 0);
  SetProvidedEntry(1, 0xB0000000, 0, 5);  // the entry's Segment field is not consulted
  SetProvidedEntry(2, 0, 0, 2);
  SetProvidedEntry(3, 0, 1, 3);
  SetProvidedEntry(4, 0xA0000000, 0, 4);  // past Length: never read
  BuiltinSegmentTable.Length = 0;
  const SourceCase cases[] = {
      {0, 0xC0000000, 0}, {1, 0xB0000000, 0},   {2, kPcieBaseLow, 1},
      {3, 0x00000000, 0}, {4, kPcieBaseLow, 1}, {0xFFFF, kPcieBaseLow, 1},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.segment);
    ClearRecords();
    EXPECT_EQ(BaseOf(c.segment, 0), c.expected);
    EXPECT_EQ(GetPtrReads(), 1u);
    EXPECT_EQ(Get64Reads(), c.get64_reads);
    std::vector<sim::Access> expected = {sim::Load(kSegmentTable + 4, 32, 80)};
    if (c.segment < 4) {
      uint32_t entry = kSegmentTable + 16 + 16 * c.segment;
      expected.push_back(sim::Load(entry, 32, board_.Peek32(entry)));
      expected.push_back(sim::Load(entry + 4, 32, board_.Peek32(entry + 4)));
    }
    EXPECT_EQ(AccessesIn(kSegmentTable, 0x1000), expected);
  }
  EXPECT_EQ(BuiltinSegmentTable.Length, 0u);  // the built-in table was not initialised
  EXPECT_EQ(board_.Peek32(kSegmentTable + 16), 0xC0000000u);
}

// A Length that is not 16 + 16 n: an entry counts only when all of its 16 bytes lie inside
// Length. One that does not gives the base of last resort, and none of its bytes is read.
TEST_F(SegmentBaseTest, ProvidedEntryCountsOnlyWhenItLiesWhollyInsideLength) {
  for (uint16_t segment = 0; segment < 4; ++segment) {
    SetProvidedEntry(segment, 0xC0000000 + (segment << 24), 0, segment);
  }
  struct LengthCase {
    uint32_t length;
    uint16_t segment;
    bool counts;
  };
  const LengthCase cases[] = {
      {72, 2, true},  {72, 3, false},  // entry 3 is half inside
      {79, 3, false}, {80, 3, true},  {48, 1, true},
      {47, 1, false}, {32, 0, true},  {31, 0, false},  // below 32 no entry at all
      {16, 0, false}, {1, 0, false},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "Length " << c.length << ", segment " << c.segment);
    SetProvidedTableLength(c.length);
    ClearRecords();
    uint32_t entry = kSegmentTable + 16 + 16 * c.segment;
    EXPECT_EQ(BaseOf(c.segment, 0), c.counts ? board_.Peek32(entry) : kPcieBaseLow);
    std::vector<sim::Access> expected = {sim::Load(kSegmentTable + 4, 32, c.length)};
    if (c.counts) {
      expected.push_back(sim::Load(entry, 32, board_.Peek32(entry)));
      expected.push_back(sim::Load(entry + 4, 32, 0));
    }
    EXPECT_EQ(AccessesIn(kSegmentTable, 0x1000), expected);
    EXPECT_EQ(Get64Reads(), c.counts ? 0u : 1u);
  }
}

TEST_F(SegmentBaseTest, BuiltinTableIsInitialisedOnEveryResolutionThatReachesIt) {
  SetProvidedTableLength(0);
  board_.Poke32(kSegmentTable + 16, 0x11111111);
  board_.Poke32(kSegmentTable + 20, 0x22222222);
  for (uint16_t segment : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFFFF}) {
    SCOPED_TRACE(segment);
    BuiltinSegmentTable.Length = 0;
    ClearRecords();
    EXPECT_EQ(BaseOf(segment, 0), kPcieBaseLow);
    // One pointer read to choose the source, one in the initialisation; one 64-bit read to fill
    // entry 0 of the provided table, one for the zero base.
    EXPECT_EQ(GetPtrReads(), 2u);
    EXPECT_EQ(Get64Reads(), 2u);
    EXPECT_EQ(BuiltinSegmentTable.Length, 144u);
    EXPECT_EQ(AccessesIn(kSegmentTable, 0x1000),
              (std::vector<sim::Access>{sim::Load(kSegmentTable + 4, 32, 0),
                                        sim::Store(kSegmentTable + 16, 32, kPcieBaseLow),
                                        sim::Store(kSegmentTable + 20, 32, 0)}));
    EXPECT_EQ(board_.Peek32(kSegmentTable + 4), 0u);  // the provided Length stays 0
  }
  EXPECT_TRUE(board_.pei.errors.empty());
}

// A module that runs in place from flash holds its built-in table in flash, where a store is a
// command to the flash device. Here the table lies in a read-only page with the bytes the
// built-in table holds (Length 16 + 16 * 8 = 0x90): setting it up for eight entries must store
// nothing, or the store faults. A table whose Length differs still gets it set.
TEST_F(SegmentBaseTest, BuiltinTableThatHoldsItsLengthIsNotStoredInto) {
  SetProvidedTableLength(0);
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapped = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* table = static_cast<SegmentTable*>(mapped);
  std::memcpy(table, &BuiltinSegmentTable, sizeof(SegmentTable));
  ASSERT_EQ(table->Length, 0x90u);
  ASSERT_EQ(mprotect(mapped, page, PROT_READ), 0);
  EXPECT_EXIT(
      {
        InitBuiltinSegmentTable(table, 8);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  ASSERT_EQ(mprotect(mapped, page, PROT_READ | PROT_WRITE), 0);
  for (uint32_t stale : {0u, 0x80u, 0xFFFFFFFFu}) {
    table->Length = stale;
    InitBuiltinSegmentTable(table, 8);
    EXPECT_EQ(table->Length, 0x90u);
  }
  munmap(mapped, page);
}

TEST_F(SegmentBaseTest, BuiltinEntriesAreReadByPositionAndEntryZeroGuardsTheProvidedWrite) {
  SetProvidedTableLength(0);
  BuiltinSegmentTable.Entry[3].BaseAddress = 0xA0000000;
  BuiltinSegmentTable.Entry[0].BaseAddress = 0x0000000500000000ull;  // low half 0: base 0
  EXPECT_EQ(BaseOf(3, 0), 0xA0000000u);
  EXPECT_EQ(BaseOf(0, 0), 0u);
  EXPECT_EQ(Get64Reads(), 0u);  // entry 0 has a base: nothing is written to the provided table
  for (const sim::Access& access : AccessesIn(kSegmentTable, 0x1000)) {
    EXPECT_EQ(access.op, sim::Op::Load);
  }
}

// The built-in table holds segments 0 to 7 only. The test link puts an entry with a base right
// after the table (support/builtin_table_guard.ld), so a read of a ninth entry shows as that
// base instead of the base of last resort.
// Under AddressSanitizer (g++ names it one way, clang another) a redzone lies between the table
// and the guard, and the read itself is reported.
#if defined(__SANITIZE_ADDRESS__)
#define SEGMENT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEGMENT_TEST_ASAN 1
#endif
#endif

TEST_F(SegmentBaseTest, BuiltinTableEndsAfterSegmentSeven) {
#ifndef SEGMENT_TEST_ASAN
  ASSERT_EQ(reinterpret_cast<uintptr_t>(&BuiltinSegmentTable + 1),
            reinterpret_cast<uintptr_t>(AfterBuiltinSegmentTable))
      << "the guard entry does not follow the built-in table";
#endif
  SetProvidedTableLength(0);
  for (uint16_t segment : {8, 9, 0x10}) {
    SCOPED_TRACE(segment);
    EXPECT_EQ(BaseOf(segment, 0), kPcieBaseLow);
  }
  BuiltinSegmentTable.Entry[7].BaseAddress = 0xA7000000;
  EXPECT_EQ(BaseOf(7, 0), 0xA7000000u);
}

TEST_F(SegmentBaseTest, FlatAddressIgnoresOffsetBits31To28AndWraps) {
  SetHostSegmentBase(0, 0, 0xFFF00000);
  PcieAddress record = {0xF0200010, 0, 7, 0xFFFFFFFF, kHost};
  PcieAddress before = record;
  for (AddressType column : {ADDR_PCIE, ADDR_PCIE_BLOCK}) {
    uint32_t address = 0;
    EXPECT_EQ(RegisterAccessTable.GetAddress[column](0xDEADBEEF, 0x12345678, &record, &address),
              EFI_SUCCESS);
    EXPECT_EQ(address, 0x00100010u);
  }
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

}  // namespace
