// SPDX-License-Identifier: Apache-2.0
#include "tools/report/message.h"

namespace earlyio {

namespace {

// One command string, shared by SetMessageCommand and MessagePrefix and built on first use.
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

// Takes the command as given and ignores the one SetMessageCommand stored.
void Say(std::ostream& err, std::string_view command, std::string_view text) {
  err << "earlyio " << command << ": " << text << "\n";
}

}  // namespace earlyio
