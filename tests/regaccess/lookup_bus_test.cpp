// SPDX-License-Identifier: Apache-2.0
// Bus lookup: the socket test, the stack chosen by each box type, and the StackBus rows read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "regaccess/box_lookup.h"
#include "sim/board.h"
#include "support/box_stops.h"

namespace {

using test::Stop;
using namespace test::stops;

// Bus of socket s, stack k: 0x10 * (s + 1) + k, so every byte of the three rows differs.
uint8_t Bus(uint32_t socket, uint32_t stack) {
  return static_cast<uint8_t>(0x10 * (socket + 1) + stack);
}

class BusLookup : public test::LookupBoard {
 protected:
  BusLookup() {
    for (uint32_t socket = 0; socket < 3; ++socket) {
      for (uint32_t stack = 0; stack < 6; ++stack) {
        block.SetStackBus(socket, stack, Bus(socket, stack));
      }
    }
  }

  uint32_t Lookup(uint8_t socket, uint8_t box_type, uint8_t instance, uint8_t functional_block) {
    Clear();
    return LookupBoxBus(block.host(), socket, box_type, instance, functional_block,
                        block.topology());
  }
};

struct StackCase {
  uint8_t box_type;
  uint8_t instance;
  uint8_t functional_block;
  int stack;  // -1: result 0
  std::vector<Stop> stops;
};

// Socket 1 is in both maps, so only the stack choice decides.
TEST_F(BusLookup, StackChosenByBoxTypeInstanceAndFunctionalBlock) {
  block.SetSocketPresentMap(0x2).SetFpgaPresentMap(0x2);
  const std::vector<StackCase> cases = {
      // Fixed stacks, whatever the instance and functional block.
      {BOX_CHA0, 0, 0, 1, {}},
      {BOX_CHA1, 255, 255, 1, {}},
      {BOX_CHA2, 255, 255, 1, {}},
      {BOX_CHABC, 255, 255, 1, {}},
      {BOX_PCU, 255, 255, 1, {}},
      {BOX_VCU, 255, 255, 1, {}},
      {BOX_M2MEM, 255, 255, 2, {}},
      {BOX_TYPE7, 255, 255, 2, {}},
      {BOX_TYPE8, 255, 255, 2, {}},
      {BOX_KTI, 255, 255, 3, {}},
      {BOX_TYPE10, 255, 255, 3, {}},
      {BOX_TYPE11, 0, 0, 2, {}},
      {BOX_TYPE12, 255, 255, 3, {}},
      {BOX_IIO_PCIE_DMI, 255, 255, 0, {}},
      {BOX_IIO_CB, 255, 255, 0, {}},
      {BOX_UBOX, 255, 255, 0, {}},
      {BOX_FPGA, 255, 255, 0, {}},
      // IIO PCIE: instance 0 on stack 0, then four instances to a stack up to 20.
      {BOX_IIO_PCIE, 0, 0, 0, {}},
      {BOX_IIO_PCIE, 1, 0, 1, {}},
      {BOX_IIO_PCIE, 4, 0, 1, {}},
      {BOX_IIO_PCIE, 5, 0, 2, {}},
      {BOX_IIO_PCIE, 9, 0, 3, {}},
      {BOX_IIO_PCIE, 16, 0, 4, {}},
      {BOX_IIO_PCIE, 17, 0, 5, {}},
      {BOX_IIO_PCIE, 20, 255, 5, {}},
      {BOX_IIO_PCIE, 21, 0, -1, {{kBusPcie, {21}}}},
      {BOX_IIO_PCIE, 255, 0, -1, {{kBusPcie, {255}}}},
      // NTB: the same without instance 0.
      {BOX_IIO_PCIE_NTB, 0, 0, -1, {{kBusNtb, {0}}}},
      {BOX_IIO_PCIE_NTB, 1, 0, 1, {}},
      {BOX_IIO_PCIE_NTB, 8, 0, 2, {}},
      {BOX_IIO_PCIE_NTB, 20, 0, 5, {}},
      {BOX_IIO_PCIE_NTB, 21, 0, -1, {{kBusNtb, {21}}}},
      // VTD: the instance is the stack.
      {BOX_IIO_VTD, 0, 0, 0, {}},
      {BOX_IIO_VTD, 5, 0, 5, {}},
      {BOX_IIO_VTD, 6, 0, -1, {{kBusVtd, {6}}}},
      {BOX_IIO_VTD, 255, 0, -1, {{kBusVtd, {255}}}},
      // DFX: by functional block.
      {BOX_IIO_DFX, 0, 0, 0, {}},
      {BOX_IIO_DFX, 9, 0, 3, {}},
      {BOX_IIO_DFX, 20, 0, 5, {}},
      {BOX_IIO_DFX, 21, 0, -1, {{kBusPcie, {21}}}},
      {BOX_IIO_DFX, 255, 1, 0, {}},
      {BOX_IIO_DFX, 255, 3, 0, {}},
      {BOX_IIO_DFX, 255, 5, 0, {}},
      {BOX_IIO_DFX, 0, 2, 0, {}},
      {BOX_IIO_DFX, 5, 4, 5, {}},
      {BOX_IIO_DFX, 6, 4, -1, {}},
      {BOX_IIO_DFX, 255, 2, -1, {}},
      {BOX_IIO_DFX, 0, 6, -1, {{kDfxBlock, {18, 6}}}},
      {BOX_IIO_DFX, 0, 255, -1, {{kDfxBlock, {18, 255}}}},
      // No such box type.
      {21, 0, 0, -1, {{kBusBoxType, {21}}}},
      {255, 0, 0, -1, {{kBusBoxType, {255}}}},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "box type " << int(c.box_type) << " instance "
                                    << int(c.instance) << " block " << int(c.functional_block));
    uint32_t bus = Lookup(1, c.box_type, c.instance, c.functional_block);
    EXPECT_EQ(bus, c.stack < 0 ? 0u : Bus(1, c.stack));
    EXPECT_EQ(Stops(), c.stops);
  }
}

