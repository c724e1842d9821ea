// SPDX-License-Identifier: Apache-2.0
// `earlyio csr`: where a CPU control/status register lives for a topology, through the module's
// own CSR translation on the simulated board; one request, or a batch of JSON lines.
#pragma once

#include <stdint.h>

#include <iostream>
#include <optional>
#include <string>

#include "tools/input/option_values.h"

namespace earlyio {

// One request's values as the command line gives them, each read and checked by its kind.
struct CsrOptions {
  static constexpr const char* kCommand = "csr";  // as messages name the subcommand
  std::optional<uint8_t> box, instance, fb, socket;
  std::optional<uint16_t> offset;    // the register offset, 0 to 0xfff
  std::optional<uint8_t> size;       // the access width in bits: 8, 16, 32 or 64
  std::optional<uint16_t> reserved;  // the record's Reserved half-word
  std::string topology;              // empty: the built-in default topology
  std::string batch;  // a JSON-lines file, "-" for standard input; empty: one request
  bool json = false;
  bool quiet = false;  // no warnings for odd accesses
};

// The options a command line gave, read by their kinds.
CsrOptions CsrOptionsOf(const OptionValues& values);

int RunCsr(const CsrOptions& options, std::ostream& out, std::ostream& err,
           std::istream& in = std::cin);

}  // namespace earlyio
