// Bus of a CPU box: the StackBus entry of the socket's stack that carries the box type.
#include "platform/platform.h"
#include "regaccess/box_lookup.h"
#include "regaccess/host_block.h"

namespace {

// Stack of each box type. The codes above stack 5 name the box types whose stack follows from
// the instance or the functional block.
enum : uint8_t {
  STACK_BY_PCIE_INSTANCE = 0x80,  // instance 0: stack 0; 1..20: four instances per stack
  STACK_BY_NTB_INSTANCE,          // as above, without instance 0
  STACK_IS_INSTANCE,              // instances 0..5 name the stack
  STACK_BY_FUNCTIONAL_BLOCK,      // the DFX box: see DfxStack
};

constexpr uint8_t kBoxStack[BOX_TYPE_COUNT] = {
    1,                          // CHA0
    1,                          // CHA1
    1,                          // CHA2
    1,                          // CHABC
    1,                          // PCU
    1,                          // VCU
    2,                          // M2MEM
    2,                          // TYPE7
    2,                          // TYPE8
    3,                          // KTI
    3,                          // TYPE10
    2,                          // TYPE11
    3,                          // TYPE12
    0,                          // IIO PCIE DMI
    STACK_BY_PCIE_INSTANCE,     // IIO PCIE
    STACK_BY_NTB_INSTANCE,      // IIO PCIE NTB
    0,                          // IIO CB
    STACK_IS_INSTANCE,          // IIO VTD
    STACK_BY_FUNCTIONAL_BLOCK,  // IIO DFX
    0,                          // UBOX
    0,                          // FPGA
};

constexpr uint32_t LAST_STACK = TOPOLOGY_STACKS_PER_SOCKET - 1;
constexpr uint32_t PCIE_INSTANCES_PER_STACK = 4;
constexpr uint32_t LAST_PCIE_INSTANCE = PCIE_INSTANCES_PER_STACK * LAST_STACK;  // 20

constexpr char kInvalidSocket[] = "\nInvalid Socket Id %d. \n";
constexpr char kInvalidBoxType[] = "\nInvalid BoxType %d. \n";
constexpr char kInvalidPcieInstance[] = "\nInvalid IIO_PCIE BoxInstance %d. \n";
constexpr char kInvalidNtbInstance[] = "\nInvalid BOX_IIO_PCIE_NTB BoxInstance %d. \n";
constexpr char kInvalidVtdInstance[] = "\nInvalid BOX_IIO_VTD BoxInstance %d. \n";
constexpr char kInvalidDfxBlock[] = "\nInvalid BoxType %d, Functional block %d. \n";

// Only sockets with a complete StackBus row can carry a box; an FPGA box needs the socket in
// the FPGA map, every other box in the CPU socket map.
bool SocketCarries(uint8_t socket_id, uint8_t box_type, uint32_t topology) {
  if (socket_id >= TOPOLOGY_SOCKET_ROWS) {
    return false;
  }
  uint32_t map =
      box_type == BOX_FPGA ? TopologyFpgaPresentMap(topology) : TopologySocketPresentMap(topology);
  return ((map >> socket_id) & 1) != 0;
}

// Instances 1..20 spread four to a stack over stacks 1..5.
uint32_t PcieInstanceStack(uint8_t box_instance) {
  return (box_instance - 1u) / PCIE_INSTANCES_PER_STACK + 1;
}

// The stack for `box_type`, or false when the box has no stack (result 0, after a stop for
// every case but the DFX box's functional blocks 2 and 4 with instances 6..255).
bool ChooseStack(uint32_t host, uint8_t box_type, uint8_t box_instance, uint8_t functional_block,
                 uint32_t* stack) {
  if (box_type >= BOX_TYPE_COUNT) {
    FatalStop(host, kInvalidBoxType, static_cast<uint32_t>(box_type));
    return false;
  }
  uint8_t rule = kBoxStack[box_type];
  if (rule == STACK_BY_FUNCTIONAL_BLOCK) {
    switch (functional_block) {
      case 0:
        rule = STACK_BY_PCIE_INSTANCE;
        break;
      case 1:
      case 3:
      case 5:
        *stack = 0;
        return true;
      case 2:
      case 4:
        *stack = box_instance;
        return box_instance <= LAST_STACK;
      default:
        FatalStop(host, kInvalidDfxBlock, static_cast<uint32_t>(BOX_IIO_DFX),
                  static_cast<uint32_t>(functional_block));
        return false;
    }
  }
  switch (rule) {
    case STACK_BY_PCIE_INSTANCE:
      if (box_instance > LAST_PCIE_INSTANCE) {
        FatalStop(host, kInvalidPcieInstance, static_cast<uint32_t>(box_instance));
        return false;
      }
      *stack = box_instance == 0 ? 0 : PcieInstanceStack(box_instance);
      return true;
    case STACK_BY_NTB_INSTANCE:
      if (box_instance == 0 || box_instance > LAST_PCIE_INSTANCE) {
        FatalStop(host, kInvalidNtbInstance, static_cast<uint32_t>(box_instance));
        return false;
      }
      *stack = PcieInstanceStack(box_instance);
      return true;
    case STACK_IS_INSTANCE:
      if (box_instance > LAST_STACK) {
        FatalStop(host, kInvalidVtdInstance, static_cast<uint32_t>(box_instance));
        return false;
      }
      *stack = box_instance;
      return true;
    default:
      *stack = rule;
      return true;
  }
}

}  // namespace

[[gnu::noinline]] uint32_t LookupBoxBus(uint32_t host, uint8_t socket_id, uint8_t box_type,
                                        uint8_t box_instance, uint8_t functional_block,
                                        uint32_t topology) {
  // A refused socket still goes through the stack choice if the stop comes back, so that its
  // own stops are made too.
  if (!SocketCarries(socket_id, box_type, topology)) {
    FatalStop(host, kInvalidSocket, static_cast<uint32_t>(socket_id));
  }
  uint32_t stack = 0;
  if (!ChooseStack(host, box_type, box_instance, functional_block, &stack)) {
    return 0;
  }
  if (socket_id >= TOPOLOGY_SOCKET_ROWS) {
    return 0;  // no StackBus row to read
  }
  return TopologyStackBus(topology, socket_id, stack);
}
