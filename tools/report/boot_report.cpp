// SPDX-License-Identifier: Apache-2.0
#include "tools/report/boot_report.h"

#include <cstdio>

#include "tools/vocabulary/hex_text.h"
#include "tools/vocabulary/json_out.h"
#include "tools/report/trace_meaning.h"

namespace earlyio {

// Finds the register's slot by a linear search of kKbcRegisters, since kbc[i] holds the value of
// kKbcRegisters[i]; a register not in the list reads 0, the same as one programmed to 0.
uint8_t SuperIoState::Kbc(uint8_t reg) const {
  for (size_t i = 0; i < std::size(kKbcRegisters); ++i) {
    if (kKbcRegisters[i] == reg) {
      return kbc[i];
    }
  }
  return 0;
}

// Takes a snapshot of the simulated chip: slot i of `global` comes from kScriptGlobals[i] and slot
// i of `kbc` from kKbcRegisters[i] in the keyboard controller's logical device. Kbc(), SuperIoJson
// and PrintText index by that same order.
SuperIoState SuperIoStateOf(const sim::SuperIo& sio) {
  SuperIoState state{};
  state.config_mode = sio.config_mode;
  for (size_t i = 0; i < std::size(kScriptGlobals); ++i) {
    state.global[i] = sio.global[kScriptGlobals[i]];
  }
  for (size_t i = 0; i < std::size(kKbcRegisters); ++i) {
    state.kbc[i] = sio.LdnRegister(SIO_DEVICE_KBC, kKbcRegisters[i]);
  }
  return state;
}

namespace {

// Picks the field lines that match the row's kind. A general range uses row.range (0-3) as an
// index into gen_ranges. A value outside the three kinds gets no lines.
std::vector<std::string> FieldLines(const BootReport& report, const BridgeRegisterReport& row) {
  switch (row.fields) {
    case BridgeFields::kIoDecode:
      return IoDecodeLines(report.io_decode_fields);
    case BridgeFields::kIoEnable:
      return IoEnableLines(report.io_enable_bits, report.io_enable_other_bits);
    case BridgeFields::kGenRange:
      return GenRangeLines(report.gen_ranges[static_cast<size_t>(row.range)]);
  }
  return {};
}

// A mirror that was never stored shows only its address. Otherwise, for example, 16-bit width and
// 2 stores read "(16-bit, 2 stores)". The singular "store" appears only when exactly one store was
// made.
std::string MirrorText(const sim::MirrorRegister& mirror, int digits, uint32_t address) {
  if (!mirror.value) {
    return "never stored (" + Hex(address, 8) + ")";
  }
  return Hex(*mirror.value, digits) + " (" + std::to_string(mirror.width) + "-bit, " +
         std::to_string(mirror.stores) + (mirror.stores == 1 ? " store)" : " stores)") + " at " +
         Hex(address, 8);
}

// Each span is written as a two-element array [first, last]. An empty list gives [].
void SpansJson(JsonOut& j, const std::vector<PortSpan>& spans) {
  j.BeginArray();
  for (const PortSpan& span : spans) {
    j.BeginArray().Number(span.first).Number(span.last).EndArray();
  }
  j.EndArray();
}

// Each window becomes {"ports": [[first, last]], "reason": ...}. The single span is wrapped in a
// one-element list so that it has the same array-of-pairs shape as the field lists.
void WindowsJson(JsonOut& j, const char* key, const std::vector<MissingWindow>& windows) {
  j.Key(key).BeginArray();
  for (const MissingWindow& w : windows) {
    j.BeginObject().Key("ports");
    SpansJson(j, {w.ports});
    j.Key("reason").Text(w.reason).EndObject();
  }
  j.EndArray();
}

// The bridge registers' values under their JSON names, the general ranges as a list (first,
// for `mirror_stores`).
template <typename Value>
void BridgeJson(JsonOut& j, const BootReport& report, Value value, bool list_first = false) {
  j.BeginObject();
  // True while an array opened for listed rows is still open. It is closed before the next
  // unlisted row's key, or after the last row.
  bool in_list = false;
  // Reorders the rows in two passes, so that the listed rows sit together. With rows A, G0..G3 and
  // B, where the G rows are listed, the default order is A, B, G0..G3 and gives {"a", "b",
  // "gen_range": [g0..g3]}. With list_first the order is G0..G3, A, B.
  std::vector<const BridgeRegisterReport*> rows;
  for (const BridgeRegisterReport& row : report.bridge) {
    if (row.listed == list_first) {
      rows.push_back(&row);
    }
  }
  for (const BridgeRegisterReport& row : report.bridge) {
    if (row.listed != list_first) {
      rows.push_back(&row);
    }
  }
  for (const BridgeRegisterReport* at : rows) {
    const BridgeRegisterReport& row = *at;
    // An unlisted row always gets its own key. A listed row opens a key and an array only when no
    // list is open, so the rows that follow it add to that same array. `value` must therefore
    // write exactly one JSON value for each row.
    if (!row.listed || !in_list) {
      if (in_list) {
        j.EndArray();
      }
      j.Key(row.key);
      if (row.listed) {
        j.BeginArray();
      }
    }
    in_list = row.listed;
    value(row);
  }
  if (in_list) {
    j.EndArray();
  }
  j.EndObject();
}

// "global" is keyed by each register's two-digit hex index. "ldn" holds a single member, keyed by
// the keyboard controller's device number in decimal, whose registers are also keyed by hex index.
void SuperIoJson(JsonOut& j, const SuperIoState& sio) {
  j.BeginObject().Key("config_mode").Flag(sio.config_mode);
  j.Key("global").BeginObject();
  for (size_t i = 0; i < std::size(kScriptGlobals); ++i) {
    j.Key(Hex(kScriptGlobals[i], 2)).Number(sio.global[i]);
  }
  j.EndObject().Key("ldn").BeginObject().Key(std::to_string(SIO_DEVICE_KBC)).BeginObject();
  for (size_t i = 0; i < std::size(kKbcRegisters); ++i) {
    j.Key(Hex(kKbcRegisters[i], 2)).Number(sio.kbc[i]);
  }
  j.EndObject().EndObject().EndObject();
}

void CpuJson(JsonOut& j, const CpuState& cpu) {
  j.BeginObject().Key("interrupts_enabled").Flag(cpu.interrupts_enabled);
  j.Key("cf8").Number(cpu.cf8).EndObject();
}

// A disabled general range still reports its base and mask as the registers hold them, but its
// "ports" list is empty.
void FieldsJson(JsonOut& j, const BootReport& report) {
  j.BeginObject().Key("io_decode").BeginArray();
  for (const DecodeFieldText& f : report.io_decode_fields) {
    j.BeginObject().Key("name").Text(f.name).Key("code").Number(f.code).Key("ports");
    SpansJson(j, f.ports);
    j.EndObject();
  }
  j.EndArray().Key("io_enable").BeginArray();
  for (const EnableBitText& b : report.io_enable_bits) {
    j.BeginObject().Key("name").Text(b.name).Key("bit").Number(b.bit).Key("ports");
    SpansJson(j, b.ports);
    j.EndObject();
  }
  j.EndArray().Key("gen_range").BeginArray();
  for (const GenRangeText& g : report.gen_ranges) {
    j.BeginObject().Key("enabled").Flag(g.enabled).Key("base").Number(g.base);
    j.Key("mask").Number(g.mask).Key("ports");
    SpansJson(j, g.enabled ? g.ports : std::vector<PortSpan>{});
    j.Key("warnings").BeginArray();
    for (const std::string& warning : g.warnings) {
      j.Text(warning);
    }
    j.EndArray().EndObject();
  }
  j.EndArray().Key("io_enable_other_bits").Number(report.io_enable_other_bits).EndObject();
}

// An In or Out access carries "port", and a Load or Store carries "address" and "address_hex". Any
// other op carries neither, and an access of width 0 has no width or value. "seq" counts from 1,
// as PrintText's trace lines do. trace_meanings must hold one entry for each access.
void TraceJson(JsonOut& j, const BootReport& report) {
  j.BeginArray();
  for (size_t i = 0; i < report.trace.size(); ++i) {
    const sim::Access& a = report.trace[i];
    j.BeginObject().Key("op").Text(sim::OpName(a.op));
    if (a.op == sim::Op::In || a.op == sim::Op::Out) {
      j.Key("port").Number(a.address);
    } else if (a.op == sim::Op::Load || a.op == sim::Op::Store) {
      j.Key("address").Number(a.address).Key("address_hex").Text(Hex(a.address, 8));
    }
    if (a.width != 0) {
      j.Key("width").Number(static_cast<uint64_t>(a.width)).Key("value").Number(a.value);
    }
    j.Key("seq").Number(i + 1).Key("meaning").Text(report.trace_meanings[i]).EndObject();
  }
  j.EndArray();
}

}  // namespace

// The after-state comes first: status, windows, bridge values, mirrors, Super I/O and CPU. The
// optional trace follows, then the before-state and the details. Each BridgeJson call gives one
// object, keyed by the rows' JSON names.
void PrintJson(const BootReport& report, std::ostream& out) {
  JsonOut j(out, JsonOut::Layout::kPretty);
  j.BeginObject().Key("status").Number(report.status);
  WindowsJson(j, "not_opened", report.not_opened);
  WindowsJson(j, "narrowed", report.narrowed);
  j.Key("lpc");
  BridgeJson(j, report, [&j](const BridgeRegisterReport& row) { j.Number(row.after); });
  j.Key("mirrors");
  // A mirror that was never stored is written as null, so its key still appears.
  BridgeJson(j, report, [&j](const BridgeRegisterReport& row) {
    if (row.mirror.value) {
      j.Number(*row.mirror.value);
    } else {
      j.Null();
    }
  });
  j.Key("superio");
  SuperIoJson(j, report.superio);
  j.Key("cpu");
  CpuJson(j, report.cpu);
  if (report.with_trace) {
    j.Key("trace");
    TraceJson(j, report);
  }
  j.Key("lpc_before");
  BridgeJson(j, report, [&j](const BridgeRegisterReport& row) { j.Number(row.before); });
  j.Key("lpc_fields");
  FieldsJson(j, report);
  j.Key("mirror_stores");
  BridgeJson(
      j, report,
      [&j](const BridgeRegisterReport& row) {
        j.BeginObject().Key("address").Number(row.mirror_address);
        j.Key("address_hex").Text(Hex(row.mirror_address, 8));
        j.Key("width").Number(static_cast<uint64_t>(row.width));
        j.Key("stores").Number(static_cast<uint64_t>(row.mirror.stores)).EndObject();
      },
      true);
  j.Key("superio_before");
  SuperIoJson(j, report.superio_before);
  j.Key("superio_changes").BeginArray();
  for (const SioRegisterChange& c : report.superio_changes) {
    j.BeginObject().Key("register").Text(c.name).Key("index").Number(c.index);
    // "device" appears only for a change to a logical device's register; a chip-wide register has
    // none.
    if (c.device_register) {
      j.Key("device").Number(c.device);
    }
    j.Key("before").Number(c.before).Key("after").Number(c.after);
    j.Key("meaning").Text(c.meaning).Key("meaning_before").Text(c.meaning_before).EndObject();
  }
  j.EndArray();
  j.Key("cpu_before");
  CpuJson(j, report.cpu_before);
  j.EndObject();
  j.EndLine();
}

// A bridge row that would exceed the 159 characters `line` can hold is cut short by snprintf.
void PrintText(const BootReport& report, std::ostream& out) {
  const SuperIoState& sio = report.superio;
  char line[160];
  out << "EarlyIoInitEntry returned " << Hex(report.status, 8)
      << (report.status == 0 ? " (success)" : "") << "\n";
  for (const MissingWindow& w : report.not_opened) {
    out << "  not opened: ports " << PortSpansText({w.ports}, 4) << ": " << w.reason << "\n";
  }
  for (const MissingWindow& w : report.narrowed) {
    out << "  narrowed: ports " << PortSpansText({w.ports}, 4) << ": " << w.reason << "\n";
  }
  out << "\n";

  out << "LPC bridge 00:1f.0         before      after       mirror\n";
  for (const BridgeRegisterReport& row : report.bridge) {
    // Four bits per hex digit: a 16-bit register prints 4 digits and a 32-bit one prints 8.
    int digits = row.width / 4;
    std::snprintf(line, sizeof line, "  %-16s 0x%02x    %-11s %-11s %s\n", row.name.c_str(),
                  row.offset, Hex(row.before, digits).c_str(), Hex(row.after, digits).c_str(),
                  MirrorText(row.mirror, digits, row.mirror_address).c_str());
    out << line;
    for (const std::string& field : FieldLines(report, row)) {
      out << "      " << field << "\n";
    }
  }

  out << "\nSuper I/O registers written (index/data ports 0x2e/0x2f)\n";
  for (const std::string& text : SioChangeLines(report.superio_changes)) {
    out << "  " << text << "\n";
  }
  out << "\nSuper I/O logical device " << int(SIO_DEVICE_KBC) << " (keyboard controller)\n";
  // Each base is the high byte shifted left 8 and ORed with the low byte: high 0x00 and low 0x60
  // give 0x0060.
  out << "  I/O bases " << Hex(sio.Kbc(SIO_IO_BASE0_HIGH) << 8 | sio.Kbc(SIO_IO_BASE0_LOW), 4)
      << " and " << Hex(sio.Kbc(SIO_IO_BASE1_HIGH) << 8 | sio.Kbc(SIO_IO_BASE1_LOW), 4)
      << ", interrupts " << int(sio.Kbc(SIO_INTERRUPT0)) << " and " << int(sio.Kbc(SIO_INTERRUPT1))
      << ", " << (sio.Kbc(SIO_ACTIVATE) & SIO_ACTIVATE_ON ? "active" : "inactive")
      << ", register 0xf0 = " << Hex(sio.Kbc(SIO_DEVICE_REGISTER_F0), 2) << "\n";
  // global[0] and global[1] follow kScriptGlobals' order, chip registers 0x24 then 0x2a.
  out << "  global registers 0x24 = " << Hex(sio.global[0], 2)
      << ", 0x2a = " << Hex(sio.global[1], 2) << "\n";
  // config_mode true means the chip is still in configuration mode, so "left" reads "no".
  out << "  configuration mode left: " << (sio.config_mode ? "no" : "yes") << "\n";

  // Each CPU value is compared with its state before the entry, and "NO" is printed when it
  // changed.
  bool same_flag = report.cpu.interrupts_enabled == report.cpu_before.interrupts_enabled;
  bool same_cf8 = report.cpu.cf8 == report.cpu_before.cf8;
  out << "\nCPU\n";
  out << "  interrupt flag as before: " << (same_flag ? "yes" : "NO") << " ("
      << (report.cpu.interrupts_enabled ? "enabled" : "disabled") << ")\n";
  out << "  port 0xcf8 as before:     " << (same_cf8 ? "yes" : "NO") << " ("
      << Hex(report.cpu.cf8, 8) << ")\n";

  if (report.with_trace) {
    out << "\nTrace (" << report.trace.size() << " accesses)\n";
    for (size_t i = 0; i < report.trace.size(); ++i) {
      out << TraceLine(static_cast<uint32_t>(i + 1), report.trace[i], report.trace_meanings[i])
          << "\n";
    }
  }
}

}  // namespace earlyio
