// SPDX-License-Identifier: Apache-2.0
#include "tools/simulation/topology.h"

namespace earlyio {

Topology DefaultTopology() {
  // Socket 0's stacks start at bus 0 and socket 1's at 128, each 16 buses apart. Present map 0x3
  // marks sockets 0 and 1, and segment_table stays empty.
  Topology t;
  t.cpu_type = 0;
  t.instance_group_size = 3;
  t.socket_present_map = 0x3;
  t.fpga_present_map = 0x0;
  t.stack_bus[0] = {0, 16, 32, 48, 64, 80};
  t.stack_bus[1] = {128, 144, 160, 176, 192, 208};
  t.segment_base[0] = {0x80000000, 0};
  t.segment_base[1] = {0x90000000, 0};
  t.cache_enable = true;
  t.pcie_base = 0x80000000;
  return t;
}

}  // namespace earlyio
