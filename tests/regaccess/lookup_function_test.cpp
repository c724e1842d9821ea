// SPDX-License-Identifier: Apache-2.0
// Function lookup: the plane of CPU type 0, the instance rules of box types 7 to 12, 18 and 20,
// the missing functions reported by the range test, and the sums that pass 255.
#include <gtest/gtest.h>

#include <vector>

#include "regaccess/box_lookup.h"
#include "sim/board.h"
#include "support/box_stops.h"

namespace {

using test::Stop;
using namespace test::stops;

// The range test's stop: functional block, CPU type, CPU index 0, box type, instance.
Stop Range(uint32_t block, uint32_t cpu_type, uint32_t box_type, uint32_t instance) {
  return {kRange, {block, cpu_type, 0, box_type, instance}};
}

struct FunctionCase {
  uint8_t box_type;
  uint8_t instance;
  uint8_t functional_block;
  uint32_t function;
  std::vector<Stop> stops;
};

class FunctionLookup : public test::LookupBoard {
 protected:
  uint32_t Lookup(uint8_t box_type, uint8_t instance, uint8_t functional_block) {
    Clear();
    return LookupBoxFunction(block.host(), box_type, instance, functional_block, block.topology());
  }
  void ExpectCases(const std::vector<FunctionCase>& cases) {
    for (const FunctionCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "box type " << int(c.box_type) << " instance "
                                      << int(c.instance) << " block " << int(c.functional_block));
      EXPECT_EQ(Lookup(c.box_type, c.instance, c.functional_block), c.function);
      EXPECT_EQ(Stops(), c.stops);
    }
  }
};

constexpr uint8_t NO = 0xFF;

// Every column of every row the lookup reads, through the lookup. The plane below is written
// out by hand from the box types' function rules (the entry of each box type and functional
// block for CPU type 0, 0xFF where a block has no function), not copied from
// regaccess/box_tables.cpp, so a typo in that table fails here. Rows 9, 10 and 12 with an
// instance that adds nothing; row 18 from block 1 on; rows 7, 8 and 11 with group size 8 and
// functional block 0, so the instance is the column (row 7 only for blocks 0 and 1, hence block 0).
TEST_F(FunctionLookup, PlaneOfCpuTypeZero) {
  const uint8_t plane[BOX_TYPE_COUNT][8] = {
      {0, NO, NO, NO, NO, NO, NO, NO}, {0, NO, NO, NO, NO, NO, NO, NO},
      {0, NO, NO, NO, NO, NO, NO, NO}, {0, 1, 2, 3, NO, NO, NO, NO},
      {0, 1, 2, 3, 4, 5, 6, 7},        {0, 1, 2, 3, 4, 5, 6, 7},
      {0, 1, NO, NO, NO, NO, NO, NO},  {0, 4, 0, 0, 4, 0, NO, NO},
      {0, 2, 4, 0, 2, 4, NO, NO},      {0, 1, 2, 3, NO, NO, NO, NO},
      {0, 1, 2, 3, NO, NO, NO, NO},    {2, 6, 2, 2, 6, 2, NO, NO},
      {0, 1, 3, NO, NO, NO, NO, NO},   {0, NO, NO, NO, NO, NO, NO, NO},
      {0, NO, NO, NO, NO, NO, NO, NO}, {0, NO, NO, NO, NO, NO, NO, NO},
      {0, 1, 2, 3, 4, 5, 6, 7},        {0, 1, 2, 4, 5, 6, NO, NO},
      {0, 0, 7, 7, 4, 4, NO, NO},      {0, 1, 2, NO, NO, NO, NO, NO},
      {0, 0, 0, 0, 0, 0, 0, 0},
  };
  block.SetCpuType(0).SetInstanceGroupSize(8);
  const uint8_t by_block[] = {3, 4, 5, 6, 9, 10, 12, 13, 14, 15, 16, 17, 19};
  for (uint8_t row : by_block) {
    for (uint8_t column = 0; column < 8; ++column) {
      uint8_t entry = plane[row][column];
      std::vector<Stop> stops;
      if (entry == NO) {
        stops.push_back(Range(column, 0, row, 0));
      }
      ExpectCases({{row, 0, column, entry, stops}});
    }
  }
  for (uint8_t row : {7, 8, 11}) {
    for (uint8_t column = 0; column < 8; ++column) {
      uint8_t entry = plane[row][column];
      std::vector<Stop> stops;
      if (entry == NO) {
        stops.push_back(Range(0, 0, row, column));
      }
      ExpectCases({{row, column, 0, entry, stops}});
    }
  }
  // IIO DFX reads its row by functional block from block 1 on; a missing function is the DFX
  // stop.
  for (uint8_t column = 1; column < 8; ++column) {
    uint8_t entry = plane[BOX_IIO_DFX][column];
    std::vector<Stop> stops;
    if (entry == NO) {
      stops.push_back({kDfx, {7}});
    }
    ExpectCases({{BOX_IIO_DFX, 7, column, entry == NO ? 0u : entry, stops}});
  }
  // Rows 0 to 2 (CHA) and 20 (FPGA) are answered without the table (RulesOfCpuTypeZero).
}

