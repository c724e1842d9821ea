// The whole command line of `earlyio`: the program's description, its subcommands and their
// options. The program parses with it; the man page and the bash completion are written from
// it at build time, so that they say what the program takes.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace earlyio {

// Fills `app` with every subcommand; a chosen subcommand stores its exit status in `status`.
void BuildApplication(CLI::App& app, int& status, const std::string& version);

}  // namespace earlyio
