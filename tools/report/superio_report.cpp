// SPDX-License-Identifier: Apache-2.0
#include "tools/report/superio_report.h"

#include <cstdio>

#include "startup/sio_registers.h"
#include "tools/vocabulary/hex_text.h"
#include "tools/report/trace_meaning.h"

namespace earlyio {

namespace {

// Device registers are read through LdnRegister for the given logical device; chip registers index
// global directly and ignore `device`.
uint8_t Read(const sim::SuperIo& sio, bool device_register, uint8_t device, uint8_t index) {
  return device_register ? sio.LdnRegister(device, index) : sio.global[index];
}

std::string IoBase(const sim::SuperIo& sio, uint8_t device, uint8_t high, uint8_t low,
                   const char* name) {
  // The high byte is shifted above the low one into a 16-bit base: high 0x00 and low 0x60 give
  // "I/O base 0 = 0x0060".
  return std::string(name) + " = " +
         Hex(uint32_t{sio.LdnRegister(device, high)} << 8 | sio.LdnRegister(device, low), 4);
}

// What a register's value in `sio` means, for the registers sio_registers.h names.
std::string Meaning(const sim::SuperIo& sio, bool device_register, uint8_t device, uint8_t index) {
  uint8_t value = Read(sio, device_register, device, index);
  // Of the chip registers, only the logical device select gets a meaning.
  if (!device_register) {
    return index == SIO_LOGICAL_DEVICE ? "logical device " + std::to_string(value) : "";
  }
  switch (index) {
    case SIO_ACTIVATE:
      return (value & SIO_ACTIVATE_ON) != 0 ? "active" : "inactive";
    // Either byte of a base pair yields the whole combined base, so a write to one byte still
    // shows the full value.
    case SIO_IO_BASE0_HIGH:
    case SIO_IO_BASE0_LOW:
      return IoBase(sio, device, SIO_IO_BASE0_HIGH, SIO_IO_BASE0_LOW, "I/O base 0");
    case SIO_IO_BASE1_HIGH:
    case SIO_IO_BASE1_LOW:
      return IoBase(sio, device, SIO_IO_BASE1_HIGH, SIO_IO_BASE1_LOW, "I/O base 1");
    case SIO_INTERRUPT0:
    case SIO_INTERRUPT1:
      // Only the low four bits count: 0x14 reads as "interrupt 4", and 0x10 as "no interrupt".
      return (value & 0x0F) == 0 ? "no interrupt" : "interrupt " + std::to_string(value & 0x0F);
    default:
      return "";
  }
}

}  // namespace

std::vector<SioRegisterChange> SioChanges(const std::vector<sim::Access>& trace,
                                          const sim::SuperIo& before, const sim::SuperIo& after) {
  TraceMeaning meaning;
  std::vector<SioRegisterChange> changes;
  // Every access goes through Explain in order, so the selected index and logical device stay
  // current even for accesses that are not data-port writes.
  for (const sim::Access& access : trace) {
    meaning.Explain(access);
    TraceMeaning::SioWrite w;
    if (!meaning.LastSioWrite(&w)) {
      continue;
    }
    bool seen = false;
    // A register is listed once. Chip registers match on index alone, and device registers also
    // match on device. The before and after values come from the two snapshots, so later writes
    // add nothing.
    for (const SioRegisterChange& c : changes) {
      seen = seen || (c.device_register == w.device_register && c.index == w.index &&
                      (!w.device_register || c.device == w.device));
    }
    if (seen) {
      continue;
    }
    // The name uses the logical device selected at the first write, and the two meanings are taken
    // from `after` and `before` respectively.
    changes.push_back(
        {w.device_register, w.device, w.index, Read(before, w.device_register, w.device, w.index),
         Read(after, w.device_register, w.device, w.index), SioRegisterText(w.index, w.device),
         Meaning(after, w.device_register, w.device, w.index),
         Meaning(before, w.device_register, w.device, w.index)});
  }
  return changes;
}

std::vector<std::string> SioChangeLines(const std::vector<SioRegisterChange>& changes) {
  std::vector<std::string> lines;
  char line[160];
  // The header is padded to the same 52 columns as the register names so the value columns line
  // up.
  std::snprintf(line, sizeof line, "%-52s before  after   meaning", "register");
  lines.push_back(line);
  for (const SioRegisterChange& c : changes) {
    std::string meaning = c.meaning;
    // The old meaning is shown only when there was one and it differs from the new one.
    if (!c.meaning_before.empty() && c.meaning_before != c.meaning) {
      meaning += " (was " + c.meaning_before + ")";
    }
    std::snprintf(line, sizeof line, "%-52s %-7s %-7s %s", c.name.c_str(), Hex(c.before, 2).c_str(),
                  Hex(c.after, 2).c_str(), meaning.c_str());
    std::string text = line;
    // When the meaning is empty, the padding of the value columns leaves trailing spaces, which
    // are cut here.
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    lines.push_back(text);
  }
  return lines;
}

}  // namespace earlyio
