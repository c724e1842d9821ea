// SPDX-License-Identifier: Apache-2.0
// Device lookup: the instance ranges of every box type, the CPU type refusals, the instance
// group of box type 8 and the range test.
#include <gtest/gtest.h>

#include <vector>

#include "regaccess/box_lookup.h"
#include "sim/board.h"
#include "support/box_stops.h"

namespace {

using test::Stop;
using namespace test::stops;

// One expected device lookup; an empty stop list means the lookup must record no fatal stop, and a
// refused lookup is expected to return device 0 alongside its stop.
struct DeviceCase {
  uint8_t box_type;
  uint8_t instance;
  uint32_t device;
  std::vector<Stop> stops;
};

// Every Lookup runs Clear() first so that Stops() holds only the stops of that call, which matters
// because ExpectCases and FunctionalBlockPlaysNoPart call it many times on one board.
class DeviceLookup : public test::LookupBoard {
 protected:
  // The functional block defaults to 0 because the device lookup is expected to ignore it, as
  // FunctionalBlockPlaysNoPart checks.
  uint32_t Lookup(uint8_t box_type, uint8_t instance, uint8_t functional_block = 0) {
    Clear();
    return LookupBoxDevice(block.host(), box_type, instance, functional_block, block.topology());
  }
  // Both the returned device and the whole ordered stop list are compared, so an extra or missing
  // stop fails even when the device matches; the trace names the row that failed.
  void ExpectCases(const std::vector<DeviceCase>& cases) {
    for (const DeviceCase& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "box type " << int(c.box_type) << " instance " << int(c.instance));
      EXPECT_EQ(Lookup(c.box_type, c.instance), c.device);
      EXPECT_EQ(Stops(), c.stops);
    }
  }
};

