// SPDX-License-Identifier: Apache-2.0
// QEMU's trace of a boot (the log backend's `memory_region_ops_read` and `_write` lines), read
// into accesses, and the windows the comparisons take from it.
#pragma once

#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace ovmf_trace {

// One port or memory-mapped register access as QEMU recorded it.
struct QemuAccess {
  bool write = false;
  uint32_t address = 0;  // port, or physical address
  int width = 0;         // 8, 16 or 32
  uint32_t value = 0;    // cut to the width (QEMU shows unclaimed reads as 64 ones)
  std::string region;    // QEMU's name for what answered: 'pci-conf-idx', 'io', ...
  size_t line = 0;       // in the trace file, from 1
};

struct TraceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every access of the trace file, in order; other events (pci_cfg_*) are skipped.
std::vector<QemuAccess> ReadQemuTrace(const std::string& path);

// One access as QEMU's line would say it, shortened: "read  0xcfe 16 0x1405 'pci-conf-data'".
std::string Describe(const QemuAccess& access);

// The module's entry: from its first save of 0xCF8 (a 32-bit read) to the Super I/O exit key
// (0xAA on 0x2E after two 0x87). The entry reaches only the configuration ports and the Super
// I/O's two ports, so the window is the run of such accesses that ends at the exit key, from
// the first 32-bit read of 0xCF8 in it. Half-open [first, last).
struct Window {
  size_t first = 0;
  size_t last = 0;
};
Window EntryWindow(const std::vector<QemuAccess>& trace);

// What the test PEIM wrote on the debug port 0x402, and the window from its first byte to its
// last: the PEIM's rounds run inside it.
std::string DebugText(const std::vector<QemuAccess>& trace);
Window ReportWindow(const std::vector<QemuAccess>& trace);

}  // namespace ovmf_trace
