// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/command_line.h"

#include <set>

#include "tools/input/input_error.h"

namespace earlyio {

namespace {

// Options whose value names a file.
bool TakesFile(const std::string& name) {
  return name == "--board" || name == "--topology" || name == "--batch" || name == "--pe32" ||
         name == "--elf" || name == "--file" || name == "--output" || name == "IMAGE";
}

// What an option's value is, for the help's placeholder.
std::string Placeholder(const std::string& name) {
  if (TakesFile(name)) {
    return "FILE";
  }
  if (name == "--box") {
    return "BOX";
  }
  if (name == "--size") {
    return "BITS";
  }
  if (name == "--volume" || name == "--guid") {
    return "GUID";
  }
  if (name == "--name" || name == "--version") {
    return "TEXT";
  }
  if (name == "--depex") {
    return "true|GUID";
  }
  return "N";
}

std::vector<CLI::App*> Subcommands(CLI::App& app) {
  return app.get_subcommands([](CLI::App*) { return true; });
}

// The subcommand of `app` called `name`, or nullptr.
CLI::App* SubcommandNamed(CLI::App& app, const std::string& name) {
  for (CLI::App* sub : Subcommands(app)) {
    if (sub->get_name() == name) {
      return sub;
    }
  }
  return nullptr;
}

void NameOptionValues(CLI::App& app) {
  for (CLI::App* sub : Subcommands(app)) {
    for (CLI::Option* option : sub->get_options()) {
      const std::string name = option->get_name();
      if (option->get_expected_max() == 0 || name == "--help" || option->get_positional()) {
        continue;
      }
      option->type_name(Placeholder(name));
    }
    NameOptionValues(*sub);
  }
}

}  // namespace

void NamePlaceholders(CLI::App& app) {
  NameOptionValues(app);
}

std::string SubcommandList(const CLI::App& app, const char* last_joint) {
  std::vector<const CLI::App*> subs = app.get_subcommands([](const CLI::App*) { return true; });
  std::string text;
  for (size_t i = 0; i < subs.size(); ++i) {
    text += i == 0 ? "" : (i + 1 == subs.size() ? last_joint : ", ");
    text += subs[i]->get_name();
  }
  return text;
}

std::string CommandLineProblem(CLI::App& app, const std::vector<std::string>& args) {
  const std::string hint =
      "; the subcommands are " + SubcommandList(app) + " (earlyio --help for more)";
  if (args.empty()) {
    return "earlyio: no subcommand given" + hint;
  }
  const std::string& first = args[0];
  if (first == "-h" || first == "--help" || first == "--version") {
    if (args.size() > 1) {
      return "earlyio: unexpected argument '" + Excerpt(args[1]) + "' after " + first;
    }
    return "";
  }
  if (first == "help") {
    return "";
  }
  if (first.rfind('-', 0) == 0) {
    return "earlyio: unknown option " + first + hint;
  }
  CLI::App* sub = SubcommandNamed(app, first);
  if (sub == nullptr) {
    return "earlyio: '" + first + "' is not a subcommand" + hint;
  }
  std::string command = "earlyio " + first;
  size_t next = 1;
  // A subcommand of the subcommand (`image insert`): its options are checked.
  while (next < args.size() && SubcommandNamed(*sub, args[next]) != nullptr) {
    sub = SubcommandNamed(*sub, args[next]);
    command += " " + args[next++];
  }
  std::string at = command + ": ";
  bool help = false;
  for (size_t i = next; i < args.size() && args[i] != "--"; ++i) {
    help = help || args[i] == "-h" || args[i] == "--help";
  }
  // A subcommand that only groups others (`image`) names them when one is missing.
  if (sub->get_require_subcommand_min() > 0 && !help) {
    if (next == args.size() || args[next].rfind('-', 0) == 0) {
      return at + "a subcommand is required: " + SubcommandList(*sub, " or ");
    }
    return at + "'" + Excerpt(args[next]) + "' is not a subcommand; the subcommands are " +
           SubcommandList(*sub);
  }
  // Words that are not options fill the subcommand's positionals (`whereis ADDRESS`,
  // `image list IMAGE`), one each; any further word stands alone. After "--" every word is one.
  std::vector<const CLI::Option*> positionals;
  for (const CLI::Option* option : sub->get_options()) {
    if (option->get_positional()) {
      positionals.push_back(option);
    }
  }
  size_t filled = 0;
  bool options_ended = false;
  std::set<std::string> seen;
  for (size_t i = next; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && (arg == "-h" || arg == "--help")) {
      continue;
    }
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      if (filled < positionals.size()) {
        if (TakesFile(positionals[filled]->get_name()) && arg.empty()) {
          return at + positionals[filled]->get_name() + ": an empty file name";
        }
        ++filled;
        continue;
      }
      // A word where a command with optional subcommands (`decode`) expects one of them: one
      // after the command's own options (`decode --json cf8`) goes on into it.
      if (filled == 0 && !Subcommands(*sub).empty()) {
        if (CLI::App* named = options_ended ? nullptr : SubcommandNamed(*sub, arg)) {
          sub = named;
          command += " " + arg;
          at = command + ": ";
          positionals.clear();
          for (const CLI::Option* option : sub->get_options()) {
            if (option->get_positional()) {
              positionals.push_back(option);
            }
          }
          continue;
        }
        return at + "'" + Excerpt(arg) + "' is not a subcommand; the subcommands are " +
               SubcommandList(*sub);
      }
      return at + "unexpected argument '" + Excerpt(arg) + "' (" + command +
             " --help lists the options)";
    }
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    CLI::Option* option = sub->get_option_no_throw(name);
    if (option == nullptr) {
      return at + "unknown option " + name + " (" + command + " --help lists them)";
    }
    // Options that gather several values (--box, --file) may be given again, and so may a flag
    // (--json --json asks for JSON once).
    if (option->get_expected_max() == 1 && !seen.insert(option->get_name()).second) {
      return at + name + " is given twice";
    }
    if (option->get_expected_max() == 0) {
      continue;  // a flag
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return at + name + " needs a value";
    }
    if (TakesFile(option->get_name()) && value.empty()) {
      return at + name + ": an empty file name";
    }
    // An option that gathers several values (--file A B) takes the words that follow.
    while (option->get_expected_max() > 1 && equals == std::string::npos && i + 1 < args.size() &&
           (args[i + 1].size() < 2 || args[i + 1][0] != '-')) {
      if (TakesFile(option->get_name()) && args[i + 1].empty()) {
        return at + name + ": an empty file name";
      }
      ++i;
    }
  }
  for (size_t p = filled; p < positionals.size() && !help; ++p) {
    if (positionals[p]->get_required()) {
      return at + positionals[p]->get_name() + " is required (" + command + " --help)";
    }
  }
  return "";
}

std::string CommandPath(const CLI::App& app) {
  std::string path = app.get_name();
  const CLI::App* at = &app;
  for (;;) {
    std::vector<const CLI::App*> parsed =
        at->get_subcommands([](const CLI::App* sub) { return sub->parsed(); });
    if (parsed.empty()) {
      return path;
    }
    at = parsed.front();
    path += " " + at->get_name();
  }
}

}  // namespace earlyio