TEST_F(FunctionLookup, RulesOfCpuTypeZero) {
  block.SetCpuType(0).SetInstanceGroupSize(3);
  ExpectCases({
      // CHA: instance mod 8 for 0..27, whatever the block; else 0 without a stop.
      {BOX_CHA0, 13, 0, 5, {}},
      {BOX_CHA0, 13, 255, 5, {}},
      {BOX_CHA1, 27, 3, 3, {}},
      {BOX_CHA2, 9, 0, 1, {}},
      {BOX_CHA0, 28, 0, 0, {}},
      {BOX_CHA2, 255, 0, 0, {}},
      // Read by functional block; blocks past the eighth column are missing functions.
      {BOX_CHABC, 4, 4, 255, {Range(4, 0, 3, 4)}},
      {BOX_PCU, 0, 8, 255, {Range(8, 0, 4, 0)}},
      {BOX_IIO_CB, 0, 255, 255, {Range(255, 0, 16, 0)}},
      // Box type 7: blocks 0 and 1 by the instance's place in its group, others fixed at 4.
      {BOX_TYPE7, 1, 1, 5, {}},
      {BOX_TYPE7, 3, 0, 0, {}},
      {BOX_TYPE7, 4, 0, 4, {}},
      {BOX_TYPE7, 255, 2, 4, {}},
      {BOX_TYPE7, 255, 5, 4, {}},
      {BOX_TYPE7, 0, 255, 4, {}},
      // Box type 8: + 3 for block 2, else + the block.
      {BOX_TYPE8, 2, 0, 4, {}},
      {BOX_TYPE8, 2, 1, 5, {}},
      {BOX_TYPE8, 2, 2, 7, {}},
      {BOX_TYPE8, 2, 3, 7, {}},
      {BOX_TYPE8, 4, 2, 5, {}},
      {BOX_TYPE8, 2, 4, 8, {Range(4, 0, 8, 2)}},
      {BOX_TYPE8, 0, 255, 255, {Range(255, 0, 8, 0)}},
      // KTI: + 4 from instance 9.
      {BOX_KTI, 0, 1, 1, {}},
      {BOX_KTI, 8, 1, 1, {}},
      {BOX_KTI, 9, 1, 5, {}},
      {BOX_KTI, 255, 3, 7, {}},
      {BOX_KTI, 9, 4, 259, {Range(4, 0, 9, 9)}},
      // Box type 10: + 4 for instance 1 only.
      {BOX_TYPE10, 0, 3, 3, {}},
      {BOX_TYPE10, 1, 3, 7, {}},
      {BOX_TYPE10, 2, 3, 3, {}},
      {BOX_TYPE10, 1, 4, 259, {Range(4, 0, 10, 1)}},
      // Box type 11: + the block.
      {BOX_TYPE11, 0, 0, 2, {}},
      {BOX_TYPE11, 1, 1, 7, {}},
      {BOX_TYPE11, 1, 2, 8, {Range(2, 0, 11, 1)}},
      {BOX_TYPE11, 0, 254, 256, {Range(254, 0, 11, 0)}},
      // Box type 12: + 4 for instances 2 and 4.
      {BOX_TYPE12, 0, 2, 3, {}},
      {BOX_TYPE12, 1, 2, 3, {}},
      {BOX_TYPE12, 2, 2, 7, {}},
      {BOX_TYPE12, 3, 2, 3, {}},
      {BOX_TYPE12, 4, 1, 5, {}},
      {BOX_TYPE12, 2, 3, 259, {Range(3, 0, 12, 2)}},
      // IIO DFX: block 0 spreads instances 1..20 over four functions; a missing function
      // or instance 21 on gives the DFX message.
      {BOX_IIO_DFX, 0, 0, 0, {}},
      {BOX_IIO_DFX, 1, 0, 0, {}},
      {BOX_IIO_DFX, 4, 0, 3, {}},
      {BOX_IIO_DFX, 5, 0, 0, {}},
      {BOX_IIO_DFX, 6, 0, 1, {}},
      {BOX_IIO_DFX, 20, 0, 3, {}},
      {BOX_IIO_DFX, 7, 1, 0, {}},
      {BOX_IIO_DFX, 7, 2, 7, {}},
      {BOX_IIO_DFX, 7, 5, 4, {}},
      {BOX_IIO_DFX, 7, 6, 0, {{kDfx, {7}}}},
      {BOX_IIO_DFX, 3, 8, 0, {{kDfx, {3}}}},
      {BOX_IIO_DFX, 21, 1, 0, {{kDfx, {21}}}},
      {BOX_IIO_DFX, 255, 0, 0, {{kDfx, {255}}}},
      // FPGA: instance 0 only.
      {BOX_FPGA, 0, 7, 0, {}},
      {BOX_FPGA, 1, 0, 0, {{kFpgaFunction, {1}}}},
      {BOX_FPGA, 255, 0, 0, {{kFpgaFunction, {255}}}},
      // No such box type.
      {21, 0, 0, 0, {{kBoxType, {21}}}},
      {255, 0, 0, 0, {{kBoxType, {255}}}},
  });
}

