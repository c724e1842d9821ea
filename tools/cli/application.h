// SPDX-License-Identifier: Apache-2.0
// The whole command line of `earlyio`: the program's description, its subcommands and their
// options. The program parses with it; the man page and the bash completion are written from
// it at build time, so that they say what the program takes. Only the files that define or walk
// the command line include the parser's header; the subcommands' own code never does.
#pragma once

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vocabulary/option_table.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace earlyio {

// Fills `app` with every subcommand; a chosen subcommand runs on the three streams and stores
// its exit status in `status`. With `run` false, a chosen subcommand only reads its values.
void BuildApplication(CLI::App& app, int& status, const std::string& version,
                      std::ostream& out = std::cout, std::ostream& err = std::cerr,
                      std::istream& in = std::cin, bool run = true);

// The option table's row of an option of the subcommand `path` ("csr", "earlyio image list");
// nullptr for --help, --version and decode's register values.
const OptionRow* RowOf(std::string_view path, const CLI::Option& option);

// Whether the option is required unless --batch is given: the man page's synopsis says so.
bool RequiredUnlessBatch(std::string_view path, const CLI::Option& option);

// The message `args` (the words after the program's name) would be refused with, or "": the
// line is parsed and its values read, and nothing runs.
std::string CommandLineRefusal(const std::vector<std::string>& args);

// Parses `args` (the words after the program's name; `help SUB` as `SUB --help`) and runs the
// chosen subcommand, writing on `out` and `err`. Returns the exit status.
int RunCommandLine(std::vector<std::string> args, const std::string& version,
                   std::ostream& out = std::cout, std::ostream& err = std::cerr,
                   std::istream& in = std::cin);

}  // namespace earlyio
