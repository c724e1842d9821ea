// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/exit_status.h"

#include "tools/vocabulary/number.h"

namespace earlyio {

const char kExitStatusTable[] =
    "Exit status:\n"
    "0 done\n"
    "1 standard output or an output file could not be written (one line on stderr)\n"
    "2 bad input or refused (one line on stderr; nothing written), or a batch line not "
    "understood\n"
    "3 a request ended in fatal stops (csr; their messages on stderr)\n"
    "4 nothing there: no box translates to the address (whereis) or the map selection is "
    "empty (map); with --json, [] on standard output\n";

std::string FooterWithExitStatus(const std::string& notes) {
  std::string footer = notes.empty() ? std::string() : notes + "\n";
  return footer + kNumberRule + "\n" + kExitStatusTable;
}

}  // namespace earlyio
