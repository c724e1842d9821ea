// SPDX-License-Identifier: Apache-2.0
// What is wrong with a command line, found before the option parser sees it, so that the
// message is in the tool's own words: a subcommand or an option that does not exist, an
// option given twice or without its value, an empty file name.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace earlyio {

// The subcommands, in the order the help lists them: "a, b and c" (or `last_joint` before the
// last one).
std::string SubcommandList(const CLI::App& app, const char* last_joint = " and ");

// "earlyio csr", "earlyio image list": the subcommands the parser went into, for messages.
std::string CommandPath(const CLI::App& app);

// Names what each option takes in the help: FILE, BOX, BITS or N.
void NamePlaceholders(CLI::App& app);

// The one line to print on stderr (without its end), or "" when the parser may go on.
std::string CommandLineProblem(CLI::App& app, const std::vector<std::string>& args);

}  // namespace earlyio
