// SPDX-License-Identifier: Apache-2.0
// `earlyio decode NAME VALUE...`: a raw register value split into its named fields, as text or
// JSON; `earlyio decode --list` names the registers it knows.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

namespace earlyio {

struct DecodableRegister;

struct DecodeOptions {
  static constexpr const char* kCommand = "decode";  // as messages name the subcommand
  std::string name{};              // a register of kDecodableRegisters; empty with --list
  std::vector<uint32_t> values{};  // one a register argument given, in order
  bool list = false;
  bool json = false;
};

// The register `decode` knows by that name, or nullptr.
const DecodableRegister* FindRegister(const std::string& name);

int RunDecode(const DecodeOptions& options, std::ostream& out, std::ostream& err);

}  // namespace earlyio
