// SPDX-License-Identifier: Apache-2.0
// Holds QEMU's trace of a boot of OVMF32 with EarlyIoInit against the simulated board:
//   ovmf_trace_compare board TRACE BOARD.json   the board file of the state the entry began on
//   ovmf_trace_compare entry TRACE SIM.json     the entry's port accesses against
//                                               `earlyio boot --board BOARD.json --trace --json`
//   ovmf_trace_compare rounds TRACE             the test PEIM's accesses to memory-mapped
//                                               configuration space against its rounds run
//                                               on the simulated board
// Exit status 0 when the two sides agree access by access, 1 when they differ, 2 when an input
// cannot be read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/hex_text.h"
#include "qemu_trace.h"
#include "rounds_host.h"

namespace ovmf_trace {
namespace {

using nlohmann::json;

constexpr uint32_t kConfigAddressPort = 0xCF8;
constexpr uint32_t kConfigDataPort = 0xCFC;
constexpr uint32_t kConfigEnable = 0x80000000;
constexpr uint32_t kLpcFunction = 0x00F800;  // 00:1f.0 in 0xCF8's bits 23:8
constexpr uint32_t kSioIndexPort = 0x2E;
constexpr uint32_t kSioDataPort = 0x2F;

// One access on either side, as compared: direction, address, width, value.
struct Seen {
  bool write = false;
  uint32_t address = 0;
  int width = 0;
  uint32_t value = 0;
  std::string note;  // where it comes from, for the report
  bool operator==(const Seen& o) const {
    return write == o.write && address == o.address && width == o.width && value == o.value;
  }
};

std::string Text(const Seen& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%-5s 0x%-8x %2d  0x%0*x", s.write ? "write" : "read", s.address,
                s.width, s.width / 4, s.value);
  return text;
}

Seen FromQemu(const QemuAccess& a) {
  return Seen{a.write, a.address, a.width, a.value, "trace line " + std::to_string(a.line)};
}

// Compares in order; at the first difference prints both sides around it. A count that
// differs fails too, after the common part has been compared.
bool Agree(const char* what, const std::vector<Seen>& qemu, const std::vector<Seen>& sim) {
  size_t common = std::min(qemu.size(), sim.size());
  size_t at = 0;
  while (at < common && qemu[at] == sim[at]) {
    ++at;
  }
  if (at == common && qemu.size() == sim.size()) {
    std::printf("%s: %zu accesses agree (QEMU %s to %s)\n", what, qemu.size(),
                qemu.empty() ? "-" : qemu.front().note.c_str(),
                qemu.empty() ? "-" : qemu.back().note.c_str());
    return true;
  }
  if (at < common) {
    std::printf("%s: access %zu differs\n", what, at + 1);
  } else {
    std::printf("%s: QEMU made %zu accesses, the simulated board %zu\n", what, qemu.size(),
                sim.size());
  }
  std::printf("  #     QEMU                              simulated board\n");
  size_t from = at >= 3 ? at - 3 : 0;
  for (size_t i = from; i < std::max(qemu.size(), sim.size()) && i < at + 4; ++i) {
    std::string left = i < qemu.size() ? Text(qemu[i]) : "(none)";
    std::string right = i < sim.size() ? Text(sim[i]) : "(none)";
    std::printf("%s %-4zu %-33s %-30s %s\n", i == at ? ">" : " ", i + 1, left.c_str(),
                right.c_str(), i < qemu.size() ? qemu[i].note.c_str() : "");
  }
  return false;
}

// Per configuration byte (function << 12 | register), the value the machine first showed
// through the ports before anything wrote it.
class FirstReads {
 public:
  void Read(uint32_t function, uint32_t reg, int width, uint32_t value) {
    for (int i = 0; i < width / 8; ++i) {
      uint32_t key = function << 12 | (reg + i);
      if (!written_.count(key)) {
        bytes_.emplace(key, static_cast<uint8_t>(value >> (8 * i)));
      }
    }
  }
  void Write(uint32_t function, uint32_t reg, int width) {
    for (int i = 0; i < width / 8; ++i) {
      uint32_t key = function << 12 | (reg + i);
      if (!bytes_.count(key)) {
        written_[key] = true;
      }
    }
  }
  const std::map<uint32_t, uint8_t>& Bytes() const { return bytes_; }
  uint32_t Value(uint32_t function, uint32_t reg, int width) const {
    uint32_t value = 0;
    for (int i = 0; i < width / 8; ++i) {
      auto it = bytes_.find(function << 12 | (reg + i));
      value |= static_cast<uint32_t>(it == bytes_.end() ? 0 : it->second) << (8 * i);
    }
    return value;
  }

