// SPDX-License-Identifier: Apache-2.0
// A topology whose socket 1 carries only an FPGA (in the FPGA map, not the CPU socket map):
// stack 0's bus on socket 1 is 0x40, its segment base 0x90000000.
#pragma once

namespace test {

inline constexpr const char* kFpgaOnlyTopology = R"({
    "cpu_type": 0, "instance_group_size": 1,
    "socket_present_map": 1, "fpga_present_map": 2,
    "stack_bus": [[0, 16, 32, 48, 64, 80], [64, 65, 66, 67, 68, 69]],
    "segment_base": [["0x80000000", 0], ["0x90000000", 0]], "pcie_base": "0x80000000"})";

}  // namespace test
