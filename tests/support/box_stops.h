// SPDX-License-Identifier: Apache-2.0
// The fatal stops of the bus, device and function lookups, as the firmware prints them, and a
// board with one host block for tests that call a lookup directly. The messages are written
// out here once, by hand, from the lookups' rules; the module's own strings are never read.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "sim/board.h"
#include "support/fatal_stops.h"
#include "support/host_block.h"

namespace test::stops {

// Bus lookup.
inline constexpr char kSocket[] = "\nInvalid Socket Id %d. \n";
inline constexpr char kBusBoxType[] = "\nInvalid BoxType %d. \n";
inline constexpr char kBusPcie[] = "\nInvalid IIO_PCIE BoxInstance %d. \n";
inline constexpr char kBusNtb[] = "\nInvalid BOX_IIO_PCIE_NTB BoxInstance %d. \n";
inline constexpr char kBusVtd[] = "\nInvalid BOX_IIO_VTD BoxInstance %d. \n";
inline constexpr char kDfxBlock[] = "\nInvalid BoxType %d, Functional block %d. \n";

// Device and function lookups.
inline constexpr char kBoxType[] = "\nInvalid Box Type %d. \n";
inline constexpr char kGroupSize[] = "\nInvalid Instance Group Size %d. \n";
inline constexpr char kCpuType[] = "\nInvalid Cpu type.\n";
inline constexpr char kDevice[] =
    "\nInvalid Device %d accessed for Box Type %d and Box Instance %d. \n";
inline constexpr char kCha[] = "\nInvalid CHA Box Instance Number %d. \n";
inline constexpr char kChabc[] = "\nInvalid CHABC Box Instance Number %d. \n";
inline constexpr char kPcu[] = "\nInvalid PCU Box Instance Number %d. \n";
inline constexpr char kVcu[] = "\nInvalid VCU Box Instance Number %d. \n";
inline constexpr char kM2mem[] = "\nInvalid M2MEM Box Instance Number %d. \n";
inline constexpr char kKti[] = "\nInvalid KTI Box Instance Number %d. \n";
inline constexpr char kBoxInstance[] = "\nInvalid Box instance.\n";
inline constexpr char kPcieDmi[] = "\nInvalid IIO PCIE DMI Box Instance Number %d. \n";
inline constexpr char kPcie[] = "\nInvalid IIO PCIE Box Instance Number %d. \n";
inline constexpr char kCb[] = "\nInvalid IIO CB Box Instance Number %d. \n";
inline constexpr char kVtd[] = "\nInvalid IIO VTD Box Instance Number %d. \n";
inline constexpr char kDfx[] = "\nInvalid IIO DFX Box Instance Number %d. \n";
inline constexpr char kUbox[] = "\nInvalid Ubox Instance Number %d. \n";
inline constexpr char kFpgaDevice[] = "\nInvalid FPGA Instance number %d. \n";
inline constexpr char kFpgaFunction[] = "\nInvalid FPGA Box Instance Number %d. \n";
inline constexpr char kRange[] =
    "\nInvalid Functional Block %d accessed for CPUType %d CPUIndex %d Box Type %d and Box "
    "Instance %d. \n";

}  // namespace test::stops

namespace test {

// One host block on a board of its own; Stops() gives what the last lookup stopped with.
class LookupBoard : public ::testing::Test {
 protected:
  // Forgets the stops and accesses of earlier lookups.
  void Clear() {
    board.fatal_stops.clear();
    board.trace.clear();
  }
  std::vector<Stop> Stops() const { return StopsFor(board, block.host()); }

  sim::Board board;
  sim::BoardScope scope{board};
  HostBlock block{board};
};

}  // namespace test
