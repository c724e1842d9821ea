// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/exit_status.h"
#include "tools/commands/boot_command.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/board.h"
#include "startup/board_tables.h"
#include "startup/entry.h"
#include "startup/lpc_registers.h"
#include "startup/sio_registers.h"
#include "tools/input/board_file.h"
#include "tools/report/hex_text.h"
#include "tools/input/input_error.h"
#include "tools/report/message.h"
#include "tools/report/lpc_decode_text.h"
#include "tools/report/superio_report.h"
#include "tools/report/trace_meaning.h"

namespace earlyio {

namespace {

using nlohmann::ordered_json;

// Registers of the keyboard controller's logical device that the script programs.
constexpr uint8_t kKbcRegisters[] = {SIO_ACTIVATE,      SIO_IO_BASE0_HIGH,     SIO_IO_BASE0_LOW,
                                     SIO_IO_BASE1_HIGH, SIO_IO_BASE1_LOW,      SIO_INTERRUPT0,
                                     SIO_INTERRUPT1,    SIO_DEVICE_REGISTER_F0};
constexpr uint8_t kScriptGlobals[] = {SIO_CHIP_REGISTER_24, SIO_CHIP_REGISTER_2A};

struct BridgeState {
  uint16_t io_decode;
  uint16_t io_enable;
  uint32_t gen_range[4];
};

// One report row per bridge register the module writes, in report order: the register as the
// module's table describes it, its JSON name (the four general ranges share "gen_range"), and
// where its value, its mirror and its field lines come from.
struct BridgeRow {
  CfgAddress address;
  const char* key;
  bool listed;  // one of a list under its JSON name
  uint32_t (*value)(const BridgeState& s);
  const sim::MirrorRegister& (*mirror)(const sim::Board& board);
  std::vector<std::string> (*fields)(const BridgeState& s);
};

template <int N>
constexpr BridgeRow GenRangeRow() {
  return {LPC_GEN_RANGE + N * LPC_GEN_RANGE_STRIDE,
          "gen_range",
          true,
          [](const BridgeState& s) { return s.gen_range[N]; },
          [](const sim::Board& b) -> const sim::MirrorRegister& { return b.gen_range_mirror[N]; },
          [](const BridgeState& s) { return GenRangeLines(s.gen_range[N]); }};
}

constexpr BridgeRow kBridgeRows[] = {
    {LPC_IO_DECODE, "io_decode", false,
     [](const BridgeState& s) -> uint32_t { return s.io_decode; },
     [](const sim::Board& b) -> const sim::MirrorRegister& { return b.io_decode_mirror; },
     [](const BridgeState& s) { return IoDecodeLines(s.io_decode); }},
    {LPC_IO_ENABLE, "io_enable", false,
     [](const BridgeState& s) -> uint32_t { return s.io_enable; },
     [](const sim::Board& b) -> const sim::MirrorRegister& { return b.io_enable_mirror; },
     [](const BridgeState& s) { return IoEnableLines(s.io_enable, s.io_decode); }},
    GenRangeRow<0>(),
    GenRangeRow<1>(),
    GenRangeRow<2>(),
    GenRangeRow<3>(),
};

// Every register the module writes has exactly one row, whatever the order of its table.
// (Addresses are compared, not pointers: g++ with the sanitizers cannot fold a comparison of a
// table element's address with nullptr.)
constexpr bool RowsCoverBridge() {
  if (std::size(kBridgeRows) != std::size(LPC_BRIDGE_REGISTERS)) {
    return false;
  }
  for (const LpcBridgeRegister& reg : LPC_BRIDGE_REGISTERS) {
    int rows = 0;
    for (const BridgeRow& row : kBridgeRows) {
      rows += row.address == reg.Address ? 1 : 0;
    }
    if (rows != 1) {
      return false;
    }
  }
  return true;
}
static_assert(RowsCoverBridge());

BridgeState ReadBridge(sim::Board& board) {
  BridgeState s{board.LpcIoDecode(), board.LpcIoEnable(), {}};
  for (int i = 0; i < 4; ++i) {
    s.gen_range[i] = board.LpcGenRange(i);
  }
  return s;
}

std::string RegisterKey(uint8_t reg) {
  return Hex(reg, 2);
}

ordered_json MirrorJson(const sim::MirrorRegister& mirror) {
  return mirror.value ? ordered_json(*mirror.value) : ordered_json(nullptr);
}

ordered_json TraceJson(const std::vector<sim::Access>& trace) {
  ordered_json list = ordered_json::array();
  TraceMeaning meaning;
  uint32_t sequence = 0;
  for (const sim::Access& a : trace) {
    ordered_json item;
    item["op"] = sim::OpName(a.op);
    if (a.op == sim::Op::In || a.op == sim::Op::Out) {
      item["port"] = a.address;
    } else if (a.op == sim::Op::Load || a.op == sim::Op::Store) {
      item["address"] = a.address;
      item["address_hex"] = Hex(a.address, 8);
    }
    if (a.width != 0) {
      item["width"] = a.width;
      item["value"] = a.value;
    }
    item["seq"] = ++sequence;
    item["meaning"] = meaning.Explain(a);
    list.push_back(item);
  }
  return list;
}

// A window of the board table that no bridge register decodes after the entry, and why. The
// entry goes on past a window it cannot open, as it should; the report says so.
struct MissingWindow {
  PortSpan ports;
  std::string reason;
};

bool Decodes(const BridgeState& s, uint32_t port) {
  auto within = [port](const std::vector<PortSpan>& spans) {
    for (const PortSpan& span : spans) {
      if (port >= span.first && port <= span.last) {
        return true;
      }
    }
    return false;
  };
  for (const EnableBitText& window : DecodeIoEnable(s.io_enable, s.io_decode)) {
    if (within(window.ports)) {
      return true;
    }
  }
  for (uint32_t value : s.gen_range) {
    GenRangeText range = DecodeGenRange(value);
    if (range.enabled && within(range.ports)) {
      return true;
    }
  }
  return false;
}

// A request the bridge serves with a generic range: a kind of "other" device at a base that
// no fixed window of LPC_IO_DECODE/LPC_IO_ENABLE has.
bool IsGenericRequest(const LpcDecodeRequest& request) {
  if (request.DeviceKind != LPC_DEVICE_OTHER) {
    return false;
  }
  for (uint16_t base : LPC_WINDOW_BASES) {
    if (base == request.Base) {
      return false;
    }
  }
  return true;
}

std::vector<MissingWindow> WindowsNotOpened(const BridgeState& before, const BridgeState& after) {
  std::vector<MissingWindow> missing;
  for (const LpcDecodeRequest& request : LpcDecodeRequestTable) {
    const bool generic = IsGenericRequest(request);
    PortSpan ports{request.Base, generic ? request.Base + LPC_GEN_RANGE_LENGTH - 1u : request.Base};
    bool open = true;
    for (uint32_t port = ports.first; port <= ports.last; ++port) {
      open = open && Decodes(after, port);
    }
    if (open) {
      continue;
    }
    std::string reason = "no bridge register decodes it after the entry";
    std::vector<PortSpan> taken;
    for (uint32_t value : before.gen_range) {
      GenRangeText range = DecodeGenRange(value);
      if (range.enabled && !range.ports.empty()) {
        taken.push_back(range.ports.front());
      }
    }
    if (generic && taken.size() == std::size(before.gen_range)) {
      reason = "all four generic ranges (LPC_GEN_RANGE0-3) were already enabled, for ports " +
               PortSpansText(taken, 4);
    }
    missing.push_back({ports, reason});
  }
  return missing;
}

// Ports a register decoded before the entry that nothing decodes after it: a window the entry
// narrowed or closed, one span per run of such ports, named by the register that held them.
std::vector<MissingWindow> WindowsNarrowed(const BridgeState& before, const BridgeState& after) {
  std::vector<std::pair<std::string, std::vector<PortSpan>>> held;
  for (const EnableBitText& window : DecodeIoEnable(before.io_enable, before.io_decode)) {
    held.push_back({"LPC_IO_ENABLE " + window.name, window.ports});
  }
  for (size_t i = 0; i < std::size(before.gen_range); ++i) {
    GenRangeText range = DecodeGenRange(before.gen_range[i]);
    if (range.enabled) {
      held.push_back({"LPC_GEN_RANGE" + std::to_string(i), range.ports});
    }
  }
  std::vector<MissingWindow> narrowed;
  for (const auto& [name, spans] : held) {
    for (const PortSpan& span : spans) {
      for (uint32_t port = span.first; port <= span.last; ++port) {
        if (Decodes(after, port)) {
          continue;
        }
        if (!narrowed.empty() && narrowed.back().ports.last + 1 == port &&
            narrowed.back().reason.find(name + " ") != std::string::npos) {
          narrowed.back().ports.last = port;
        } else {
          narrowed.push_back(
              {{port, port}, "decoded by " + name + " before the entry, by nothing after it"});
        }
      }
    }
  }
  return narrowed;
}

struct BootRun {
  BridgeState before;
  BridgeState after;
  sim::SuperIo superio_before;
  uint32_t cf8_before;
  bool interrupts_before;
  uint32_t status;
};

ordered_json LpcJson(const BridgeState& s) {
  ordered_json lpc;
  lpc["io_decode"] = s.io_decode;
  lpc["io_enable"] = s.io_enable;
  lpc["gen_range"] = ordered_json::array();
  for (uint32_t value : s.gen_range) {
    lpc["gen_range"].push_back(value);
  }
  return lpc;
}

ordered_json SuperIoJson(const sim::SuperIo& sio) {
  ordered_json superio;
  superio["config_mode"] = sio.config_mode;
  for (uint8_t reg : kScriptGlobals) {
    superio["global"][RegisterKey(reg)] = sio.global[reg];
  }
  for (uint8_t reg : kKbcRegisters) {
    superio["ldn"][std::to_string(SIO_DEVICE_KBC)][RegisterKey(reg)] =
        sio.LdnRegister(SIO_DEVICE_KBC, reg);
  }
  return superio;
}

ordered_json SpansJson(const std::vector<PortSpan>& spans) {
  ordered_json list = ordered_json::array();
  for (const PortSpan& span : spans) {
    list.push_back({span.first, span.last});
  }
  return list;
}

// The after values' fields, as the readable report decodes them.
ordered_json FieldsJson(const BridgeState& s) {
  ordered_json fields;
  fields["io_decode"] = ordered_json::array();
  for (const DecodeFieldText& f : DecodeIoDecode(s.io_decode)) {
    fields["io_decode"].push_back(
        {{"name", f.name}, {"code", f.code}, {"ports", SpansJson(f.ports)}});
  }
  fields["io_enable"] = ordered_json::array();
  for (const EnableBitText& b : DecodeIoEnable(s.io_enable, s.io_decode)) {
    fields["io_enable"].push_back(
        {{"name", b.name}, {"bit", b.bit}, {"ports", SpansJson(b.ports)}});
  }
  fields["gen_range"] = ordered_json::array();
  for (uint32_t value : s.gen_range) {
    GenRangeText g = DecodeGenRange(value);
    fields["gen_range"].push_back(
        {{"enabled", g.enabled},
         {"base", g.base},
         {"mask", g.mask},
         {"ports", g.enabled ? SpansJson(g.ports) : ordered_json::array()},
         {"warnings", g.warnings}});
  }
  return fields;
}

void PrintJson(const BootRun& run, sim::Board& board, bool with_trace, std::ostream& out) {
  ordered_json doc;
  doc["status"] = run.status;
  doc["not_opened"] = ordered_json::array();
  for (const MissingWindow& w : WindowsNotOpened(run.before, run.after)) {
    doc["not_opened"].push_back({{"ports", SpansJson({w.ports})}, {"reason", w.reason}});
  }
  doc["narrowed"] = ordered_json::array();
  for (const MissingWindow& w : WindowsNarrowed(run.before, run.after)) {
    doc["narrowed"].push_back({{"ports", SpansJson({w.ports})}, {"reason", w.reason}});
  }
  ordered_json mirrors, mirror_stores;
  mirror_stores["gen_range"] = ordered_json::array();
  for (const BridgeRow& row : kBridgeRows) {
    const LpcBridgeRegister& info = *BridgeRegisterAt(row.address);
    const sim::MirrorRegister& mirror = row.mirror(board);
    ordered_json detail = {{"address", info.Mirror},
                           {"address_hex", Hex(info.Mirror, 8)},
                           {"width", info.Width},
                           {"stores", mirror.stores}};
    if (row.listed) {
      mirrors[row.key].push_back(MirrorJson(mirror));
      mirror_stores[row.key].push_back(detail);
    } else {
      mirrors[row.key] = MirrorJson(mirror);
      mirror_stores[row.key] = detail;
    }
  }
  doc["lpc"] = LpcJson(run.after);
  doc["mirrors"] = mirrors;
  doc["superio"] = SuperIoJson(board.superio);
  doc["cpu"]["interrupts_enabled"] = board.interrupts_enabled;
  doc["cpu"]["cf8"] = board.cf8;
  if (with_trace) {
    doc["trace"] = TraceJson(board.trace);
  }
  doc["lpc_before"] = LpcJson(run.before);
  doc["lpc_fields"] = FieldsJson(run.after);
  doc["mirror_stores"] = mirror_stores;
  doc["superio_before"] = SuperIoJson(run.superio_before);
  ordered_json changes = ordered_json::array();
  for (const SioRegisterChange& c : SioChanges(board.trace, run.superio_before, board.superio)) {
    ordered_json item = {{"register", c.name}, {"index", c.index}};
    if (c.device_register) {
      item["device"] = c.device;
    }
    item["before"] = c.before;
    item["after"] = c.after;
    item["meaning"] = c.meaning;
    changes.push_back(item);
  }
  doc["superio_changes"] = changes;
  out << doc.dump(2) << "\n";
}

std::string MirrorText(const sim::MirrorRegister& mirror, int digits, uint32_t address) {
  if (!mirror.value) {
    return "never stored (" + Hex(address, 8) + ")";
  }
  return Hex(*mirror.value, digits) + " (" + std::to_string(mirror.width) + "-bit, " +
         std::to_string(mirror.stores) + (mirror.stores == 1 ? " store)" : " stores)") + " at " +
         Hex(address, 8);
}

void PrintText(const BootRun& run, sim::Board& board, bool with_trace, std::ostream& out) {
  const sim::SuperIo& sio = board.superio;
  auto ldn = [&](uint8_t reg) { return sio.LdnRegister(SIO_DEVICE_KBC, reg); };
  char line[160];
  out << "EarlyIoInitEntry returned " << Hex(run.status, 8) << (run.status == 0 ? " (success)" : "")
      << "\n";
  for (const MissingWindow& w : WindowsNotOpened(run.before, run.after)) {
    out << "  not opened: ports " << PortSpansText({w.ports}, 4) << ": " << w.reason << "\n";
  }
  for (const MissingWindow& w : WindowsNarrowed(run.before, run.after)) {
    out << "  narrowed: ports " << PortSpansText({w.ports}, 4) << ": " << w.reason << "\n";
  }
  out << "\n";

  out << "LPC bridge 00:1f.0         before      after       mirror\n";
  for (const BridgeRow& row : kBridgeRows) {
    const LpcBridgeRegister& info = *BridgeRegisterAt(row.address);
    int digits = info.Width / 4;
    std::snprintf(line, sizeof line, "  %-16s 0x%02x    %-11s %-11s %s\n", info.Name,
                  info.Address & 0xFFF, Hex(row.value(run.before), digits).c_str(),
                  Hex(row.value(run.after), digits).c_str(),
                  MirrorText(row.mirror(board), digits, info.Mirror).c_str());
    out << line;
    for (const std::string& field : row.fields(run.after)) {
      out << "      " << field << "\n";
    }
  }

  out << "\nSuper I/O registers written (index/data ports 0x2e/0x2f)\n";
  for (const std::string& text : SioChangeLines(SioChanges(board.trace, run.superio_before, sio))) {
    out << "  " << text << "\n";
  }
  out << "\nSuper I/O logical device " << int(SIO_DEVICE_KBC) << " (keyboard controller)\n";
  out << "  I/O bases " << Hex(ldn(SIO_IO_BASE0_HIGH) << 8 | ldn(SIO_IO_BASE0_LOW), 4) << " and "
      << Hex(ldn(SIO_IO_BASE1_HIGH) << 8 | ldn(SIO_IO_BASE1_LOW), 4) << ", interrupts "
      << int(ldn(SIO_INTERRUPT0)) << " and " << int(ldn(SIO_INTERRUPT1)) << ", "
      << (ldn(SIO_ACTIVATE) & SIO_ACTIVATE_ON ? "active" : "inactive")
      << ", register 0xf0 = " << Hex(ldn(SIO_DEVICE_REGISTER_F0), 2) << "\n";
  out << "  global registers 0x24 = " << Hex(sio.global[SIO_CHIP_REGISTER_24], 2)
      << ", 0x2a = " << Hex(sio.global[SIO_CHIP_REGISTER_2A], 2) << "\n";
  out << "  configuration mode left: " << (sio.config_mode ? "no" : "yes") << "\n";

  bool same_flag = board.interrupts_enabled == run.interrupts_before;
  bool same_cf8 = board.cf8 == run.cf8_before;
  out << "\nCPU\n";
  out << "  interrupt flag as before: " << (same_flag ? "yes" : "NO") << " ("
      << (board.interrupts_enabled ? "enabled" : "disabled") << ")\n";
  out << "  port 0xcf8 as before:     " << (same_cf8 ? "yes" : "NO") << " (" << Hex(board.cf8, 8)
      << ")\n";

  if (with_trace) {
    out << "\nTrace (" << board.trace.size() << " accesses)\n";
    TraceMeaning meaning;
    uint32_t sequence = 0;
    for (const sim::Access& access : board.trace) {
      out << TraceLine(++sequence, access, meaning.Explain(access)) << "\n";
    }
  }
}

}  // namespace

int RunBoot(const BootOptions& options, std::ostream& out, std::ostream& err) {
  BoardSetup setup;
  try {
    if (!options.board_file.empty()) {
      setup = LoadBoardFile(options.board_file);
    }
  } catch (const InputError& e) {
    Say(err, "boot", e.what());
    return kExitBadInput;
  }
  sim::Board board;
  ApplyBoard(setup, board);
  sim::BoardScope scope(board);

  BootRun run{};
  run.before = ReadBridge(board);
  run.superio_before = board.superio;
  run.cf8_before = board.cf8;
  run.interrupts_before = board.interrupts_enabled;
  run.status = EarlyIoInitEntry(nullptr, nullptr);
  run.after = ReadBridge(board);

  if (options.json) {
    PrintJson(run, board, options.trace, out);
  } else {
    PrintText(run, board, options.trace, out);
  }
  return kExitOk;
}

}  // namespace earlyio
