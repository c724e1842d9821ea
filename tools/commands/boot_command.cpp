// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/exit_status.h"
#include "tools/commands/boot_command.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "sim/board.h"
#include "startup/board_tables.h"
#include "startup/entry.h"
#include "startup/lpc_registers.h"
#include "tools/input/board_file.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/message.h"
#include "tools/report/boot_report.h"
#include "tools/registers/lpc_decode_text.h"
#include "tools/report/printer.h"
#include "tools/report/superio_report.h"
#include "tools/report/trace_meaning.h"

namespace earlyio {

namespace {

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
  BridgeFields fields;
  int range;
};

template <int N>
constexpr BridgeRow GenRangeRow() {
  return {LPC_GEN_RANGE + N * LPC_GEN_RANGE_STRIDE,
          "gen_range",
          true,
          [](const BridgeState& s) { return s.gen_range[N]; },
          [](const sim::Board& b) -> const sim::MirrorRegister& { return b.gen_range_mirror[N]; },
          BridgeFields::kGenRange,
          N};
}

constexpr BridgeRow kBridgeRows[] = {
    {LPC_IO_DECODE, "io_decode", false,
     [](const BridgeState& s) -> uint32_t { return s.io_decode; },
     [](const sim::Board& b) -> const sim::MirrorRegister& { return b.io_decode_mirror; },
     BridgeFields::kIoDecode, 0},
    {LPC_IO_ENABLE, "io_enable", false,
     [](const BridgeState& s) -> uint32_t { return s.io_enable; },
     [](const sim::Board& b) -> const sim::MirrorRegister& { return b.io_enable_mirror; },
     BridgeFields::kIoEnable, 0},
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

// The entry goes on past a window it cannot open, as it should; the report says so.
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

BootReport MakeReport(sim::Board& board, const BridgeState& before,
                      const sim::SuperIo& superio_before, const CpuState& cpu_before,
                      uint32_t status, bool with_trace) {
  BootReport report{};
  const BridgeState after = ReadBridge(board);
  report.status = status;
  report.not_opened = WindowsNotOpened(before, after);
  report.narrowed = WindowsNarrowed(before, after);
  for (const BridgeRow& row : kBridgeRows) {
    const LpcBridgeRegister& info = *BridgeRegisterAt(row.address);
    report.bridge.push_back({info.Name, row.key, row.listed, info.Address & 0xFFFu, info.Width,
                             row.value(before), row.value(after), row.mirror(board), info.Mirror,
                             row.fields, row.range});
  }
  report.io_decode_fields = DecodeIoDecode(after.io_decode);
  report.io_enable_bits = DecodeIoEnable(after.io_enable, after.io_decode);
  report.io_enable_other_bits = UnnamedEnableBits(after.io_enable);
  for (uint32_t value : after.gen_range) {
    report.gen_ranges.push_back(DecodeGenRange(value));
  }
  report.superio_before = SuperIoStateOf(superio_before);
  report.superio = SuperIoStateOf(board.superio);
  report.superio_changes = SioChanges(board.trace, superio_before, board.superio);
  report.cpu_before = cpu_before;
  report.cpu = {board.interrupts_enabled, board.cf8};
  report.with_trace = with_trace;
  if (with_trace) {
    report.trace = board.trace;
    TraceMeaning meaning;
    for (const sim::Access& access : board.trace) {
      report.trace_meanings.push_back(meaning.Explain(access));
    }
  }
  return report;
}

}  // namespace

BootOptions BootOptionsOf(const OptionValues& v) {
  return {.board_file = v.Text(OptionId::kBoard),
          .trace = v.Flag(OptionId::kTrace),
          .json = v.Flag(OptionId::kBootJson)};
}

int RunBoot(const BootOptions& options, std::ostream& out, std::ostream& /*err*/) {
  BoardSetup setup;
  if (!options.board_file.empty()) {
    setup = LoadBoardFile(options.board_file);
  }
  sim::Board board;
  ApplyBoard(setup, board);
  sim::BoardScope scope(board);

  const BridgeState before = ReadBridge(board);
  const sim::SuperIo superio_before = board.superio;
  const CpuState cpu_before{board.interrupts_enabled, board.cf8};
  const uint32_t status = EarlyIoInitEntry(nullptr, nullptr);
  Print(MakeReport(board, before, superio_before, cpu_before, status, options.trace),
        FormOf(options.json), out);
  return kExitOk;
}

}  // namespace earlyio
