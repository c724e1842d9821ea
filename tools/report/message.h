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

// Writes one message line of `command` ("csr", "image ffs"): "earlyio csr: ", `text`, the line's
// end. Every message of the subcommands goes through here.
void Say(std::ostream& err, std::string_view command, std::string_view text);

}  // namespace earlyio
