// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/command_line.h"

#include <algorithm>
#include <optional>

#include "tools/vocabulary/input_error.h"

namespace earlyio {

namespace {

std::vector<CLI::App*> Subcommands(CLI::App& app) {
  return app.get_subcommands([](CLI::App*) { return true; });
}

// The subcommand the parser went deepest into.
CLI::App* Deepest(CLI::App& app) {
  CLI::App* at = &app;
  for (;;) {
    std::vector<CLI::App*> parsed =
        at->get_subcommands([](CLI::App* sub) { return sub->parsed(); });
    if (parsed.empty()) {
      return at;
    }
    at = parsed.front();
  }
}

// A word the parser could not place: the first one left over, deepest subcommand first.
std::optional<std::string> LeftOver(CLI::App* at) {
  for (; at != nullptr; at = at->get_parent()) {
    std::vector<std::string> words = at->remaining(false);
    if (!words.empty()) {
      return words.front();
    }
  }
  return std::nullopt;
}

// A word meant as an option: it starts with '-' and stands before any "--".
bool IsOptionWord(const std::string& word, const std::vector<std::string>& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return word.size() >= 2 && word[0] == '-' && std::find(args.begin(), end, word) != end;
}

}  // namespace

CLI::App* SubcommandNamed(CLI::App& app, const std::string& name) {
  for (CLI::App* sub : Subcommands(app)) {
    if (sub->get_name() == name) {
      return sub;
    }
  }
  return nullptr;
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

std::string ParseErrorMessage(CLI::App& app, const std::vector<std::string>& args,
                              const CLI::ParseError& error) {
  CLI::App* at = Deepest(app);
  const bool top = at == &app;
  const std::string command = CommandPath(app);
  const std::string prefix = command + ": ";
  const std::string hint =
      "; the subcommands are " + SubcommandList(app) + " (earlyio --help for more)";
  const bool wants_subcommand = !Subcommands(*at).empty() && at->get_subcommands([](CLI::App* sub) {
                                                                 return sub->parsed();
                                                               }).empty();
  const bool subcommand_missing = wants_subcommand && at->get_require_subcommand_min() > 0;
  // An option at the end of the line, or before another option, has no value: the parser names
  // it before its first ':' (and may leave the next option's value over, which is not the fault).
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::string what = error.what();
    return prefix + what.substr(0, what.find(':')) + " needs a value";
  }
  // The parser gives an option its one value even when the next word is another option
  // (`--socket --box CHA0`): that option's value is then left over, but the fault is the value
  // missing before it.
  for (CLI::App* app_at = at; app_at != nullptr; app_at = app_at->get_parent()) {
    for (const CLI::Option* option : app_at->get_options()) {
      for (const std::string& value : option->results()) {
        if (IsOptionWord(value, args) && app_at->get_option_no_throw(value) != nullptr) {
          return prefix + option->get_name() + " needs a value";
        }
      }
    }
  }
  // A flag given a value it cannot read: "Could not convert: --json = maybe".
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    const std::string what = error.what();
    const size_t name = what.find(": "), value = what.find(" = ");
    if (name != std::string::npos && value != std::string::npos && name < value) {
      return prefix + what.substr(name + 2, value - name - 2) + ": '" +
             Excerpt(what.substr(value + 3)) + "' is not a value it takes (give it alone)";
    }
  }
  std::optional<std::string> word = LeftOver(at);
  // A group of subcommands (`image`) given an option of none of them: the choice is missing.
  if (word && IsOptionWord(*word, args) && subcommand_missing && !top) {
    word.reset();
  }
  if (word) {
    if (IsOptionWord(*word, args)) {
      return prefix + "unknown option " + *word +
             (top ? hint : " (" + command + " --help lists them)");
    }
    if (wants_subcommand) {
      return prefix + "'" + Excerpt(*word) + "' is not a subcommand" +
             (top ? hint : "; the subcommands are " + SubcommandList(*at));
    }
    return prefix + "unexpected argument '" + Excerpt(*word) + "' (" + command +
           " --help lists the options)";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr ||
      dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    if (subcommand_missing) {
      return top ? prefix + "no subcommand given" + hint
                 : prefix + "a subcommand is required: " + SubcommandList(*at, " or ");
    }
    for (const CLI::Option* option : at->get_options()) {
      if (option->get_required() && option->count() == 0) {
        return prefix + option->get_name() + " is required" +
               (option->get_positional() ? " (" + command + " --help)" : "");
      }
    }
  }
  return prefix + error.what();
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