 private:
  std::map<uint32_t, uint8_t> bytes_;
  std::map<uint32_t, bool> written_;
};

// Follows 0xCF8 through a run of accesses and collects what the data port showed. Memory-mapped
// writes to configuration space count as writes of their bytes.
FirstReads PortReads(const std::vector<QemuAccess>& trace, Window window, uint32_t pcie_base,
                     std::optional<uint32_t>* first_cf8) {
  FirstReads reads;
  uint32_t cf8 = 0;
  for (size_t i = window.first; i < window.last; ++i) {
    const QemuAccess& a = trace[i];
    if (a.address == kConfigAddressPort && a.width == 32) {
      if (!a.write && first_cf8 != nullptr && !*first_cf8) {
        *first_cf8 = a.value;
      }
      cf8 = a.value;
    } else if (a.address >= kConfigDataPort && a.address <= kConfigDataPort + 3 &&
               (cf8 & kConfigEnable) != 0) {
      uint32_t function = (cf8 >> 8) & 0xFFFF;
      uint32_t reg = (cf8 & 0xFC) + (a.address - kConfigDataPort);
      if (a.write) {
        reads.Write(function, reg, a.width);
      } else {
        reads.Read(function, reg, a.width, a.value);
      }
    } else if (a.write && pcie_base != 0 && a.address >= pcie_base &&
               a.address - pcie_base < (256u << 20)) {
      uint32_t offset = a.address - pcie_base;
      reads.Write(offset >> 12, offset & 0xFFF, a.width);
    }
  }
  return reads;
}

using hextext::Hex;

// The board file: 0xCF8 and the LPC bridge's registers as the entry's first reads show them,
// and each Super I/O register the entry read as the data port answered (q35 decodes nothing
// at 0x2E/0x2F: all ones).
int Board(const std::string& trace_path, const std::string& out_path) {
  std::vector<QemuAccess> trace = ReadQemuTrace(trace_path);
  Window window = EntryWindow(trace);
  std::optional<uint32_t> cf8;
  FirstReads reads = PortReads(trace, window, 0, &cf8);
  json board;
  board["cpu"]["cf8"] = Hex(cf8.value_or(0), 8);
  board["lpc"]["io_decode"] = Hex(reads.Value(kLpcFunction >> 8, 0x80, 16), 4);
  board["lpc"]["io_enable"] = Hex(reads.Value(kLpcFunction >> 8, 0x82, 16), 4);
  for (int i = 0; i < 4; ++i) {
    board["lpc"]["gen_range"][i] = Hex(reads.Value(kLpcFunction >> 8, 0x84 + 4 * i, 32), 8);
  }
  board["superio"] = json::object();
  uint32_t index = 0;
  for (size_t i = window.first; i < window.last; ++i) {
    const QemuAccess& a = trace[i];
    if (a.write && a.address == kSioIndexPort) {
      index = a.value;
    } else if (!a.write && a.address == kSioDataPort && index < 0x30 && index != 0x07) {
      board["superio"].emplace(Hex(index, 2), Hex(a.value, 2));
    }
  }
  std::ofstream out(out_path);
  out << board.dump(2) << "\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written: %s\n", out_path.c_str(), std::strerror(errno));
    return 2;
  }
  return 0;
}

