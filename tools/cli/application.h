// SPDX-License-Identifier: Apache-2.0
// The whole command line of `earlyio`: the program's description, its subcommands and their
// options. The program parses with it; the man page and the bash completion are written from
// it at build time, so that they say what the program takes. Only the files that define or walk
// the command line include the parser's header; the subcommands' own code never does.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace earlyio {

// Fills `app` with every subcommand; a chosen subcommand stores its exit status in `status`.
void BuildApplication(CLI::App& app, int& status, const std::string& version);

// The end of the help of an option that one request needs and a batch does without.
constexpr const char kRequiredUnlessBatch[] = "; required, unless --batch";

// Whether the option is one of those: the help and the man page's synopsis say so.
bool RequiredUnlessBatch(const CLI::Option& option);

// Parses `args` (the words after the program's name; `help SUB` as `SUB --help`) and runs the
// chosen subcommand, writing on std::cout and std::cerr. Returns the exit status.
int RunCommandLine(std::vector<std::string> args, const std::string& version);

}  // namespace earlyio
