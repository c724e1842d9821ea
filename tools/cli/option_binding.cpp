// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/option_binding.h"

#include <CLI/CLI.hpp>

#include "tools/input/option_values.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/input_error.h"
#include "tools/registers/box_names.h"

namespace earlyio {

namespace {

// The help as the table writes it, with what the kind adds: a box option names every box type.
std::string HelpOf(const OptionRow& row, Need need) {
  std::string help = WithExitStatuses(row.help);
  if (row.kind == ValueKind::kBox) {
    help += " (" + BoxNameList() + ")";
  }
  if (need == Need::kUnlessBatch) {
    help += kRequiredUnlessBatch;
  }
  return help;
}

}  // namespace

CLI::Option* OptionBinder::Flag(OptionId id, bool& target) {
  const OptionRow& row = Option(id);
  return command_->add_flag(row.names, target, WithExitStatuses(row.help));
}

CLI::Option* OptionBinder::Word(OptionId id, std::string& target, Need need) {
  return Add(id, need,
             [&target](const OptionRow&, const std::vector<std::string>& words,
                       const std::string&) { target = words.front(); });
}

CLI::Option* OptionBinder::Word(OptionId id, std::optional<std::string>& target) {
  return Add(id, Need::kOptional,
             [&target](const OptionRow&, const std::vector<std::string>& words,
                       const std::string&) { target = words.front(); });
}

CLI::Option* OptionBinder::Words(OptionId id, std::vector<std::string>& target, Need need) {
  return Add(id, need,
             [&target](const OptionRow&, const std::vector<std::string>& words,
                       const std::string&) { target = words; });
}

CLI::Option* OptionBinder::Add(OptionId id, Need need, Store store) {
  const OptionRow& row = Option(id);
  auto words = std::make_shared<std::vector<std::string>>();
  const bool positional = row.names[0] != '-';
  const std::string name = OptionName(row);
  // The parser hands over every word given; a second use of a one-value option and an empty
  // file name are refused here, before the parser checks what is required.
  CLI::Option* option = command_->add_option_function<std::vector<std::string>>(
      row.names,
      [words, &row, name](const std::vector<std::string>& given) {
        if (row.times == Times::kOnce && given.size() > 1) {
          throw CLI::ValidationError(name + " is given twice");
        }
        for (const std::string& word : given) {
          if (row.kind == ValueKind::kFile && word.empty()) {
            throw CLI::ValidationError(name + ": an empty file name");
          }
        }
        *words = given;
      },
      HelpOf(row, need));
  // A positional takes its one word; a further word is left over for the parser to refuse.
  if (!positional) {
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  if (row.times != Times::kGather) {
    option->expected(1);
    option->allow_extra_args(false);
  }
  option->type_name(Placeholder(row.kind));
  if (need == Need::kRequired) {
    option->required();
  }
  bound_.push_back({&row, option, need, words, std::move(store)});
  return option;
}

void OptionBinder::Read() const {
  bool batch = false;
  for (const Bound& b : bound_) {
    const std::string name = OptionName(*b.row);
    if (!b.words->empty()) {
      b.store(*b.row, *b.words, name);
      batch = batch || name == "--batch";
    }
  }
  std::vector<std::string> missing;
  for (const Bound& b : bound_) {
    if (b.need == Need::kUnlessBatch && b.words->empty()) {
      missing.push_back(OptionName(*b.row));
    }
  }
  if (batch || missing.empty()) {
    return;
  }
  throw InputError(RequiredUnlessBatchMessage(missing));
}

uint64_t ReadNumberWord(const OptionRow& row, const std::string& word, const std::string& name) {
  return ReadNumberValue(row, word, name);
}

uint8_t ReadBoxWord(const OptionRow&, const std::string& word, const std::string& name) {
  return ReadBoxValue(word, name);
}

uint8_t ReadBitsWord(const OptionRow&, const std::string& word, const std::string& name) {
  return ReadBitsValue(word, name);
}

}  // namespace earlyio
