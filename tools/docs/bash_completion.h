// The bash completion of `earlyio`, written from the program's own command line: subcommands,
// options, and file names where an option or argument takes a file.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace earlyio::docs {

std::string BashCompletion(const CLI::App& app);

}  // namespace earlyio::docs
