// SPDX-License-Identifier: Apache-2.0
#include "tools/commands/decode_command.h"

#include <algorithm>

#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/number.h"
#include "tools/registers/register_decode.h"
#include "tools/report/decode_report.h"
#include "tools/vocabulary/message.h"
#include "tools/report/printer.h"

namespace earlyio {

// Scans the whole register table in order and returns a pointer into it for the first entry whose
// name equals `name` exactly, or nullptr when none does.
const DecodableRegister* FindRegister(const std::string& name) {
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    if (name == kDecodableRegisters[i].name) {
      return &kDecodableRegisters[i];
    }
  }
  return nullptr;
}

namespace {

// Joins every table name with ", " and puts no separator before the first, so names cf8, mcfg and
// bar would give "cf8, mcfg, bar".
std::string RegisterNames() {
  std::string names;
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    names.append(i == 0 ? "" : ", ").append(kDecodableRegisters[i].name);
  }
  return names;
}

}  // namespace

int RunDecode(const DecodeOptions& options, std::ostream& out, std::ostream& err) {
  // --list names every register by itself, so a register name given with it is refused rather than
  // ignored.
  if (options.list) {
    if (!options.name.empty()) {
      throw InputError("--list names every register; give it without one");
    }
    Print(RegisterList{kDecodableRegisters, kDecodableRegisterCount}, FormOf(options.json), out);
    return kExitOk;
  }
  const DecodableRegister* reg = FindRegister(options.name);
  if (reg == nullptr) {
    std::string text = "name a register";
    if (!options.name.empty()) {
      // assign(1, '\'') replaces "name a register" with a single quote, so an unknown name xyz
      // gives "'xyz' is not a register; the registers are ...".
      text.assign(1, '\'').append(Excerpt(options.name)).append("' is not a register");
    }
    text.append("; the registers are ").append(RegisterNames()).append(" (earlyio decode --list)");
    throw InputError(text);
  }
  // A register takes a second value only when its second argument slot has a name. No values, or
  // more than `most`, is refused with the register's usage line.
  const size_t most = reg->arguments[1].name != nullptr ? 2 : 1;
  if (options.values.empty() || options.values.size() > most) {
    throw InputError(std::string(reg->name) + " takes " +
                     (most == 1 ? "one value" : "one or two values") + ": earlyio decode " +
                     Usage(*reg));
  }
  // A refusal of the values is named by the register's subcommand (application.cpp).
  Decoded decoded = reg->decode(options.values);
  // The decoded fields go to `out` before any warning reaches `err`, and warnings do not change
  // the exit status.
  Print(decoded, FormOf(options.json), out);
  // Named as the command line names a refused value: "earlyio decode cf8: ...".
  for (const std::string& warning : decoded.warnings) {
    Say(err, "decode " + std::string(reg->name), "warning: " + warning);
  }
  return kExitOk;
}

}  // namespace earlyio
