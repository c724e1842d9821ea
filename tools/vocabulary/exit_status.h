// SPDX-License-Identifier: Apache-2.0
// The program's exit statuses, the same for every subcommand, and the table that every help
// text and the README print.
#pragma once

#include <string>

namespace earlyio {

constexpr int kExitOk = 0;
constexpr int kExitWriteError = 1;    // standard output or an output file could not be written
constexpr int kExitBadInput = 2;      // bad input, or a request refused
constexpr int kExitFatalStop = 3;     // a request ended in fatal stops (csr)
constexpr int kExitNothingThere = 4;  // nothing translates there (whereis), an empty map

// "Exit status:" and one line per status.
extern const char kExitStatusTable[];

// A subcommand's help footer: `notes` (may be empty), the number rule, then the table.
std::string FooterWithExitStatus(const std::string& notes);

}  // namespace earlyio
