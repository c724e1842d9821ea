// SPDX-License-Identifier: Apache-2.0
// The program's exit statuses, the same for every subcommand, from exit_statuses.def: the
// constants, the table every help text, the man page and the docs print, and the help texts
// that name a status.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace earlyio {

#define EXIT_STATUS(name, code, meaning) constexpr int kExit##name = code;
#include "tools/vocabulary/exit_statuses.def"
#undef EXIT_STATUS

struct ExitStatusRow {
  int code;
  std::string_view name;     // as a help text names it: {BadInput}
  std::string_view meaning;  // one line, as the help, the man page and the docs give it
};

extern const ExitStatusRow kExitStatuses[];
extern const size_t kExitStatusCount;

// "Exit status:" and one line per status: "2 bad input or refused ...".
std::string ExitStatusTable();

// `text` with each status named as {Name} written as its code: "exits with {BadInput}" is
// "exits with 2". Braces around anything but a name (a JSON example) stay as they
// are; a name the list does not have throws std::logic_error.
std::string WithExitStatuses(std::string_view text);

// A subcommand's help footer: `notes` (may be empty; statuses named as {Name}), the number rule,
// then the table.
std::string FooterWithExitStatus(const std::string& notes);

}  // namespace earlyio
