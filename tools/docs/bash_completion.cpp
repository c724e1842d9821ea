// SPDX-License-Identifier: Apache-2.0
#include "tools/docs/bash_completion.h"

#include <CLI/CLI.hpp>

#include "tools/cli/application.h"
#include "tools/docs/command_tree.h"

namespace earlyio::docs {

namespace {

// Words are joined by single spaces with none before the first, so {"a", "b"} gives "a b" and an
// empty list gives "". The result feeds the compgen -W lists and the generated subcommands and
// options variables.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// `case` patterns: "path word" for each word, quoted, joined by |.
std::string Patterns(const std::string& path, const std::vector<std::string>& words) {
  // For example, path `earlyio map` with words `--topology` and `--json` gives `"earlyio map
  // --topology"|"earlyio map --json"`, which the script matches against "$path $word" or "$path
  // $prev".
  std::string out;
  for (const std::string& word : words) {
    out += (out.empty() ? "" : "|") + ("\"" + path + " " + word + "\"");
  }
  return out;
}

}  // namespace

// Builds the CLI::App the program runs, walks it with CommandTree and gathers shell text per
// command before wrapping it in a bash function. That function follows the finished words to a
// command path, completes an option's value from the previous word, and otherwise offers options,
// subcommands or file names for that path.
std::string BashCompletion() {
  CLI::App app;
  int status = 0;
  BuildApplication(app, status, "");
  const std::vector<Command> tree = CommandTree(app);
  // Per command: its subcommands, its options, the options whose value is a file, the
  // options that take some other value, and whether its arguments are files.
  std::string descend;
  std::string file_values;
  std::string other_values;
  std::string word_values;  // case arms: an option whose values are a list of words
  std::string offers;
  const std::string name = app.get_name();
  const std::string help_path = name + " help";
  for (const Command& command : tree) {
    // `help` gets no offers arm and none of its options are listed. The arm added after the loop
    // leaves path unchanged and sets help instead.
    if (command.path == help_path) {
      continue;  // `help` walks the other commands' names, below
    }
    std::vector<std::string> subcommands;
    for (const CLI::App* sub : command.subcommands) {
      subcommands.push_back(sub->get_name());
      // `help` stays among the subcommands offered, but gets no descend arm here.
      if (command.path + " " + sub->get_name() == help_path) {
        continue;
      }
      // A descend arm, e.g. for `earlyio` and `image`: "earlyio image") path="earlyio image" ;; so
      // a finished word naming a subcommand moves path down one level.
      descend += "      \"" + command.path + " " + sub->get_name() + "\") path=\"" + command.path +
                 " " + sub->get_name() + "\" ;;\n";
    }
    std::vector<std::string> options;
    std::vector<std::string> files;
    std::vector<std::string> values;
    for (const CLI::Option* option : command.options) {
      for (const std::string& name : OptionNames(*option)) {
        options.push_back(name);
        // Only options that take a value enter files or values, because the generated loop skips
        // the word after them, which it must not do after a flag.
        if (option->get_expected_max() > 0) {
          (TakesFile(command.path, *option) ? files : values).push_back(name);
          const std::vector<std::string> words = ValueWords(command.path, *option);
          if (!words.empty()) {
            word_values += "    \"" + command.path + " " + name +
                           "\")\n      COMPREPLY=($(compgen -W \"" + Join(words) +
                           "\" -- \"$cur\"))\n      return ;;\n";
          }
        }
      }
    }
    if (!files.empty()) {
      file_values += (file_values.empty() ? "" : "|") + Patterns(command.path, files);
    }
    if (!values.empty()) {
      other_values += (other_values.empty() ? "" : "|") + Patterns(command.path, values);
    }
    bool file_arguments = false;
    for (const CLI::Option* positional : command.positionals) {
      file_arguments = file_arguments || TakesFile(command.path, *positional);
    }
    offers += "    \"" + command.path + "\")\n";
    offers += "      subcommands=\"" + Join(subcommands) + "\"\n";
    offers += "      options=\"" + Join(options) + "\"\n";
    offers += std::string("      files=") + (file_arguments ? "1" : "") + " ;;\n";
  }
  // `earlyio help image insert`: after `help`, the words name subcommands as they would
  // without it, and only subcommands are offered.
  descend += "      \"" + help_path + "\") help=1 ;;\n";

  std::string out;
  out += "# bash completion for " + name + "(1), written at build time from its command line.\n";
  out += "_" + name + "()\n{\n";
  out += "  local cur=${COMP_WORDS[COMP_CWORD]} prev= path=" + name + " i word\n";
  out += "  local subcommands= options= files= help=\n";
  out += "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n";
  out += "  # The command named by the words already finished; an option's value is skipped. The\n";
  out += "  # word being typed chooses nothing: it is completed.\n";
  out += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  out += "    word=${COMP_WORDS[i]}\n";
  // With no option taking a value, the pattern list would be empty, so the skip case is left out.
  if (!file_values.empty() || !other_values.empty()) {
    std::string both =
        file_values + (file_values.empty() || other_values.empty() ? "" : "|") + other_values;
    out += "    case \"$path $word\" in\n      " + both + ") ((i++)); continue ;;\n    esac\n";
  }
  out += "    case \"$path $word\" in\n" + descend + "    esac\n";
  out += "  done\n";
  out += "  [[ -z $help ]] && case \"$path $prev\" in\n";
  if (!file_values.empty()) {
    out += "    " + file_values + ")\n";
    out += "      compopt -o filenames 2>/dev/null\n";
    out += "      COMPREPLY=($(compgen -f -- \"$cur\"))\n      return ;;\n";
  }
  // Word-list arms are written before the other-values arm, and bash takes the first matching case
  // pattern. So an option with a word list completes from it, although its pattern is also in
  // other_values.
  out += word_values;
  if (!other_values.empty()) {
    out += "    " + other_values + ")\n      COMPREPLY=()\n      return ;;\n";
  }
  out += "  esac\n";
  out += "  case \"$path\" in\n" + offers + "  esac\n";
  // After `help`, path stays where the words led, so `earlyio help image` reads as `earlyio
  // image`. Clearing options and files leaves only subcommands to offer.
  out += "  [[ -n $help ]] && options= files=\n";
  out += "  if [[ $cur == -* ]]; then\n";
  out += "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n";
  out += "  elif [[ -n $subcommands ]]; then\n";
  out += "    COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n";
  out += "  elif [[ -n $files ]]; then\n";
  out += "    compopt -o filenames 2>/dev/null\n";
  out += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  out += "  else\n    COMPREPLY=()\n  fi\n";
  out += "}\n";
  out += "complete -F _" + name + " " + name + "\n";
  return out;
}

}  // namespace earlyio::docs
