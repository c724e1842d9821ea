// SPDX-License-Identifier: Apache-2.0
// The command line as the man page and the bash completion read it: each command (`earlyio`,
// `earlyio image`, `earlyio image insert`) with its options, in the order the help lists them.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace earlyio::docs {

struct Command {
  std::string path;  // "earlyio image insert"
  const CLI::App* app;
  std::vector<const CLI::App*> subcommands;
  std::vector<const CLI::Option*> options;      // named options, --help among them
  std::vector<const CLI::Option*> positionals;  // IMAGE, target
};

// `app` and every subcommand below it, parents before their children.
std::vector<Command> CommandTree(const CLI::App& app);

// What an option's value is called in the help (FILE, N), or "" for a flag.
std::string ValueName(const CLI::Option& option);

// Whether the option or positional of the command `path` names a file to read or write.
bool TakesFile(const std::string& path, const CLI::Option& option);

// The words an option's value is one of, for completion ("--box": the box type names,
// "--size": 8 16 32 64); empty when its values are not a short list.
std::vector<std::string> ValueWords(const std::string& path, const CLI::Option& option);

// Every name of the option, long names first ("--output", "-o").
std::vector<std::string> OptionNames(const CLI::Option& option);

// `footer` cut where the exit status table starts: the notes before it.
std::string FooterNotes(const std::string& footer);

}  // namespace earlyio::docs