// Group sizes other than 3: a remainder past the eighth column is a missing function, and a
// size of 0 stops before any remainder is taken.
TEST_F(FunctionLookup, InstanceGroupSizes) {
  struct GroupCase {
    uint8_t group_size;
    FunctionCase lookup;
  };
  const std::vector<GroupCase> cases = {
      {7, {BOX_TYPE7, 6, 1, 256, {Range(1, 0, 7, 6)}}},
      {9, {BOX_TYPE7, 8, 0, 255, {Range(0, 0, 7, 8)}}},
      {9, {BOX_TYPE8, 17, 0, 255, {Range(0, 0, 8, 17)}}},
      {9, {BOX_TYPE11, 8, 1, 256, {Range(1, 0, 11, 8)}}},
      {255, {BOX_TYPE11, 5, 0, 2, {}}},
      {0, {BOX_TYPE7, 1, 0, 0, {{kGroupSize, {0}}}}},
      {0, {BOX_TYPE7, 1, 1, 0, {{kGroupSize, {0}}}}},
      {0, {BOX_TYPE7, 1, 2, 4, {}}},
      {0, {BOX_TYPE8, 1, 2, 0, {{kGroupSize, {0}}}}},
      {0, {BOX_TYPE11, 1, 0, 0, {{kGroupSize, {0}}}}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "group size " << int(c.group_size));
    block.SetCpuType(0).SetInstanceGroupSize(c.group_size);
    ExpectCases({c.lookup});
  }
}

// A CPU type without a plane reads every entry as missing; CHA and FPGA answer without the
// table, and box type 7's fixed 4 stays.
TEST_F(FunctionLookup, CpuTypeWithoutAPlane) {
  block.SetCpuType(1).SetInstanceGroupSize(3);
  ExpectCases({
      {BOX_CHA0, 13, 0, 0, {}},
      {BOX_PCU, 2, 0, 255, {Range(0, 1, 4, 2)}},
      {BOX_KTI, 9, 0, 259, {Range(0, 1, 9, 9)}},
      {BOX_TYPE7, 0, 0, 255, {Range(0, 1, 7, 0)}},
      {BOX_TYPE7, 0, 3, 4, {}},
      {BOX_TYPE8, 0, 2, 258, {Range(2, 1, 8, 0)}},
      {BOX_IIO_DFX, 6, 1, 0, {{kDfx, {6}}}},
      {BOX_FPGA, 0, 0, 0, {}},
  });
  block.SetCpuType(0xFF);
  ExpectCases({{BOX_UBOX, 0, 0, 255, {Range(0, 255, 19, 0)}}});
}

// CPUType at topology offset 0x16, then InstanceGroupSize at 0x26.
TEST_F(FunctionLookup, ReadsCpuTypeThenGroupSize) {
  block.SetCpuType(0).SetInstanceGroupSize(5);
  const uint32_t topology = block.topology();
  EXPECT_EQ(Lookup(BOX_TYPE11, 6, 0), 6u);
  EXPECT_EQ(board.trace, (std::vector<sim::Access>{sim::Load(topology + 0x16, 8, 0),
                                                   sim::Load(topology + 0x26, 8, 5)}));
}

}  // namespace

namespace {

// An unknown box type stops before any topology byte is read.
TEST_F(FunctionLookup, UnknownBoxTypeStopsWithoutReadingTheTopology) {
  for (uint8_t box_type : {21, 255}) {
    EXPECT_EQ(Lookup(box_type, 0, 0), 0u);
    EXPECT_EQ(Stops(), (std::vector<Stop>{{kBoxType, {box_type}}}));
    EXPECT_TRUE(board.trace.empty()) << board.trace.size() << " accesses";
  }
}

}  // namespace
