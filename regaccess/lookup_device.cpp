// Device of a CPU box, from its box type and instance. Only CPU type 0 is served.
#include "platform/platform.h"
#include "regaccess/box_lookup.h"
#include "regaccess/host_block.h"
#include "regaccess/instance_group.h"

namespace {

// How an accepted instance gives the device.
enum DeviceKind : uint8_t {
  DEVICE_FIXED,          // the row's device
  DEVICE_PLUS_INSTANCE,  // the row's device + instance
  DEVICE_PER_EIGHT,      // the row's device + instance / 8
  DEVICE_BY_TYPE7,       // kType7Devices, 0 beyond it
  DEVICE_BY_GROUP,       // the row's device + instance / InstanceGroupSize
  DEVICE_BY_BOX12,       // Box12DeviceTable
  DEVICE_BY_PCIE,        // instance 0: 0; 1..20: (instance - 1) mod 4
};

constexpr char kInvalidBoxType[] = "\nInvalid Box Type %d. \n";
constexpr char kInvalidCpuType[] = "\nInvalid Cpu type.\n";
constexpr char kInvalidDevice[] =
    "\nInvalid Device %d accessed for Box Type %d and Box Instance %d. \n";
constexpr char kInvalidCha[] = "\nInvalid CHA Box Instance Number %d. \n";
constexpr char kInvalidChabc[] = "\nInvalid CHABC Box Instance Number %d. \n";
constexpr char kInvalidPcu[] = "\nInvalid PCU Box Instance Number %d. \n";
constexpr char kInvalidVcu[] = "\nInvalid VCU Box Instance Number %d. \n";
constexpr char kInvalidM2mem[] = "\nInvalid M2MEM Box Instance Number %d. \n";
constexpr char kInvalidKti[] = "\nInvalid KTI Box Instance Number %d. \n";
constexpr char kInvalidBoxInstance[] = "\nInvalid Box instance.\n";  // no argument
constexpr char kInvalidPcieDmi[] = "\nInvalid IIO PCIE DMI Box Instance Number %d. \n";
constexpr char kInvalidPcie[] = "\nInvalid IIO PCIE Box Instance Number %d. \n";
constexpr char kInvalidCb[] = "\nInvalid IIO CB Box Instance Number %d. \n";
constexpr char kInvalidVtd[] = "\nInvalid IIO VTD Box Instance Number %d. \n";
constexpr char kInvalidDfx[] = "\nInvalid IIO DFX Box Instance Number %d. \n";
constexpr char kInvalidUbox[] = "\nInvalid Ubox Instance Number %d. \n";
constexpr char kInvalidFpga[] = "\nInvalid FPGA Instance number %d. \n";

struct DeviceRule {
  DeviceKind kind;
  uint8_t device;
  uint8_t last_instance;         // instances above it are refused with `instance_message`
  const char* instance_message;  // takes the instance as its argument, but for box type 10
  bool cpu_type_message;         // another CPU type gives kInvalidCpuType, not the instance one
  bool range_test;               // a device above 31 is reported
};

constexpr uint8_t ALL = 0xFF;

constexpr DeviceRule kDeviceRules[BOX_TYPE_COUNT] = {
    /* CHA0         */ {DEVICE_PER_EIGHT, 8, 27, kInvalidCha, false, false},
    /* CHA1         */ {DEVICE_PER_EIGHT, 14, 27, kInvalidCha, false, false},
    /* CHA2         */ {DEVICE_PER_EIGHT, 20, 27, kInvalidCha, false, false},
    /* CHABC        */ {DEVICE_FIXED, 29, 0, kInvalidChabc, false, false},
    /* PCU          */ {DEVICE_FIXED, 30, 0, kInvalidPcu, false, false},
    /* VCU          */ {DEVICE_FIXED, 31, 0, kInvalidVcu, false, false},
    /* M2MEM        */ {DEVICE_PLUS_INSTANCE, 8, 1, kInvalidM2mem, false, true},
    /* TYPE7        */ {DEVICE_BY_TYPE7, 0, ALL, nullptr, true, false},
    /* TYPE8        */ {DEVICE_BY_GROUP, 22, ALL, nullptr, true, true},
    /* KTI          */ {DEVICE_PLUS_INSTANCE, 14, 2, kInvalidKti, true, true},
    /* TYPE10       */ {DEVICE_FIXED, 18, 1, kInvalidBoxInstance, true, false},
    /* TYPE11       */ {DEVICE_BY_TYPE7, 0, ALL, nullptr, true, false},
    /* TYPE12       */ {DEVICE_BY_BOX12, 0, BOX12_DEVICE_COUNT - 1, kInvalidKti, true, true},
    /* IIO PCIE DMI */ {DEVICE_FIXED, 0, 3, kInvalidPcieDmi, false, false},
    /* IIO PCIE     */ {DEVICE_BY_PCIE, 0, 20, kInvalidPcie, false, true},
    /* IIO PCIE NTB */ {DEVICE_FIXED, 0, ALL, kInvalidPcie, false, false},
    /* IIO CB       */ {DEVICE_FIXED, 4, ALL, kInvalidCb, false, false},
    /* IIO VTD      */ {DEVICE_FIXED, 5, ALL, kInvalidVtd, false, false},
    /* IIO DFX      */ {DEVICE_FIXED, 7, 20, kInvalidDfx, false, false},
    /* UBOX         */ {DEVICE_FIXED, 8, 0, kInvalidUbox, false, false},
    /* FPGA         */ {DEVICE_FIXED, 16, 0, kInvalidFpga, false, false},
};

// Box types 7 and 11, by instance; instances 6..255 are device 0.
constexpr uint8_t kType7Devices[] = {10, 10, 11, 12, 12, 13};
constexpr uint32_t TYPE7_INSTANCES = sizeof(kType7Devices);

constexpr uint32_t CHA_INSTANCES_PER_DEVICE = 8;
constexpr uint32_t PCIE_PORTS_PER_STACK = 4;
constexpr uint32_t LAST_DEVICE = 31;

void RefuseInstance(uint32_t host, const DeviceRule& rule, uint8_t box_instance) {
  if (rule.instance_message == kInvalidBoxInstance) {
    FatalStop(host, kInvalidBoxInstance);
  } else {
    FatalStop(host, rule.instance_message, static_cast<uint32_t>(box_instance));
  }
}

}  // namespace

