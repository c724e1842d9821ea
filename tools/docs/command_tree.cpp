// SPDX-License-Identifier: Apache-2.0
#include "tools/docs/command_tree.h"

#include "tools/cli/application.h"

#include "tools/vocabulary/exit_status.h"
#include "tools/registers/box_names.h"

namespace earlyio::docs {

namespace {

// Records the command before recursing into each subcommand, so the list is in pre-order with
// parents first. Each child's path is its parent's plus a space and its name.
void Walk(const CLI::App& app, const std::string& path, std::vector<Command>& out) {
  Command command{path, &app, {}, {}, {}};
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    command.subcommands.push_back(sub);
  }
  // Only a positional with neither a long nor a short name goes to positionals; a named positional
  // is listed among the options.
  for (const CLI::Option* option : app.get_options()) {
    // An option with no group is hidden from the help and kept out of both lists, so neither the
    // man page nor the completion shows it.
    if (option->get_group().empty()) {
      continue;  // hidden
    }
    (option->get_positional() && option->get_lnames().empty() && option->get_snames().empty()
         ? command.positionals
         : command.options)
        .push_back(option);
  }
  out.push_back(command);
  for (const CLI::App* sub : command.subcommands) {
    Walk(*sub, path + " " + sub->get_name(), out);
  }
}

}  // namespace

std::vector<Command> CommandTree(const CLI::App& app) {
  std::vector<Command> out;
  Walk(app, app.get_name(), out);
  return out;
}

std::string ValueName(const CLI::Option& option) {
  if (option.get_expected_max() == 0) {
    return "";
  }
  // An unnamed positional is called by its own name, as IMAGE is in the help; any other option
  // that takes a value is called by its type name.
  if (option.get_positional() && option.get_lnames().empty()) {
    return option.get_name(true);
  }
  return option.get_type_name();
}

bool TakesFile(const std::string& path, const CLI::Option& option) {
  // An option with no row counts as not taking a file; batch files count as files.
  const OptionRow* row = RowOf(path, option);
  return row != nullptr && (row->kind == ValueKind::kFile || row->kind == ValueKind::kBatch);
}

std::vector<std::string> ValueWords(const std::string& path, const CLI::Option& option) {
  const OptionRow* row = RowOf(path, option);
  const ValueKind kind = row != nullptr ? row->kind : ValueKind::kText;
  std::vector<std::string> words;
  if (kind == ValueKind::kBox) {
    const std::string list = BoxNameList();
    // Splits BoxNameList at each ", ": "a, b" gives "a" and "b", the last piece running to the end
    // of the list.
    for (size_t at = 0; at < list.size();) {
      size_t end = list.find(", ", at);
      words.push_back(list.substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? list.size() : end + 2;
    }
  } else if (kind == ValueKind::kBits) {
    words = {"8", "16", "32", "64"};
  }
  return words;
}

std::vector<std::string> OptionNames(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_lnames()) {
    names.push_back("--" + name);
  }
  for (const std::string& name : option.get_snames()) {
    names.push_back("-" + name);
  }
  return names;
}

std::string FooterNotes(const std::string& footer) {
  const std::string table = ExitStatusTable();
  // The table's first line, its newline included, marks where the footer's notes end. A footer
  // without that line is kept whole, and trailing newlines and spaces are removed either way.
  const std::string heading = table.substr(0, table.find('\n') + 1);
  size_t at = footer.find(heading);
  std::string notes = at == std::string::npos ? footer : footer.substr(0, at);
  while (!notes.empty() && (notes.back() == '\n' || notes.back() == ' ')) {
    notes.pop_back();
  }
  return notes;
}

}  // namespace earlyio::docs
