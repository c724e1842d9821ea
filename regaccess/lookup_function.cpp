// SPDX-License-Identifier: Apache-2.0
// Function of a CPU box within its device: mostly an entry of BoxFunctionTable, which some box
// types shift or select by their instance.
#include "platform/platform.h"
#include "regaccess/box_lookup.h"
#include "regaccess/box_messages.h"
#include "regaccess/host_block.h"
#include "regaccess/instance_group.h"

namespace {

constexpr char INVALID_FPGA_MESSAGE[] = "\nInvalid FPGA Box Instance Number %d. \n";
constexpr char INVALID_FUNCTION_MESSAGE[] =
    "\nInvalid Functional Block %d accessed for CPUType %d CPUIndex %d Box Type %d and Box "
    "Instance %d. \n";

constexpr uint32_t NO_FUNCTION = 0xFF;
constexpr uint32_t LAST_FUNCTION = 7;
constexpr uint32_t CPU_INDEX = 0;
constexpr uint32_t LAST_CHA_INSTANCE = 27;
constexpr uint32_t CHA_FUNCTIONS = 8;
constexpr uint32_t LAST_DFX_INSTANCE = 20;
constexpr uint32_t DFX_PORTS_PER_STACK = 4;
// The second half of a device's functions, for the instances that use it.
constexpr uint32_t UPPER_FUNCTIONS = 4;

// Entry of the CPU type's plane. Only CPU type 0 has a plane, and a row has eight columns:
// anything else is a missing function.
uint32_t Entry(uint8_t cpu_type, uint8_t row, uint32_t column) {
  if (cpu_type != 0 || column >= BOX_FUNCTION_COLUMNS) {
    return NO_FUNCTION;
  }
  return BoxFunctionTable[row][column];
}

}  // namespace

// Out of line: inlined into CSR translation the three lookups take 69 bytes more (README,
// Budgets).
[[gnu::noinline]] uint32_t LookupBoxFunction(uint32_t host, uint8_t box_type, uint8_t box_instance,
                                             uint8_t functional_block, uint32_t topology) {
  // The caching agents first, on a path that makes no call: the function is the instance's
  // place among eight. Other CPU types and instances were refused by the device lookup already.
  if (box_type <= BOX_CHA2) {
    if (TopologyCpuType(topology) != 0 || box_instance > LAST_CHA_INSTANCE) {
      return 0;
    }
    return box_instance % CHA_FUNCTIONS;
  }
  if (box_type >= BOX_TYPE_COUNT) {
    FatalStop(host, DEVICE_FUNCTION_BOX_TYPE_MESSAGE, static_cast<uint32_t>(box_type));
    return 0;
  }
  uint8_t cpu_type = TopologyCpuType(topology);
  // Most rows are read by functional block as they stand; the instance rules pick another
  // column or add to the entry.
  uint32_t column = functional_block;
  uint32_t addend = 0;
  switch (box_type) {
    case BOX_TYPE7:
      if (functional_block > 1) {
        return 4;
      }
      [[fallthrough]];
    case BOX_TYPE8:
    case BOX_TYPE11: {
      // The instance's place in its group is the column; the functional block is added, but
      // box type 8 adds 3 for block 2.
      uint32_t group_size;
      if (!ReadInstanceGroupSize(host, topology, &group_size)) {
        return 0;
      }
      column = box_instance % group_size;
      addend = box_type == BOX_TYPE8 && functional_block == 2 ? 3 : functional_block;
      break;
    }
    case BOX_KTI:
      addend = box_instance >= 9 ? UPPER_FUNCTIONS : 0;
      break;
    case BOX_TYPE10:
      addend = box_instance == 1 ? UPPER_FUNCTIONS : 0;
      break;
    case BOX_TYPE12:
      addend = box_instance == 2 || box_instance == 4 ? UPPER_FUNCTIONS : 0;
      break;
    case BOX_IIO_DFX: {
      // The table entry for functional blocks 1 to 5; for block 0 the instance picks the port.
      uint32_t entry = Entry(cpu_type, BOX_IIO_DFX, functional_block);
      if (box_instance > LAST_DFX_INSTANCE || entry == NO_FUNCTION) {
        FatalStop(host, INVALID_DFX_INSTANCE_MESSAGE, static_cast<uint32_t>(box_instance));
        return 0;
      }
      if (functional_block != 0) {
        return entry;
      }
      return box_instance == 0 ? 0 : (box_instance - 1u) % DFX_PORTS_PER_STACK;
    }
    case BOX_FPGA:
      if (box_instance != 0) {
        FatalStop(host, INVALID_FPGA_MESSAGE, static_cast<uint32_t>(box_instance));
      }
      return 0;
    default:
      break;
  }

  // Sums are not wrapped to 8 bits: a missing function plus an addend stays above 7.
  uint32_t function = Entry(cpu_type, box_type, column) + addend;
  if (function > LAST_FUNCTION) {
    FatalStop(host, INVALID_FUNCTION_MESSAGE, static_cast<uint32_t>(functional_block),
              static_cast<uint32_t>(cpu_type), CPU_INDEX, static_cast<uint32_t>(box_type),
              static_cast<uint32_t>(box_instance));
  }
  return function;
}
