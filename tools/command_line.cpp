/*
 * Checks the argument list word by word before the parser sees it. CommandLineProblem returns the
 * one message line, or "" when the line is fine or asks for help or the version. NamePlaceholders
 * sets each subcommand option's placeholder from its name. SubcommandList builds the list of
 * subcommands that each message's hint ends with.
 */
#include "tools/command_line.h"

#include <set>

#include "tools/input_error.h"

namespace earlyio {

namespace {

// Options whose value names a file.
bool TakesFile(const std::string& name) {
  // These three names, and no others, get the FILE placeholder and the empty-file-name check.
  return name == "--board" || name == "--topology" || name == "--batch";
}

}  // namespace

void NamePlaceholders(CLI::App& app) {
  // Covers the subcommands' options only, not the application's own.
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
    for (CLI::Option* option : sub->get_options()) {
      const std::string name = option->get_name();
      // An option that takes no value (expected max 0) is a flag and gets no placeholder. --help
      // is skipped too.
      if (option->get_expected_max() == 0 || name == "--help") {
        continue;
      }
      option->type_name(TakesFile(name)    ? "FILE"
                        : name == "--box"  ? "BOX"
                        : name == "--size" ? "BITS"
                                           : "N");
    }
  }
}

// No subcommands give "", one gives its name alone, three give "a, b and c".
std::string SubcommandList(const CLI::App& app) {
  std::vector<const CLI::App*> subs = app.get_subcommands([](const CLI::App*) { return true; });
  std::string text;
  for (size_t i = 0; i < subs.size(); ++i) {
    text += i == 0 ? "" : (i + 1 == subs.size() ? " and " : ", ");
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
  // These are left for the parser to handle, so no problem is reported.
  if (first == "-h" || first == "--help" || first == "--version" || first == "help") {
    return "";
  }
  // Any other first word starting with '-' is treated as an unknown option of the program itself.
  if (first.rfind('-', 0) == 0) {
    return "earlyio: unknown option " + first + hint;
  }
  CLI::App* sub = nullptr;
  for (CLI::App* s : app.get_subcommands([](CLI::App*) { return true; })) {
    if (s->get_name() == first) {
      sub = s;
    }
  }
  if (sub == nullptr) {
    return "earlyio: '" + first + "' is not a subcommand" + hint;
  }
  const std::string at = "earlyio " + first + ": ";
  std::set<std::string> seen;
  // Starts after the subcommand's name. The `seen` set is keyed by the name as written.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      continue;
    }
    // Option values are passed over below, so any other word stands alone: no subcommand
    // takes one.
    if (arg.size() < 2 || arg[0] != '-') {
      return at + "unexpected argument '" + Excerpt(arg) + "' (earlyio " + first +
             " --help lists the options)";
    }
    // "--box=CHA0" is split at '=' into the name "--box" and its value. Without '=', the next word
    // is the value.
    size_t equals = arg.find('=');
    std::string name = arg.substr(0, equals);
    CLI::Option* option = sub->get_option_no_throw(name);
    if (option == nullptr) {
      return at + "unknown option " + name + " (earlyio " + first + " --help lists them)";
    }
    if (!seen.insert(name).second) {
      return at + name + " is given twice";
    }
    if (option->get_expected_max() == 0) {
      continue;  // a flag
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next word is taken whatever it is: in "--socket --box", "--box" becomes the socket's
      // value.
      value = args[++i];
    } else {
      return at + name + " needs a value";
    }
    // Refuses "--board=" and "--board ''" before any file is opened.
    if (TakesFile(name) && value.empty()) {
      return at + name + ": an empty file name";
    }
  }
  return "";
}

}  // namespace earlyio
