/*
 * Holds the exit-status table that ends the help footers and joins it to a subcommand's own notes.
 * The statuses it lists are 0 to 4, one line each.
 */
#include "tools/cli/exit_status.h"

namespace earlyio {

const char kExitStatusTable[] =
    "Exit status:\n"
    "0 done\n"
    "1 standard output or an output file could not be written (one line on stderr)\n"
    "2 bad input or refused (one line on stderr; nothing written)\n"
    "3 a request ended in fatal stops (csr)\n"
    "4 nothing there: no box translates to the address (whereis) or the map selection is "
    "empty (map); with --json, [] on standard output\n";

// Empty notes give the table alone. Otherwise one line break joins the notes to the table, so the
// table starts on the line after the notes.
std::string FooterWithExitStatus(const std::string& notes) {
  return notes.empty() ? std::string(kExitStatusTable) : notes + "\n" + kExitStatusTable;
}

}  // namespace earlyio