struct SocketCase {
  uint32_t socket_map;
  uint32_t fpga_map;
  uint8_t socket;
  uint8_t box_type;
  uint8_t instance;
  uint32_t bus;
  std::vector<Stop> stops;
};

TEST_F(BusLookup, SocketMustBeInTheMapOfItsBoxType) {
  const std::vector<SocketCase> cases = {
      // Only a CPU socket: every box but the FPGA; the stack choice goes on after the stop.
      {0x1, 0x0, 0, BOX_CHA0, 0, Bus(0, 1), {}},
      {0x1, 0x0, 0, BOX_UBOX, 0, Bus(0, 0), {}},
      {0x1, 0x0, 0, BOX_FPGA, 0, Bus(0, 0), {{kSocket, {0}}}},
      // Only an FPGA: the FPGA box alone.
      {0x0, 0x4, 2, BOX_FPGA, 0, Bus(2, 0), {}},
      {0x0, 0x4, 2, BOX_CHA0, 0, Bus(2, 1), {{kSocket, {2}}}},
      {0x0, 0x4, 2, BOX_UBOX, 0, Bus(2, 0), {{kSocket, {2}}}},
      // The bit of the socket, not of a neighbour.
      {0xFFFFFFFD, 0xFFFFFFFD, 1, BOX_KTI, 0, Bus(1, 3), {{kSocket, {1}}}},
      {0x2, 0x2, 1, BOX_KTI, 0, Bus(1, 3), {}},
      // In neither map: the socket stop, then the stack choice's own.
      {0x0, 0x0, 1, 21, 0, 0, {{kSocket, {1}}, {kBusBoxType, {21}}}},
      {0x0, 0x0, 2, BOX_IIO_PCIE, 21, 0, {{kSocket, {2}}, {kBusPcie, {21}}}},
      // No StackBus row from socket 3 on, whatever the maps say.
      {0xFFFFFFFF, 0xFFFFFFFF, 3, BOX_CHA0, 0, 0, {{kSocket, {3}}}},
      {0xFFFFFFFF, 0xFFFFFFFF, 3, BOX_FPGA, 0, 0, {{kSocket, {3}}}},
      {0xFFFFFFFF, 0xFFFFFFFF, 31, BOX_IIO_VTD, 6, 0, {{kSocket, {31}}, {kBusVtd, {6}}}},
      {0xFFFFFFFF, 0xFFFFFFFF, 32, BOX_CHA0, 0, 0, {{kSocket, {32}}}},
      {0xFFFFFFFF, 0xFFFFFFFF, 255, 21, 0, 0, {{kSocket, {255}}, {kBusBoxType, {21}}}},
  };
  for (const SocketCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "maps " << std::hex << c.socket_map << "/" << c.fpga_map << std::dec
                 << " socket " << int(c.socket) << " box type " << int(c.box_type));
    block.SetSocketPresentMap(c.socket_map).SetFpgaPresentMap(c.fpga_map);
    uint32_t bus = Lookup(c.socket, c.box_type, c.instance, 0);
    EXPECT_EQ(bus, c.bus);
    EXPECT_EQ(Stops(), c.stops);
    if (c.socket >= 3) {
      for (const sim::Access& access : board.trace) {
        EXPECT_NE(access.width, 8) << "read outside the StackBus rows: " << access;
      }
    }
  }
}

// The map of the box type's kind, then one byte of the socket's row: rows are six bytes apart
// from topology offset 0x02.
TEST_F(BusLookup, ReadsTheMapThenTheStackBusByte) {
  block.SetSocketPresentMap(0x7).SetFpgaPresentMap(0x4);
  const uint32_t topology = block.topology();
  struct RowCase {
    uint8_t socket;
    uint8_t box_type;
    uint8_t instance;
    uint32_t map_offset;
    uint32_t map;
    uint32_t bus_offset;
  };
  const RowCase cases[] = {
      {0, BOX_IIO_VTD, 0, 0x18, 0x7, 0x02}, {0, BOX_IIO_VTD, 5, 0x18, 0x7, 0x07},
      {1, BOX_IIO_VTD, 0, 0x18, 0x7, 0x08}, {1, BOX_IIO_VTD, 5, 0x18, 0x7, 0x0D},
      {2, BOX_IIO_VTD, 0, 0x18, 0x7, 0x0E}, {2, BOX_IIO_VTD, 5, 0x18, 0x7, 0x13},
      {2, BOX_FPGA, 0, 0x1C, 0x4, 0x0E},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "socket " << int(c.socket) << " box type " << int(c.box_type)
                                    << " instance " << int(c.instance));
    uint32_t bus = Lookup(c.socket, c.box_type, c.instance, 0);
    uint8_t expected = Bus(c.socket, c.box_type == BOX_FPGA ? 0 : c.instance);
    EXPECT_EQ(bus, expected);
    EXPECT_EQ(board.trace,
              (std::vector<sim::Access>{sim::Load(topology + c.map_offset, 32, c.map),
                                        sim::Load(topology + c.bus_offset, 8, expected)}));
    EXPECT_TRUE(board.fatal_stops.empty());
  }
}

}  // namespace
