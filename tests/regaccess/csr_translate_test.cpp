// SPDX-License-Identifier: Apache-2.0
// CSR translation through the table's ADDR_CSR get-address slot: the width rewrite, the bus,
// device and function of the box, the socket's segment base, and the host block's cache.
#include <gtest/gtest.h>

#include "support/register_board.h"
#include "regaccess/access_table.h"
#include "regaccess/box_lookup.h"
#include "regaccess/records.h"
#include "support/fatal_stops.h"

namespace {

using namespace regtest;
using sim::Load;
using sim::Store;
using Accesses = std::vector<sim::Access>;

constexpr uint32_t kEnable = kHost + 0x48418;
constexpr uint32_t kKey = kHost + 0x4840C;
constexpr uint32_t kLocation = kHost + 0x48410;
constexpr uint32_t kBase = kHost + 0x48414;

// PCU functional block 3: stack 1's bus, device 30, function 3.
constexpr uint32_t kPcuRegister = Csr(BOX_PCU, 3, 2, 0x084);

class CsrTranslateTest : public CsrBoardTest {
 protected:
  uint32_t Translate(CsrAddress& record) {
    uint32_t address = 0x5A5A5A5A;
    EXPECT_EQ(RegisterAccessTable.GetAddress[ADDR_CSR](0xDEADBEEF, 0xFFFFFFFF, &record, &address),
              EFI_SUCCESS);
    return address;
  }
};

TEST_F(CsrTranslateTest, MissLooksUpTheBoxAddsTheSocketBaseAndRefillsTheCacheWhenDisabled) {
  struct Case {
    uint8_t socket;
    uint32_t expected;
    size_t get64_reads;
  };
  const Case cases[] = {
      {0, kSocket0Base + Cfg(0x11, 30, 3, 0x084), 0},
      {1, kSocket1Base + Cfg(0x21, 30, 3, 0x084), 0},
      {2, kPcieBaseLow + Cfg(0x31, 30, 3, 0x084), 1},  // no host-block base for segment 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socket);
    for (int pass = 0; pass < 2; ++pass) {  // the same record misses again
      ClearRecords();
      CsrAddress record = {kPcuRegister, 0, c.socket, 0xBEEF, 0xFFFFFFFF, kHost};
      EXPECT_EQ(Translate(record), c.expected);
      EXPECT_EQ(record.Attribute, 0xFFFFF2FFu);
      EXPECT_EQ(Get64Reads(), c.get64_reads);
      EXPECT_EQ(GetPtrReads(), 0u);

      Accesses host = HostAccesses();
      ASSERT_GE(host.size(), 5u);
      EXPECT_EQ(host.front(), Load(kEnable, 8, 0));
      Accesses cache_fill(host.end() - 3, host.end());
      EXPECT_EQ(cache_fill, (Accesses{Store(kKey, 32, kPcuRegister & 0xFFFFF000),
                                      Store(kLocation, 32, 0xBEEF0000u | c.socket << 8),
                                      Store(kBase, 32, c.expected & 0xFFFFF000)}));
      EXPECT_GT(AccessesIn(host_.topology(), 0x28).size(), 0u);  // the lookups ran
    }
  }
  EXPECT_TRUE(board_.fatal_stops.empty());
}

TEST_F(CsrTranslateTest, EnabledCacheAnswersTheSamePageWithoutLookupsOrStores) {
  CsrAddress first = {kPcuRegister, 0, 1, 0, 0, kHost};
  uint32_t page = Translate(first) & 0xFFFFF000;  // filled while the cache is off
  host_.SetCacheEnable(1);

  ClearRecords();
  CsrAddress second = {(kPcuRegister & 0xFFFFF000) | 0x1F0, 0, 1, 0, 0xF35, kHost};
  EXPECT_EQ(Translate(second), page | 0x1F0);
  EXPECT_EQ(page | 0x1F0, kSocket1Base + Cfg(0x21, 30, 3, 0x1F0));  // what a miss would give
  EXPECT_EQ(second.Attribute, 0x235u);
  EXPECT_EQ(board_.trace, (Accesses{Load(kEnable, 8, 1), Load(kKey, 32, kPcuRegister & 0xFFFFF000),
                                    Load(kLocation, 32, 0x0100), Load(kBase, 32, page)}));
  EXPECT_EQ(Get64Reads() + GetPtrReads(), 0u);
}

// A byte or 16-bit register that does not start on a 4-byte boundary: after a miss on 0x100 of
// the same page and size, each hit gives the register's own byte address, as a miss does.
TEST_F(CsrTranslateTest, HitGivesTheExactByteAddressOfAnUnalignedRegister) {
  host_.SetCacheEnable(1);
  for (uint32_t size : {0u, 1u}) {
    CsrAddress miss = {Csr(BOX_PCU, 3, size, 0x100), 0, 0, 0, 0, kHost};
    ASSERT_EQ(Translate(miss), kSocket0Base + Cfg(0x11, 30, 3, 0x100));
    for (uint32_t reg : {0x101u, 0x102u, 0x103u}) {
      SCOPED_TRACE(testing::Message() << "size " << size << " register 0x" << std::hex << reg);
      ClearRecords();
      CsrAddress hit = {Csr(BOX_PCU, 3, size, reg), 0, 0, 0, 0, kHost};
      EXPECT_EQ(Translate(hit), kSocket0Base + Cfg(0x11, 30, 3, reg));
      EXPECT_EQ(HostStores(), 0u) << "answered from the cache";
    }
  }
}

TEST_F(CsrTranslateTest, MissCarriesTheWholeTwelveBitRegisterOffset) {
  for (uint32_t reg : {0x000u, 0x0FFu, 0x100u, 0x1F0u, 0x800u, 0xFFFu}) {
    SCOPED_TRACE(testing::Message() << "register 0x" << std::hex << reg);
    CsrAddress record = {Csr(BOX_PCU, 3, 2, reg), 0, 0, 0, 0, kHost};  // the cache is off
    EXPECT_EQ(Translate(record), kSocket0Base + Cfg(0x11, 30, 3, reg));
    EXPECT_EQ(host_.CacheBase(), kSocket0Base + Cfg(0x11, 30, 3, 0));
  }
}

// The enable byte is a boolean byte: any value but 0 lets the cache answer.
TEST_F(CsrTranslateTest, AnyNonZeroEnableByteLetsTheCacheAnswer) {
  for (uint8_t enable : {0x00, 0x01, 0x02, 0x80, 0xFF}) {
    SCOPED_TRACE(testing::Message() << "enable 0x" << std::hex << int(enable));
    host_.SetCacheEnable(0);
    CsrAddress first = {kPcuRegister, 0, 1, 0, 0, kHost};
    uint32_t page = Translate(first) & 0xFFFFF000;
    host_.SetCacheEnable(enable);

    ClearRecords();
    CsrAddress second = {(kPcuRegister & 0xFFFFF000) | 0x1F0, 0, 1, 0, 0, kHost};
    EXPECT_EQ(Translate(second), page | 0x1F0);
    bool hit = enable != 0;
    EXPECT_EQ(HostStores(), hit ? 0u : 3u);
    EXPECT_EQ(AccessesIn(host_.topology(), 0x28).empty(), hit);  // no lookup on a hit
  }
}

TEST_F(CsrTranslateTest, CacheKeyIsOffsetBits31To12AndTheWholeSecondWord) {
  struct Case {
    const char* name;
    uint32_t csr_offset;
    uint8_t socket;
    uint16_t reserved;
    uint32_t attribute;
    bool hit;
  };
  const Case cases[] = {
      {"another register", (kPcuRegister & ~0xFFFu) | 0xFFC, 0, 0, 0, true},
      {"another attribute", kPcuRegister, 0, 0, 0xFFFFFFFF, true},
      {"size", kPcuRegister ^ (1u << 13), 0, 0, 0, false},
      {"reserved", kPcuRegister, 0, 1, 0, false},
      {"bit 12", kPcuRegister | 1u << 12, 0, 0, 0, false},
      {"bit 15", kPcuRegister | 1u << 15, 0, 0, 0, false},
      {"socket", kPcuRegister, 1, 0, 0, false},
      {"functional block", Csr(BOX_PCU, 2, 2, 0x084), 0, 0, 0, false},
      {"box type", Csr(BOX_VCU, 3, 2, 0x084), 0, 0, 0, false},
  };
  host_.SetCacheEnable(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CsrAddress primer = {kPcuRegister, 0, 0, 0, 0, kHost};
    Translate(primer);
    ClearRecords();
    CsrAddress record = {c.csr_offset, 0, c.socket, c.reserved, c.attribute, kHost};
    Translate(record);
    EXPECT_EQ(HostStores(), c.hit ? 0u : 3u);
    EXPECT_EQ(host_.CacheKey(), c.csr_offset & 0xFFFFF000);
    EXPECT_EQ(host_.CacheLocation(), static_cast<uint32_t>(c.reserved) << 16 | c.socket << 8);
  }
}

TEST_F(CsrTranslateTest, InstanceTakesPartInTheKey) {
  host_.SetCacheEnable(1);
  CsrAddress first = {Csr(BOX_CHA0, 0, 2, 0x10), 3, 0, 0, 0, kHost};
  EXPECT_EQ(Translate(first), kSocket0Base + Cfg(0x11, 8, 3, 0x10));
  CsrAddress second = {Csr(BOX_CHA0, 0, 2, 0x10), 9, 0, 0, 0, kHost};
  EXPECT_EQ(Translate(second), kSocket0Base + Cfg(0x11, 9, 1, 0x10));
  EXPECT_EQ(host_.CacheLocation(), 9u);
}

TEST_F(CsrTranslateTest, DeviceAndFunctionKeepTheirLowBitsAfterAStopThatComesBack) {
  // Type 8, groups of 3: instance 30 gives device 32; instance 2 with block 4 gives function 8.
  CsrAddress device32 = {Csr(BOX_TYPE8, 0, 2, 0x20), 30, 0, 0, 0, kHost};
  EXPECT_EQ(Translate(device32), kSocket0Base + Cfg(0x12, 0, 0, 0x20));
  CsrAddress function8 = {Csr(BOX_TYPE8, 4, 2, 0x20), 2, 0, 0, 0, kHost};
  EXPECT_EQ(Translate(function8), kSocket0Base + Cfg(0x12, 22, 0, 0x20));
  EXPECT_EQ(
      test::StopsFor(board_, kHost),
      (std::vector<test::Stop>{
          {"\nInvalid Device %d accessed for Box Type %d and Box Instance %d. \n", {32, 8, 30}},
          {"\nInvalid Functional Block %d accessed for CPUType %d CPUIndex %d Box Type %d and Box "
           "Instance %d. \n",
           {4, 0, 0, 8, 2}}}));
}

// The functional block is the whole byte 23:16: blocks of 8 and above reach the lookups as they
// are. PCU reads its function by block, so a block past the eighth column is a missing function
// (the stop names the block); box type 7 gives function 4 for every block above 1; the DFX bus
// rule refuses blocks past its table, naming the block.
TEST_F(CsrTranslateTest, FunctionalBlocksOfEightAndAboveReachTheLookupsWhole) {
  const char kRange[] =
      "\nInvalid Functional Block %d accessed for CPUType %d CPUIndex %d Box Type %d and Box "
      "Instance %d. \n";
  for (uint32_t block : {8u, 9u, 0x80u, 0xFFu}) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    board_.fatal_stops.clear();
    CsrAddress pcu = {Csr(BOX_PCU, block, 2, 0x10), 0, 0, 0, 0, kHost};
    EXPECT_EQ(Translate(pcu), kSocket0Base + Cfg(0x11, 30, 7, 0x10));  // function 0xFF & 7
    EXPECT_EQ(test::StopsFor(board_, kHost),
              (std::vector<test::Stop>{{kRange, {block, 0, 0, BOX_PCU, 0}}}));

    board_.fatal_stops.clear();
    CsrAddress seven = {Csr(BOX_TYPE7, 7, 2, 0x10), 0, 0, 0, 0, kHost};
    CsrAddress higher = {Csr(BOX_TYPE7, block, 2, 0x10), 0, 0, 0, 0, kHost};
    uint32_t address = Translate(higher);
    EXPECT_EQ(address, Translate(seven));
    EXPECT_EQ(address >> 12 & 7, 4u);
    EXPECT_TRUE(board_.fatal_stops.empty());

    CsrAddress dfx = {Csr(BOX_IIO_DFX, block, 2, 0x10), 7, 0, 0, 0, kHost};
    Translate(dfx);
    std::vector<test::Stop> stops = test::StopsFor(board_, kHost);
    ASSERT_FALSE(stops.empty());
    EXPECT_EQ(stops.front(),
              (test::Stop{"\nInvalid BoxType %d, Functional block %d. \n", {BOX_IIO_DFX, block}}));
  }
}

TEST_F(CsrTranslateTest, RecordWithoutHostGetsAddressZeroAndTouchesNothing) {
  CsrAddress record = {kPcuRegister | 0x6000, 0, 0, 0, 0xFFFFF0FF, 0};  // size 3
  uint32_t address = 0x5A5A5A5A;
  EXPECT_EQ(RegisterAccessTable.GetAddress[ADDR_CSR](0, 0, &record, &address),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(record.Attribute, 0xFFFFF3FFu);
  EXPECT_TRUE(board_.trace.empty());
  EXPECT_TRUE(board_.pei.locate_calls.empty());
}

}  // namespace
