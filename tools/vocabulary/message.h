// SPDX-License-Identifier: Apache-2.0
// The start of every message the program writes on stderr: its name and the subcommand that
// runs ("earlyio csr: "), or the name alone before a subcommand is known.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace earlyio {

// The subcommand that runs, as a path ("csr", "image ffs"); "" before one is known.
void SetMessageCommand(std::string_view command);

// "earlyio csr: ", or "earlyio: ".
std::string MessagePrefix();

// Writes one message line of `command` ("csr", "image ffs"; "" for the program itself):
// "earlyio csr: " (or "earlyio: "), `text`, the line's end. Every message goes through here.
void Say(std::ostream& err, std::string_view command, std::string_view text);

// Appends the start of a message of `command` ("csr") to a line being built, "earlyio csr: ",
// for messages written in one block with others (a batch's stops).
inline void AppendMessagePrefix(std::string* line, std::string_view command) {
  line->append("earlyio ").append(command).append(": ");
}

}  // namespace earlyio
