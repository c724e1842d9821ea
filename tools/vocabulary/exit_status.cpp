// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/exit_status.h"

#include <stdexcept>

#include "tools/vocabulary/number.h"

namespace earlyio {

// One row per EXIT_STATUS line of exit_statuses.def, in that file's order, with the name turned
// into text by #name.
const ExitStatusRow kExitStatuses[] = {
#define EXIT_STATUS(name, code, meaning) {code, #name, meaning},
#include "tools/vocabulary/exit_statuses.def"
#undef EXIT_STATUS
};
const size_t kExitStatusCount = sizeof kExitStatuses / sizeof kExitStatuses[0];

std::string ExitStatusTable() {
  std::string table = "Exit status:\n";
  for (size_t i = 0; i < kExitStatusCount; ++i) {
    const ExitStatusRow& row = kExitStatuses[i];
    table.append(std::to_string(row.code)).append(" ").append(row.meaning).append("\n");
  }
  return table;
}

namespace {

constexpr std::string_view kNameLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

std::string WithExitStatuses(std::string_view text) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t open = text.find('{', at);
    // A '}' is looked for only after a '{'; with no '{' left, or a '{' never closed, the rest of
    // the text is copied as it stands.
    const size_t close = open == std::string_view::npos ? open : text.find('}', open);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const ExitStatusRow* found = nullptr;
    // Every row is checked, and the last one whose name matches wins.
    for (const ExitStatusRow& row : kExitStatuses) {
      if (row.name == name) {
        found = &row;
      }
    }
    out.append(text.substr(at, open - at));
    if (found != nullptr) {
      out.append(std::to_string(found->code));
    } else if (!name.empty() && name.find_first_not_of(kNameLetters) == std::string_view::npos) {
      throw std::logic_error("no exit status is named {" + std::string(name) + "}");
    } else {
      // Not a status: the braces of a JSON example.
      out.append(text.substr(open, close + 1 - open));
    }
    at = close + 1;
  }
}

std::string FooterWithExitStatus(const std::string& notes) {
  // With no notes the footer starts straight at the number rule, with no blank line before it.
  std::string footer = notes.empty() ? std::string() : WithExitStatuses(notes) + "\n";
  return footer + kNumberRule + "\n" + ExitStatusTable();
}

}  // namespace earlyio