uint32_t LookupBoxDevice(uint32_t host, uint8_t box_type, uint8_t box_instance,
                         uint8_t functional_block, uint32_t topology) {
  (void)functional_block;  // the device follows from the box type and instance alone
  if (box_type >= BOX_TYPE_COUNT) {
    FatalStop(host, kInvalidBoxType, static_cast<uint32_t>(box_type));
    return 0;
  }
  const DeviceRule& rule = kDeviceRules[box_type];
  if (TopologyCpuType(topology) != 0) {
    if (rule.cpu_type_message) {
      FatalStop(host, kInvalidCpuType);
    } else {
      RefuseInstance(host, rule, box_instance);
    }
    return 0;
  }
  if (box_instance > rule.last_instance) {
    RefuseInstance(host, rule, box_instance);
    return 0;
  }

  uint32_t device = rule.device;
  switch (rule.kind) {
    case DEVICE_FIXED:
      break;
    case DEVICE_PLUS_INSTANCE:
      device += box_instance;
      break;
    case DEVICE_PER_EIGHT:
      device += box_instance / CHA_INSTANCES_PER_DEVICE;
      break;
    case DEVICE_BY_TYPE7:
      device = box_instance < TYPE7_INSTANCES ? kType7Devices[box_instance] : 0;
      break;
    case DEVICE_BY_GROUP: {
      uint32_t group_size;
      if (!ReadInstanceGroupSize(host, topology, &group_size)) {
        return 0;
      }
      device += box_instance / group_size;
      break;
    }
    case DEVICE_BY_BOX12:
      device = Box12DeviceTable[box_instance];
      break;
    case DEVICE_BY_PCIE:
      device = box_instance == 0 ? 0 : (box_instance - 1u) % PCIE_PORTS_PER_STACK;
      break;
  }

  if (rule.range_test && device > LAST_DEVICE) {
    FatalStop(host, kInvalidDevice, device, static_cast<uint32_t>(box_type),
              static_cast<uint32_t>(box_instance));
  }
  return device;
}