int Entry(const std::string& trace_path, const std::string& sim_path) {
  std::vector<QemuAccess> trace = ReadQemuTrace(trace_path);
  Window window = EntryWindow(trace);
  std::ifstream in(sim_path);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read: %s\n", sim_path.c_str(), std::strerror(errno));
    return 2;
  }
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.contains("trace") || !doc["trace"].is_array()) {
    std::fprintf(stderr, "%s: not the JSON of `earlyio boot --trace --json`\n", sim_path.c_str());
    return 2;
  }
  std::vector<Seen> qemu, sim;
  for (size_t i = window.first; i < window.last; ++i) {
    qemu.push_back(FromQemu(trace[i]));
  }
  for (const json& access : doc["trace"]) {
    std::string op = access.value("op", "");
    if (op == "in" || op == "out") {
      sim.push_back(Seen{op == "out", access.at("port").get<uint32_t>(),
                         access.at("width").get<int>(), access.at("value").get<uint32_t>(),
                         "seq " + std::to_string(access.value("seq", 0))});
    }
  }
  return Agree("entry, port accesses", qemu, sim) ? 0 : 1;
}

// A number after "<what>: " on the test PEIM's report.
uint32_t ReportValue(const std::string& report, const std::string& what) {
  size_t at = report.find("ovmf info " + what + ": ");
  if (at == std::string::npos) {
    throw TraceError("the test PEIM's report has no '" + what + "' line");
  }
  return static_cast<uint32_t>(std::stoul(report.substr(at + what.size() + 12), nullptr, 16));
}

int Rounds(const std::string& trace_path) {
  std::vector<QemuAccess> trace = ReadQemuTrace(trace_path);
  Window window = ReportWindow(trace);
  std::string report = DebugText(trace);
  if (report.find("ovmf end: ") == std::string::npos) {
    throw TraceError("the trace ends before the test PEIM's report does (no 'ovmf end:')");
  }
  RoundsMachine machine;
  uint32_t pciexbar = ReportValue(report, "pciexbar");  // enable bit 0, length bits 2:1
  static const uint32_t base_mask[4] = {0xF0000000u, 0xF8000000u, 0xFC000000u, 0};
  machine.pcie_base = pciexbar & base_mask[(pciexbar >> 1) & 3];
  machine.host_block = ReportValue(report, "host block");
  FirstReads reads = PortReads(trace, window, machine.pcie_base, nullptr);
  for (const auto& [key, value] : reads.Bytes()) {
    uint32_t function = key >> 12;
    machine.config.push_back(ConfigByte{static_cast<uint8_t>(function >> 8),
                                        static_cast<uint8_t>(function >> 3 & 0x1F),
                                        static_cast<uint8_t>(function & 7), key & 0xFFF, value});
  }
  RoundsResult result = RunRounds(machine);

  std::vector<Seen> qemu, sim;
  for (size_t i = window.first; i < window.last; ++i) {
    if (trace[i].region == "pcie-mmcfg-mmio") {
      qemu.push_back(FromQemu(trace[i]));
    }
  }
  for (const sim::Access& a : result.window_accesses) {
    sim.push_back(Seen{a.op == sim::Op::Store, a.address, a.width, a.value, ""});
  }
  bool agree = Agree("test PEIM rounds, memory-mapped configuration accesses", qemu, sim);
  if (!agree) {
    std::printf("the rounds' report on the simulated board:\n%s", result.report.c_str());
  }
  return agree ? 0 : 1;
}

}  // namespace
}  // namespace ovmf_trace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "board") {
      return ovmf_trace::Board(args[1], args[2]);
    }
    if (args.size() == 3 && args[0] == "entry") {
      return ovmf_trace::Entry(args[1], args[2]);
    }
    if (args.size() == 2 && args[0] == "rounds") {
      return ovmf_trace::Rounds(args[1]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ovmf_trace_compare: %s\n", e.what());
    return 2;
  }
  std::fprintf(stderr,
               "usage: ovmf_trace_compare board TRACE BOARD.json | entry TRACE SIM.json | "
               "rounds TRACE\n");
  return 2;
}
