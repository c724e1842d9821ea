// SPDX-License-Identifier: Apache-2.0
// `earlyio pcie`: the flat address of a PCI Express configuration register through the
// module's own PcieGetAddress on the simulated board; one request, or a batch of JSON lines.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "tools/input/option_values.h"
#include "tools/input/option_values.h"

namespace earlyio {

// One request's values as the command line gives them, each read and checked by its kind.
struct PcieOptions {
  static constexpr const char* kCommand = "pcie";  // as messages name the subcommand
  std::optional<uint16_t> segment;
  std::optional<ConfigOffsetValue> offset;  // with the segment a location names
  bool no_host = false;  // the record names no host block: the PCD or built-in table serves
  std::string topology;  // empty: the built-in default topology
  std::string batch;     // a JSON-lines file, "-" for standard input; empty: one request
  bool json = false;
  bool quiet = false;  // no warning for an offset with bits 31:28 set
};

// The options a command line gave, read by their kinds.
PcieOptions PcieOptionsOf(const OptionValues& values);

int RunPcie(const PcieOptions& options, std::ostream& out, std::ostream& err,
            std::istream& in = std::cin);

}  // namespace earlyio
