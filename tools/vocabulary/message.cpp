// SPDX-License-Identifier: Apache-2.0
#include "tools/vocabulary/message.h"

namespace earlyio {

namespace {

std::string& Command() {
  static std::string command;
  return command;
}

}  // namespace

void SetMessageCommand(std::string_view command) {
  Command() = command;
}

std::string MessagePrefix() {
  return Command().empty() ? "earlyio: " : "earlyio " + Command() + ": ";
}

void Say(std::ostream& err, std::string_view command, std::string_view text) {
  // Written piece by piece, with no string made: the line that says memory ran out comes here.
  (command.empty() ? err << "earlyio: " : err << "earlyio " << command << ": ") << text << "\n";
}

}  // namespace earlyio
