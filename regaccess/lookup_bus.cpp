// SPDX-License-Identifier: Apache-2.0
// Bus of a CPU box: the StackBus entry of the socket's stack that carries the box type.
#include "platform/platform.h"
#include "regaccess/box_lookup.h"
#include "regaccess/host_block.h"

namespace {

// Stack of each box type. The codes above stack 5 name the box types whose stack follows from
// the instance (an InstanceRule) or the functional block.
enum : uint8_t {
  STACK_BY_PCIE_INSTANCE = 0x80,  // INSTANCE_RULES[0]
  STACK_BY_NTB_INSTANCE,          // INSTANCE_RULES[1]
  STACK_IS_INSTANCE,              // INSTANCE_RULES[2]
  STACK_IS_DFX_INSTANCE,          // INSTANCE_RULES[3]
  STACK_BY_FUNCTIONAL_BLOCK,      // the DFX box: DFX_STACK
};

constexpr uint8_t BOX_STACK[BOX_TYPE_COUNT] = {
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

// The DFX box's stack by functional block 0..5; other blocks are refused.
constexpr uint8_t DFX_STACK[] = {
    STACK_BY_PCIE_INSTANCE, 0, STACK_IS_DFX_INSTANCE, 0, STACK_IS_DFX_INSTANCE, 0,
};
constexpr uint32_t DFX_BLOCKS = sizeof(DFX_STACK);

// Instances First..Last spread over the stacks, PerStack to a stack, from the stack that
// instance 1 is on: stack = (instance + PerStack - 1) / PerStack. Another instance is
// refused with Message (none: refused silently).
struct InstanceRule {
  uint8_t First;
  uint8_t Last;
  uint8_t PerStack;
  const char* Message;
};

constexpr uint32_t LAST_STACK = TOPOLOGY_STACKS_PER_SOCKET - 1;
constexpr uint32_t PCIE_INSTANCES_PER_STACK = 4;
constexpr uint8_t LAST_PCIE_INSTANCE = PCIE_INSTANCES_PER_STACK * LAST_STACK;  // 20

constexpr InstanceRule INSTANCE_RULES[] = {
    // Instance 0 is stack 0, instances 1..20 four to a stack over stacks 1..5.
    {0, LAST_PCIE_INSTANCE, PCIE_INSTANCES_PER_STACK, "\nInvalid IIO_PCIE BoxInstance %d. \n"},
    {1, LAST_PCIE_INSTANCE, PCIE_INSTANCES_PER_STACK,
     "\nInvalid BOX_IIO_PCIE_NTB BoxInstance %d. \n"},
    {0, LAST_STACK, 1, "\nInvalid BOX_IIO_VTD BoxInstance %d. \n"},
    {0, LAST_STACK, 1, nullptr},
};

constexpr char INVALID_SOCKET_MESSAGE[] = "\nInvalid Socket Id %d. \n";
constexpr char BUS_BOX_TYPE_MESSAGE[] = "\nInvalid BoxType %d. \n";
constexpr char INVALID_DFX_BLOCK_MESSAGE[] = "\nInvalid BoxType %d, Functional block %d. \n";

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

// The bus of the stack that carries the box, once the socket has been checked. A box type,
// DFX functional block or instance that no stack carries stops (some instances silently) and
// gives 0, as does a socket with no StackBus row.
inline uint32_t StackBusOfBox(uint32_t host, uint8_t socket_id, uint8_t box_type,
                              uint8_t box_instance, uint8_t functional_block, uint32_t topology) {
  if (box_type >= BOX_TYPE_COUNT) {
    FatalStop(host, BUS_BOX_TYPE_MESSAGE, static_cast<uint32_t>(box_type));
    return 0;
  }
  uint32_t stack = BOX_STACK[box_type];
  if (stack == STACK_BY_FUNCTIONAL_BLOCK) {
    if (functional_block >= DFX_BLOCKS) {
      FatalStop(host, INVALID_DFX_BLOCK_MESSAGE, static_cast<uint32_t>(BOX_IIO_DFX),
                static_cast<uint32_t>(functional_block));
      return 0;
    }
    stack = DFX_STACK[functional_block];
  }
  if (stack > LAST_STACK) {
    const InstanceRule& rule = INSTANCE_RULES[stack - STACK_BY_PCIE_INSTANCE];
    if (box_instance < rule.First || box_instance > rule.Last) {
      if (rule.Message != nullptr) {
        FatalStop(host, rule.Message, static_cast<uint32_t>(box_instance));
      }
      return 0;
    }
    stack = (box_instance + rule.PerStack - 1u) / rule.PerStack;
  }
  if (socket_id >= TOPOLOGY_SOCKET_ROWS) {
    return 0;  // no StackBus row to read
  }
  return TopologyStackBus(topology, socket_id, stack);
}

// A refused socket still goes through the stack choice if the stop comes back, so that its own
// stops are made too. Out of line, so that an accepted socket's path needs no stack frame.
[[gnu::noinline]] uint32_t RefuseSocket(uint32_t host, uint8_t socket_id, uint8_t box_type,
                                        uint8_t box_instance, uint8_t functional_block,
                                        uint32_t topology) {
  FatalStop(host, INVALID_SOCKET_MESSAGE, static_cast<uint32_t>(socket_id));
  return StackBusOfBox(host, socket_id, box_type, box_instance, functional_block, topology);
}

}  // namespace

// Out of line: inlined into CSR translation the three lookups take 69 bytes more (README,
// Budgets).
[[gnu::noinline]] uint32_t LookupBoxBus(uint32_t host, uint8_t socket_id, uint8_t box_type,
                                        uint8_t box_instance, uint8_t functional_block,
                                        uint32_t topology) {
  if (!SocketCarries(socket_id, box_type, topology)) {
    return RefuseSocket(host, socket_id, box_type, box_instance, functional_block, topology);
  }
  return StackBusOfBox(host, socket_id, box_type, box_instance, functional_block, topology);
}