TEST_F(DeviceLookup, InstanceRangesOfCpuTypeZero) {
  block.SetCpuType(0).SetInstanceGroupSize(3);
  // CHA devices are a base plus instance / 8, for example BOX_CHA1 instance 27 gives 14 + 3 = 17.
  // KTI is 14 plus the instance, and box type 12 maps instances 0 to 4 onto 22, 21, 22, 23, 21.
  const std::vector<DeviceCase> cases = {
      // CHA: eight instances to a device, 0..27.
      {BOX_CHA0, 0, 8, {}},
      {BOX_CHA0, 7, 8, {}},
      {BOX_CHA0, 8, 9, {}},
      {BOX_CHA0, 15, 9, {}},
      {BOX_CHA0, 16, 10, {}},
      {BOX_CHA0, 24, 11, {}},
      {BOX_CHA0, 27, 11, {}},
      {BOX_CHA0, 28, 0, {{kCha, {28}}}},
      {BOX_CHA1, 0, 14, {}},
      {BOX_CHA1, 27, 17, {}},
      {BOX_CHA1, 28, 0, {{kCha, {28}}}},
      {BOX_CHA2, 0, 20, {}},
      {BOX_CHA2, 24, 23, {}},
      {BOX_CHA2, 255, 0, {{kCha, {255}}}},
      // One instance each.
      {BOX_CHABC, 0, 29, {}},
      {BOX_CHABC, 1, 0, {{kChabc, {1}}}},
      {BOX_PCU, 0, 30, {}},
      {BOX_PCU, 1, 0, {{kPcu, {1}}}},
      {BOX_VCU, 0, 31, {}},
      {BOX_VCU, 1, 0, {{kVcu, {1}}}},
      {BOX_UBOX, 0, 8, {}},
      {BOX_UBOX, 1, 0, {{kUbox, {1}}}},
      {BOX_FPGA, 0, 16, {}},
      {BOX_FPGA, 1, 0, {{kFpgaDevice, {1}}}},
      // Device plus instance.
      {BOX_M2MEM, 0, 8, {}},
      {BOX_M2MEM, 1, 9, {}},
      {BOX_M2MEM, 2, 0, {{kM2mem, {2}}}},
      {BOX_KTI, 0, 14, {}},
      {BOX_KTI, 2, 16, {}},
      {BOX_KTI, 3, 0, {{kKti, {3}}}},
      // Box types 7 and 11 take every instance.
      {BOX_TYPE7, 0, 10, {}},
      {BOX_TYPE7, 1, 10, {}},
      {BOX_TYPE7, 2, 11, {}},
      {BOX_TYPE7, 3, 12, {}},
      {BOX_TYPE7, 4, 12, {}},
      {BOX_TYPE7, 5, 13, {}},
      {BOX_TYPE7, 6, 0, {}},
      {BOX_TYPE7, 255, 0, {}},
      {BOX_TYPE11, 0, 10, {}},
      {BOX_TYPE11, 2, 11, {}},
      {BOX_TYPE11, 5, 13, {}},
      {BOX_TYPE11, 6, 0, {}},
      {BOX_TYPE10, 0, 18, {}},
      {BOX_TYPE10, 1, 18, {}},
      {BOX_TYPE10, 2, 0, {{kBoxInstance, {}}}},
      {BOX_TYPE12, 0, 22, {}},
      {BOX_TYPE12, 1, 21, {}},
      {BOX_TYPE12, 2, 22, {}},
      {BOX_TYPE12, 3, 23, {}},
      {BOX_TYPE12, 4, 21, {}},
      {BOX_TYPE12, 5, 0, {{kKti, {5}}}},
      // IIO boxes.
      {BOX_IIO_PCIE_DMI, 0, 0, {}},
      {BOX_IIO_PCIE_DMI, 3, 0, {}},
      {BOX_IIO_PCIE_DMI, 4, 0, {{kPcieDmi, {4}}}},
      {BOX_IIO_PCIE, 0, 0, {}},
      {BOX_IIO_PCIE, 1, 0, {}},
      {BOX_IIO_PCIE, 4, 3, {}},
      {BOX_IIO_PCIE, 5, 0, {}},
      {BOX_IIO_PCIE, 20, 3, {}},
      {BOX_IIO_PCIE, 21, 0, {{kPcie, {21}}}},
      {BOX_IIO_PCIE_NTB, 0, 0, {}},
      {BOX_IIO_PCIE_NTB, 255, 0, {}},
      {BOX_IIO_CB, 0, 4, {}},
      {BOX_IIO_CB, 255, 4, {}},
      {BOX_IIO_VTD, 0, 5, {}},
      {BOX_IIO_VTD, 255, 5, {}},
      {BOX_IIO_DFX, 0, 7, {}},
      {BOX_IIO_DFX, 20, 7, {}},
      {BOX_IIO_DFX, 21, 0, {{kDfx, {21}}}},
      // No such box type.
      {21, 0, 0, {{kBoxType, {21}}}},
      {255, 0, 0, {{kBoxType, {255}}}},
  };
  ExpectCases(cases);
}

// Another CPU type: the instance message where the row has only that one, else the CPU type
// message, with no instance test.
TEST_F(DeviceLookup, OtherCpuTypesAreRefused) {
  // Group size 0 is set on purpose: if the BOX_TYPE8 case read the group size before refusing the
  // CPU type, it would record the group-size stop instead of kCpuType.
  block.SetCpuType(1).SetInstanceGroupSize(0);
  const std::vector<DeviceCase> cases = {
      {BOX_CHA0, 0, 0, {{kCha, {0}}}},
      {BOX_CHA2, 5, 0, {{kCha, {5}}}},
      {BOX_CHABC, 0, 0, {{kChabc, {0}}}},
      {BOX_PCU, 0, 0, {{kPcu, {0}}}},
      {BOX_VCU, 0, 0, {{kVcu, {0}}}},
      {BOX_M2MEM, 1, 0, {{kM2mem, {1}}}},
      {BOX_TYPE7, 0, 0, {{kCpuType, {}}}},
      {BOX_TYPE8, 0, 0, {{kCpuType, {}}}},  // before the group size is looked at
      {BOX_KTI, 9, 0, {{kCpuType, {}}}},
      {BOX_TYPE10, 7, 0, {{kCpuType, {}}}},
      {BOX_TYPE11, 0, 0, {{kCpuType, {}}}},
      {BOX_TYPE12, 0, 0, {{kCpuType, {}}}},
      {BOX_IIO_PCIE_DMI, 0, 0, {{kPcieDmi, {0}}}},
      {BOX_IIO_PCIE, 4, 0, {{kPcie, {4}}}},
      {BOX_IIO_PCIE_NTB, 7, 0, {{kPcie, {7}}}},
      {BOX_IIO_CB, 0, 0, {{kCb, {0}}}},
      {BOX_IIO_VTD, 0, 0, {{kVtd, {0}}}},
      {BOX_IIO_DFX, 0, 0, {{kDfx, {0}}}},
      {BOX_UBOX, 0, 0, {{kUbox, {0}}}},
      {BOX_FPGA, 0, 0, {{kFpgaDevice, {0}}}},
      {21, 0, 0, {{kBoxType, {21}}}},
  };
  ExpectCases(cases);
  // A second non-zero CPU type gets the same refusal, so the test does not pass only for type 1.
  block.SetCpuType(0xFF);
  ExpectCases({{BOX_TYPE12, 0, 0, {{kCpuType, {}}}}});
}

