// SPDX-License-Identifier: Apache-2.0
// Device of a CPU box, from its box type and instance. Only CPU type 0 is served.
#include "platform/platform.h"
#include "regaccess/box_lookup.h"
#include "regaccess/box_messages.h"
#include "regaccess/host_block.h"
#include "regaccess/instance_group.h"

namespace {

// How an accepted instance gives the device.
enum DeviceKind : uint8_t {
  DEVICE_FIXED,          // the row's device
  DEVICE_PLUS_INSTANCE,  // the row's device + instance
  DEVICE_PER_EIGHT,      // the row's device + instance / 8
  DEVICE_BY_GROUP,       // the row's device + instance / InstanceGroupSize
  DEVICE_BY_TYPE7,       // TYPE7_DEVICES, 0 beyond it
  DEVICE_BY_BOX12,       // Box12DeviceTable
  DEVICE_BY_PCIE,        // instance 0: 0; 1..20: (instance - 1) mod 4
};

// The instance messages of the rows, by index; each takes the instance as its argument but
// MESSAGE_BOX_INSTANCE, which takes none.
enum InstanceMessage : uint8_t {
  MESSAGE_CHA,
  MESSAGE_CHABC,
  MESSAGE_PCU,
  MESSAGE_VCU,
  MESSAGE_M2MEM,
  MESSAGE_KTI,
  MESSAGE_BOX_INSTANCE,
  MESSAGE_PCIE_DMI,
  MESSAGE_PCIE,
  MESSAGE_CB,
  MESSAGE_VTD,
  MESSAGE_DFX,
  MESSAGE_UBOX,
  MESSAGE_FPGA,
  MESSAGE_NONE = MESSAGE_CHA,  // rows that take every instance and refuse by CPU type alone
};

constexpr const char* INSTANCE_MESSAGES[] = {
    "\nInvalid CHA Box Instance Number %d. \n",
    "\nInvalid CHABC Box Instance Number %d. \n",
    "\nInvalid PCU Box Instance Number %d. \n",
    "\nInvalid VCU Box Instance Number %d. \n",
    "\nInvalid M2MEM Box Instance Number %d. \n",
    "\nInvalid KTI Box Instance Number %d. \n",
    "\nInvalid Box instance.\n",
    "\nInvalid IIO PCIE DMI Box Instance Number %d. \n",
    "\nInvalid IIO PCIE Box Instance Number %d. \n",
    "\nInvalid IIO CB Box Instance Number %d. \n",
    "\nInvalid IIO VTD Box Instance Number %d. \n",
    INVALID_DFX_INSTANCE_MESSAGE,
    "\nInvalid Ubox Instance Number %d. \n",
    "\nInvalid FPGA Instance number %d. \n",
};

constexpr char INVALID_CPU_TYPE_MESSAGE[] = "\nInvalid Cpu type.\n";
constexpr char INVALID_DEVICE_MESSAGE[] =
    "\nInvalid Device %d accessed for Box Type %d and Box Instance %d. \n";

struct DeviceRule {
  uint8_t Kind : 3;            // DeviceKind
  uint8_t CpuTypeMessage : 1;  // another CPU type stops with INVALID_CPU_TYPE_MESSAGE instead
  uint8_t Message : 4;         // InstanceMessage for instances above LastInstance
  uint8_t Device;
  uint8_t LastInstance;
};

constexpr uint8_t ALL = 0xFF;

constexpr DeviceRule DEVICE_RULES[BOX_TYPE_COUNT] = {
    /* CHA0         */ {DEVICE_PER_EIGHT, 0, MESSAGE_CHA, 8, 27},
    /* CHA1         */ {DEVICE_PER_EIGHT, 0, MESSAGE_CHA, 14, 27},
    /* CHA2         */ {DEVICE_PER_EIGHT, 0, MESSAGE_CHA, 20, 27},
    /* CHABC        */ {DEVICE_FIXED, 0, MESSAGE_CHABC, 29, 0},
    /* PCU          */ {DEVICE_FIXED, 0, MESSAGE_PCU, 30, 0},
    /* VCU          */ {DEVICE_FIXED, 0, MESSAGE_VCU, 31, 0},
    /* M2MEM        */ {DEVICE_PLUS_INSTANCE, 0, MESSAGE_M2MEM, 8, 1},
    /* TYPE7        */ {DEVICE_BY_TYPE7, 1, MESSAGE_NONE, 0, ALL},
    /* TYPE8        */ {DEVICE_BY_GROUP, 1, MESSAGE_NONE, 22, ALL},
    /* KTI          */ {DEVICE_PLUS_INSTANCE, 1, MESSAGE_KTI, 14, 2},
    /* TYPE10       */ {DEVICE_FIXED, 1, MESSAGE_BOX_INSTANCE, 18, 1},
    /* TYPE11       */ {DEVICE_BY_TYPE7, 1, MESSAGE_NONE, 0, ALL},
    /* TYPE12       */ {DEVICE_BY_BOX12, 1, MESSAGE_KTI, 0, BOX12_DEVICE_COUNT - 1},
    /* IIO PCIE DMI */ {DEVICE_FIXED, 0, MESSAGE_PCIE_DMI, 0, 3},
    /* IIO PCIE     */ {DEVICE_BY_PCIE, 0, MESSAGE_PCIE, 0, 20},
    /* IIO PCIE NTB */ {DEVICE_FIXED, 0, MESSAGE_PCIE, 0, ALL},
    /* IIO CB       */ {DEVICE_FIXED, 0, MESSAGE_CB, 4, ALL},
    /* IIO VTD      */ {DEVICE_FIXED, 0, MESSAGE_VTD, 5, ALL},
    /* IIO DFX      */ {DEVICE_FIXED, 0, MESSAGE_DFX, 7, 20},
    /* UBOX         */ {DEVICE_FIXED, 0, MESSAGE_UBOX, 8, 0},
    /* FPGA         */ {DEVICE_FIXED, 0, MESSAGE_FPGA, 16, 0},
};

// Box types 7 and 11, by instance; instances 6..255 are device 0.
constexpr uint8_t TYPE7_DEVICES[] = {10, 10, 11, 12, 12, 13};
constexpr uint32_t TYPE7_INSTANCES = sizeof(TYPE7_DEVICES);

constexpr uint32_t CHA_INSTANCES_PER_DEVICE = 8;
constexpr uint32_t PCIE_PORTS_PER_STACK = 4;
constexpr uint32_t LAST_DEVICE = 31;

}  // namespace

