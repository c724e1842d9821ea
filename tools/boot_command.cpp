/*
 * Runs the early I/O entry on a simulated board and reports what it changed. RunBoot loads an
 * optional board file into the board and snapshots the LPC bridge registers, port 0xCF8 and the
 * interrupt flag. It then calls EarlyIoInitEntry, snapshots the bridge again, and prints either
 * one JSON document or a text report. Both reports also show the mirror registers and the Super
 * I/O state, plus the trace when it is asked for. AddBootCommand ties the boot subcommand's
 * options to RunBoot.
 */
#include "tools/hex_text.h"
#include "tools/boot_command.h"

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/board.h"
#include "startup/entry.h"
#include "tools/board_file.h"
#include "tools/commands.h"
#include "tools/input_error.h"

namespace earlyio {

namespace {

using nlohmann::ordered_json;

// Logical device 5 registers that the keyboard-controller script programs.
constexpr uint8_t kKbcDevice = 5;
// These are the logical device 5 registers that both reports show, so the JSON's ldn keys are
// exactly this list.
constexpr uint8_t kKbcRegisters[] = {0x30, 0x60, 0x61, 0x62, 0x63, 0x70, 0x72, 0xF0};
// These are the chip-level Super I/O registers shown next to the device registers.
constexpr uint8_t kScriptGlobals[] = {0x24, 0x2A};

// This is a snapshot of the LPC bridge registers, taken once before the entry runs and once after
// it.
struct BridgeState {
  uint16_t io_decode;
  uint16_t io_enable;
  uint32_t gen_range[4];
};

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

// A mirror that was never stored becomes JSON null, not 0, so it stays distinct from a stored
// zero.
ordered_json MirrorJson(const sim::MirrorRegister& mirror) {
  return mirror.value ? ordered_json(*mirror.value) : ordered_json(nullptr);
}

// Port accesses get a "port" key and memory accesses get an "address" key. Entries with width 0,
// such as interrupt events, carry neither width nor value.
ordered_json TraceJson(const std::vector<sim::Access>& trace) {
  ordered_json list = ordered_json::array();
  for (const sim::Access& a : trace) {
    ordered_json item;
    item["op"] = sim::OpName(a.op);
    if (a.op == sim::Op::In || a.op == sim::Op::Out) {
      item["port"] = a.address;
    } else if (a.op == sim::Op::Load || a.op == sim::Op::Store) {
      item["address"] = a.address;
    }
    if (a.width != 0) {
      item["width"] = a.width;
      item["value"] = a.value;
    }
    list.push_back(item);
  }
  return list;
}

// This holds the before-and-after bridge states and the CPU state before the call. The text report
// compares them with the board as it stands after the call.
struct BootRun {
  BridgeState before;
  BridgeState after;
  uint32_t cf8_before;
  bool interrupts_before;
  uint32_t status;
};

void PrintJson(const BootRun& run, sim::Board& board, bool with_trace, std::ostream& out) {
  ordered_json doc;
  doc["status"] = run.status;
  ordered_json lpc, mirrors;
  lpc["io_decode"] = run.after.io_decode;
  lpc["io_enable"] = run.after.io_enable;
  lpc["gen_range"] = ordered_json::array();
  mirrors["io_decode"] = MirrorJson(board.io_decode_mirror);
  mirrors["io_enable"] = MirrorJson(board.io_enable_mirror);
  mirrors["gen_range"] = ordered_json::array();
  for (int i = 0; i < 4; ++i) {
    lpc["gen_range"].push_back(run.after.gen_range[i]);
    mirrors["gen_range"].push_back(MirrorJson(board.gen_range_mirror[i]));
  }
  doc["lpc"] = lpc;
  doc["mirrors"] = mirrors;

  ordered_json superio;
  superio["config_mode"] = board.superio.config_mode;
  for (uint8_t reg : kScriptGlobals) {
    // Register keys are two-digit hex from RegisterKey, so global 0x24 is keyed by its Hex text.
    superio["global"][RegisterKey(reg)] = board.superio.global[reg];
  }
  for (uint8_t reg : kKbcRegisters) {
    superio["ldn"][std::to_string(kKbcDevice)][RegisterKey(reg)] =
        board.superio.LdnRegister(kKbcDevice, reg);
  }
  doc["superio"] = superio;
  doc["cpu"]["interrupts_enabled"] = board.interrupts_enabled;
  doc["cpu"]["cf8"] = board.cf8;
  if (with_trace) {
    doc["trace"] = TraceJson(board.trace);
  }
  out << doc.dump(2) << "\n";
}

// Bit 0 enables the range, the base is bits 15-2, and the length comes from bits 23-18 with the
// low two bits forced on. For example, 0x00040A01 gives base 0x0A00 and length (0x04|3)+1 = 8,
// which is ports 0x0a00-0x0a07; 0x00000A01 gives 0x0a00-0x0a03.
std::string GenRangeText(uint32_t value) {
  if ((value & 1) == 0) {
    return "free";
  }
  uint32_t base = value & 0xFFFC;
  uint32_t length = (((value >> 16) & 0xFC) | 3) + 1;
  return "ports " + Hex(base, 4) + "-" + Hex(base + length - 1, 4);
}

// The text shows the last stored value, its width and the number of stores, with "store" in the
// singular for exactly one.
std::string MirrorText(const sim::MirrorRegister& mirror, int digits) {
  if (!mirror.value) {
    return "never stored";
  }
  return Hex(*mirror.value, digits) + " (" + std::to_string(mirror.width) + "-bit, " +
         std::to_string(mirror.stores) + (mirror.stores == 1 ? " store)" : " stores)");
}

void PrintText(const BootRun& run, sim::Board& board, bool with_trace, std::ostream& out) {
  const sim::SuperIo& sio = board.superio;
  auto ldn = [&](uint8_t reg) { return sio.LdnRegister(kKbcDevice, reg); };
  // Each table row is formatted into this fixed buffer, and snprintf cuts off any row longer than
  // 159 characters.
  char line[160];
  out << "EarlyIoInitEntry returned " << Hex(run.status, 8) << (run.status == 0 ? " (success)" : "")
      << "\n\n";

  out << "LPC bridge 00:1f.0         before      after       mirror\n";
  std::snprintf(line, sizeof line, "  LPC_IO_DECODE    0x80    %-11s %-11s %s\n",
                Hex(run.before.io_decode, 4).c_str(), Hex(run.after.io_decode, 4).c_str(),
                MirrorText(board.io_decode_mirror, 4).c_str());
  out << line;
  std::snprintf(line, sizeof line, "  LPC_IO_ENABLE    0x82    %-11s %-11s %s\n",
                Hex(run.before.io_enable, 4).c_str(), Hex(run.after.io_enable, 4).c_str(),
                MirrorText(board.io_enable_mirror, 4).c_str());
  out << line;
  for (int i = 0; i < 4; ++i) {
    // The generic range registers sit 4 apart from 0x84, so range 2 is at 0x8c.
    std::snprintf(line, sizeof line, "  LPC_GEN_RANGE%d   0x%02x    %-11s %-11s %s\n", i,
                  0x84 + 4 * i, Hex(run.before.gen_range[i], 8).c_str(),
                  Hex(run.after.gen_range[i], 8).c_str(),
                  MirrorText(board.gen_range_mirror[i], 8).c_str());
    out << line;
  }
  out << "\nGeneric I/O ranges\n";
  for (int i = 0; i < 4; ++i) {
    out << "  " << i << ": " << GenRangeText(run.after.gen_range[i]) << "\n";
  }

  out << "\nSuper I/O logical device 5 (keyboard controller)\n";
  // Each I/O base joins a high byte and a low byte: 0x60 and 0x61 make the first base, and 0x62
  // and 0x63 make the second. Bit 0 of register 0x30 marks the device active.
  out << "  I/O bases " << Hex(ldn(0x60) << 8 | ldn(0x61), 4) << " and "
      << Hex(ldn(0x62) << 8 | ldn(0x63), 4) << ", interrupts " << int(ldn(0x70)) << " and "
      << int(ldn(0x72)) << ", " << (ldn(0x30) & 1 ? "active" : "inactive")
      << ", register 0xf0 = " << Hex(ldn(0xF0), 2) << "\n";
  out << "  global registers 0x24 = " << Hex(sio.global[0x24], 2)
      << ", 0x2a = " << Hex(sio.global[0x2A], 2) << "\n";
  out << "  configuration mode left: " << (sio.config_mode ? "no" : "yes") << "\n";

  // The entry is expected to leave the interrupt flag and 0xCF8 as it found them. "NO" marks a
  // difference from the values read before the call.
  bool same_flag = board.interrupts_enabled == run.interrupts_before;
  bool same_cf8 = board.cf8 == run.cf8_before;
  out << "\nCPU\n";
  out << "  interrupt flag as before: " << (same_flag ? "yes" : "NO") << " ("
      << (board.interrupts_enabled ? "enabled" : "disabled") << ")\n";
  out << "  port 0xcf8 as before:     " << (same_cf8 ? "yes" : "NO") << " (" << Hex(board.cf8, 8)
      << ")\n";

  if (with_trace) {
    out << "\nTrace (" << board.trace.size() << " accesses)\n";
    for (const sim::Access& access : board.trace) {
      out << sim::FormatAccess(access) << "\n";
    }
  }
}

}  // namespace

int RunBoot(const BootOptions& options, std::ostream& out, std::ostream& err) {
  BoardSetup setup;
  try {
    // With no --board file, the default BoardSetup is applied. A bad file returns kExitBadInput
    // before the board is built, so nothing is printed on stdout.
    if (!options.board_file.empty()) {
      setup = LoadBoardFile(options.board_file);
    }
  } catch (const InputError& e) {
    err << "earlyio boot: " << e.what() << "\n";
    return kExitBadInput;
  }
  sim::Board board;
  ApplyBoard(setup, board);
  // The scope is held for the rest of the function, so it covers the entry call and both reports.
  sim::BoardScope scope(board);

  BootRun run{};
  run.before = ReadBridge(board);
  run.cf8_before = board.cf8;
  run.interrupts_before = board.interrupts_enabled;
  // The entry is called with two null pointers, and its return value is printed as the status.
  run.status = EarlyIoInitEntry(nullptr, nullptr);
  run.after = ReadBridge(board);

  if (options.json) {
    PrintJson(run, board, options.trace, out);
  } else {
    PrintText(run, board, options.trace, out);
  }
  return kExitOk;
}

void AddBootCommand(CLI::App& app, int& status) {
  // The options live in a shared_ptr that the callback captures, so they survive after this
  // function returns. The caller's status must outlive parsing, because the callback writes
  // RunBoot's result into it.
  auto options = std::make_shared<BootOptions>();
  CLI::App* boot = app.add_subcommand(
      "boot",
      "Run EarlyIoInitEntry on the simulated board: LPC bridge decode windows with their "
      "mirrors, then the Super I/O keyboard-controller script");
  boot->add_option("--board", options->board_file,
                   "JSON file with the board's initial state (default: every register 0)");
  boot->add_flag("--trace", options->trace,
                 "Show every port access, memory access and "
                 "interrupt disable/enable, in order");
  boot->add_flag("--json", options->json, "Write one JSON document instead of the report");
  boot->footer(
      "Exit status: 0 done; 1 the output could not be written (one line on stderr); 2 bad input "
      "(one line on stderr, nothing on stdout).\n");
  boot->callback([options, &status] { status = RunBoot(*options, std::cout, std::cerr); });
}

}  // namespace earlyio
