// SPDX-License-Identifier: Apache-2.0
// `earlyio boot`: runs EarlyIoInitEntry on the simulated board and reports what it did.
#pragma once

#include <ostream>
#include <string>

#include "tools/input/option_values.h"

namespace earlyio {

struct BootOptions {
  static constexpr const char* kCommand = "boot";  // as messages name the subcommand
  std::string board_file{};                        // empty: the built-in default board
  bool trace{false};
  bool json = false;
};

// The options a command line gave, read by their kinds.
BootOptions BootOptionsOf(const OptionValues& values);

int RunBoot(const BootOptions& options, std::ostream& out, std::ostream& err);

}  // namespace earlyio