// Out of line: inlined into CSR translation the three lookups take 69 bytes more (README,
// Budgets).
[[gnu::noinline]] uint32_t LookupBoxDevice(uint32_t host, uint8_t box_type, uint8_t box_instance,
                                           uint8_t functional_block, uint32_t topology) {
  (void)functional_block;  // the device follows from the box type and instance alone
  if (box_type >= BOX_TYPE_COUNT) {
    FatalStop(host, DEVICE_FUNCTION_BOX_TYPE_MESSAGE, static_cast<uint32_t>(box_type));
    return 0;
  }
  const DeviceRule& rule = DEVICE_RULES[box_type];
  bool other_cpu_type = TopologyCpuType(topology) != 0;
  if (other_cpu_type || box_instance > rule.LastInstance) {
    if (other_cpu_type && rule.CpuTypeMessage) {
      FatalStop(host, INVALID_CPU_TYPE_MESSAGE);
    } else if (rule.Message == MESSAGE_BOX_INSTANCE) {
      FatalStop(host, INSTANCE_MESSAGES[MESSAGE_BOX_INSTANCE]);
    } else {
      FatalStop(host, INSTANCE_MESSAGES[rule.Message], static_cast<uint32_t>(box_instance));
    }
    return 0;
  }

  uint32_t device = rule.Device;
  switch (rule.Kind) {
    case DEVICE_PLUS_INSTANCE:
      device += box_instance;
      break;
    case DEVICE_PER_EIGHT:
      device += box_instance / CHA_INSTANCES_PER_DEVICE;
      break;
    case DEVICE_BY_GROUP: {
      uint32_t group_size;
      if (!ReadInstanceGroupSize(host, topology, &group_size)) {
        return 0;
      }
      device += box_instance / group_size;
      // Only here can the device pass 31.
      if (device > LAST_DEVICE) {
        FatalStop(host, INVALID_DEVICE_MESSAGE, device, static_cast<uint32_t>(box_type),
                  static_cast<uint32_t>(box_instance));
      }
      break;
    }
    case DEVICE_BY_TYPE7:
      device = box_instance < TYPE7_INSTANCES ? TYPE7_DEVICES[box_instance] : 0;
      break;
    case DEVICE_BY_BOX12:
      device = Box12DeviceTable[box_instance];
      break;
    case DEVICE_BY_PCIE:
      device = box_instance == 0 ? 0 : (box_instance - 1u) % PCIE_PORTS_PER_STACK;
      break;
    default:  // DEVICE_FIXED
      break;
  }
  return device;
}
