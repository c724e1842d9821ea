// SPDX-License-Identifier: Apache-2.0
// PEI services pointer and PCD token reads on the simulated PEI services and PCD PPI.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pei_pcd.h"
#include "platform/platform.h"
#include "sim/board.h"

namespace {

constexpr uint32_t kIdtBase = 0x00018000;

class PeiPcdTest : public ::testing::Test {
 protected:
  PeiPcdTest() {
    board_.AddRam(0x00010000, 0x10000);
    board_.InstallPei(kIdtBase, 0xABCD1234E0000000ull, 0x00030000);
  }
  sim::Board board_;
  sim::BoardScope scope_{board_};
};

TEST_F(PeiPcdTest, ServicesPointerIsTheWordBelowTheIdtBaseWhateverTheLimit) {
  EXPECT_EQ(GetPeiServicesPointer(), board_.pei.services_pointer);

  board_.pei.idt_limit = 0;
  board_.Poke32(kIdtBase - 4, 0x0001F00C);
  board_.trace.clear();
  EXPECT_EQ(GetPeiServicesPointer(), 0x0001F00Cu);
  EXPECT_EQ(board_.trace, (std::vector<sim::Access>{sim::Load(kIdtBase - 4, 32, 0x0001F00C)}));
}

TEST_F(PeiPcdTest, GuidIsKeptInStandardByteOrder) {
  EXPECT_EQ(std::memcmp(PCD_PPI_GUID.Bytes, sim::kPcdPpiGuid.data(), 16), 0);
}

TEST_F(PeiPcdTest, EveryTokenReadLocatesThePpiAgainAndPassesTheTokenUnchanged) {
  EXPECT_EQ(LocatePcdService(), board_.pei.pcd_ppi);
  EXPECT_EQ(PcdRead64(PCD_TOKEN_PCIE_BASE), 0xABCD1234E0000000ull);  // high half included
  EXPECT_EQ(PcdReadPointer(PCD_TOKEN_SEGMENT_TABLE), 0x00030000u);

  ASSERT_EQ(board_.pei.locate_calls.size(), 3u);
  for (const sim::PeiModel::LocateCall& call : board_.pei.locate_calls) {
    EXPECT_EQ(call.services_pointer, board_.pei.services_pointer);
    EXPECT_EQ(call.guid, sim::kPcdPpiGuid);
    EXPECT_EQ(call.instance, 0u);
    EXPECT_TRUE(call.descriptor_null);
  }
  EXPECT_EQ(board_.pei.get64_tokens, std::vector<uint32_t>{9});
  EXPECT_EQ(board_.pei.getptr_tokens, std::vector<uint32_t>{10});
  EXPECT_TRUE(board_.pei.errors.empty());
}

// Nothing is kept from one token read to the next: two reads in a row of the same token each
// read the services pointer below the IDT again and locate the PPI again, so a services pointer
// moved between them is the one the second read uses.
TEST_F(PeiPcdTest, TwoReadsInARowMakeTwoLookups) {
  constexpr uint32_t kMovedPointer = 0x0001F100;
  for (bool pointer : {false, true}) {
    SCOPED_TRACE(pointer ? "PcdReadPointer" : "PcdRead64");
    board_.Poke32(kIdtBase - 4, board_.pei.services_pointer);
    board_.pei.locate_calls.clear();
    board_.trace.clear();
    uint32_t first_pointer = board_.pei.services_pointer;
    auto read = [&] {
      return pointer ? uint64_t{PcdReadPointer(PCD_TOKEN_SEGMENT_TABLE)}
                     : PcdRead64(PCD_TOKEN_PCIE_BASE);
    };
    uint64_t first = read();
    // The foundation's services pointer moves to another location that leads to the same table.
    board_.Poke32(kMovedPointer, board_.pei.services_table);
    board_.Poke32(kIdtBase - 4, kMovedPointer);
    board_.pei.services_pointer = kMovedPointer;
    EXPECT_EQ(read(), first);
    board_.pei.services_pointer = first_pointer;

    ASSERT_EQ(board_.pei.locate_calls.size(), 2u);
    EXPECT_EQ(board_.pei.locate_calls[0].services_pointer, first_pointer);
    EXPECT_EQ(board_.pei.locate_calls[1].services_pointer, kMovedPointer);
    EXPECT_EQ(board_.trace, (std::vector<sim::Access>{sim::Load(kIdtBase - 4, 32, first_pointer),
                                                      sim::Load(kIdtBase - 4, 32, kMovedPointer)}));
  }
  EXPECT_EQ(board_.pei.get64_tokens, (std::vector<uint32_t>{9, 9}));
  EXPECT_EQ(board_.pei.getptr_tokens, (std::vector<uint32_t>{10, 10}));
  EXPECT_TRUE(board_.pei.errors.empty());
}

}  // namespace
