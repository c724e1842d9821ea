// SPDX-License-Identifier: Apache-2.0
// The bash completion of `earlyio`, written from the program's own command line: subcommands,
// options, and file names where an option or argument takes a file.
#pragma once

#include <string>

namespace earlyio::docs {

// The completion of the program's command line (BuildApplication's).
std::string BashCompletion();

}  // namespace earlyio::docs
