// SPDX-License-Identifier: Apache-2.0
// The parser's errors in the tool's own words, and the names of subcommands for messages.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace earlyio {

// The subcommands, in the order the help lists them: "a, b and c" (or `last_joint` before the
// last one).
std::string SubcommandList(const CLI::App& app, const char* last_joint = " and ");

// The subcommand of `app` called `name`, or nullptr.
CLI::App* SubcommandNamed(CLI::App& app, const std::string& name);

// "earlyio csr", "earlyio image list": the subcommands the parser went into, for messages.
std::string CommandPath(const CLI::App& app);

// The one line to print on stderr (without its end) for an error of the parser, in the tool's
// own words: a subcommand or an option that does not exist, a word left over, an option given
// twice or without its value, what is required and missing. `args` is the line parsed.
std::string ParseErrorMessage(CLI::App& app, const std::vector<std::string>& args,
                              const CLI::ParseError& error);

}  // namespace earlyio