// Box type 8: 22 plus the instance's group; above device 31 the range test reports it and the
// device comes back unchanged. A group size of 0 stops instead of dividing.
TEST_F(DeviceLookup, InstanceGroupOfBoxType8) {
  struct GroupCase {
    uint8_t group_size;
    uint8_t instance;
    uint32_t device;
    std::vector<Stop> stops;
  };
  // Device is 22 + instance / group size, for example size 3 with instance 30 gives 22 + 10 = 32.
  // That is past 31, so kDevice records 32, box type 8 and instance 30, and 32 is still returned.
  // Size 255 with instance 255 gives 22 + 1 = 23.
  const std::vector<GroupCase> cases = {
      {3, 0, 22, {}},
      {3, 2, 22, {}},
      {3, 3, 23, {}},
      {3, 5, 23, {}},
      {3, 29, 31, {}},
      {3, 30, 32, {{kDevice, {32, 8, 30}}}},
      {3, 255, 107, {{kDevice, {107, 8, 255}}}},
      {1, 9, 31, {}},
      {1, 10, 32, {{kDevice, {32, 8, 10}}}},
      {255, 255, 23, {}},
      {0, 0, 0, {{kGroupSize, {0}}}},
      {0, 200, 0, {{kGroupSize, {0}}}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "group size " << int(c.group_size) << " instance " << int(c.instance));
    // The CPU type is reset to 0 in every case so that only the group size varies between rows.
    block.SetCpuType(0).SetInstanceGroupSize(c.group_size);
    EXPECT_EQ(Lookup(BOX_TYPE8, c.instance), c.device);
    EXPECT_EQ(Stops(), c.stops);
  }
}

// CPUType at topology offset 0x16, then InstanceGroupSize at 0x26, one byte each.
TEST_F(DeviceLookup, ReadsCpuTypeThenGroupSize) {
  block.SetCpuType(0).SetInstanceGroupSize(4);
  const uint32_t topology = block.topology();
  // Group size 4 with instance 9 gives 22 + 9 / 4 = 24. The trace must be exactly these two byte
  // loads in this order, so an extra read or a swapped order fails.
  EXPECT_EQ(Lookup(BOX_TYPE8, 9), 24u);
  EXPECT_EQ(board.trace, (std::vector<sim::Access>{sim::Load(topology + 0x16, 8, 0),
                                                   sim::Load(topology + 0x26, 8, 4)}));
}

TEST_F(DeviceLookup, FunctionalBlockPlaysNoPart) {
  block.SetCpuType(0).SetInstanceGroupSize(2);
  // Box types 0 to 21 include the unknown type 21, and instances up to 30 cross the CHA limit of
  // 28 and the IIO limit of 21, so refusals are compared as well as successes; group size 2 keeps
  // box type 8 from stopping on a zero divisor.
  for (uint32_t box_type = 0; box_type <= 21; ++box_type) {
    for (uint32_t instance = 0; instance <= 30; ++instance) {
      SCOPED_TRACE(testing::Message() << "box type " << box_type << " instance " << instance);
      uint8_t type = static_cast<uint8_t>(box_type);
      uint8_t inst = static_cast<uint8_t>(instance);
      uint32_t device = Lookup(type, inst, 0);
      // The stops are copied here because the next Lookup calls Clear() and replaces them.
      std::vector<Stop> stops = Stops();
      EXPECT_EQ(Lookup(type, inst, 255), device);
      EXPECT_EQ(Stops(), stops);
    }
  }
}

}  // namespace
