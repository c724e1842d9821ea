// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/option_binding.h"

#include <CLI/CLI.hpp>

#include "tools/registers/box_names.h"
#include "tools/report/csr_report.h"
#include "tools/report/map_report.h"
#include "tools/report/pcie_report.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/input_error.h"

namespace earlyio {

namespace {

// `text` with {CsrAnswer}, {PcieAnswer}, {MapEntry} and {WhereisEntry} written as the keys of
// those answers.
std::string WithAnswerKeys(std::string text) {
  for (const auto& [name, keys] : {std::pair{std::string_view("{CsrAnswer}"), &CsrAnswerKeys},
                                   {std::string_view("{PcieAnswer}"), &PcieAnswerKeys},
                                   {std::string_view("{MapEntry}"), &MapEntryKeys},
                                   {std::string_view("{WhereisEntry}"), &WhereisEntryKeys}}) {
    const size_t at = text.find(name);
    if (at != std::string::npos) {
      text.replace(at, name.size(), keys());
    }
  }
  return text;
}

// The help as the table writes it, with what the kind adds: a box option names every box type.
std::string HelpOf(const OptionRow& row) {
  std::string help = WithExitStatuses(WithAnswerKeys(row.help));
  if (row.kind == ValueKind::kBox) {
    help += " (" + BoxNameList() + ")";
  }
  if (row.need == Need::kUnlessBatch) {
    help += kRequiredUnlessBatch;
  }
  return help;
}

// "a, b and c".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

}  // namespace

CLI::Option* OptionBinder::Bind(const OptionRow& row) {
  if (row.kind == ValueKind::kFlag) {
    auto flag = std::make_shared<bool>(false);
    bound_.push_back({&row, std::make_shared<std::vector<std::string>>(), flag});
    return command_->add_flag(row.names, *flag, HelpOf(row));
  }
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
          if ((row.kind == ValueKind::kFile || row.kind == ValueKind::kBatch) && word.empty()) {
            throw CLI::ValidationError(name + ": an empty file name");
          }
        }
        *words = given;
      },
      HelpOf(row));
  // A positional takes its one word; a further word is left over for the parser to refuse.
  if (!positional) {
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
  if (row.times != Times::kGather) {
    option->expected(1);
    option->allow_extra_args(false);
  }
  option->type_name(Placeholder(row.kind));
  if (row.need == Need::kRequired) {
    option->required();
  }
  bound_.push_back({&row, words, nullptr});
  return option;
}

void OptionBinder::Read(OptionValues& values) const {
  bool batch = false;
  for (const Bound& b : bound_) {
    if (b.Given()) {
      values.Set(b.row->id, ReadOptionWords(*b.row, *b.words, OptionName(*b.row)));
      batch = batch || b.row->kind == ValueKind::kBatch;
    }
  }
  std::vector<std::string> refused;
  std::vector<std::string> missing;
  for (const Bound& b : bound_) {
    if (b.Given() && !b.row->with_batch && b.row->kind != ValueKind::kBatch) {
      refused.push_back(OptionName(*b.row));
    }
    if (b.row->need == Need::kUnlessBatch && !b.Given()) {
      missing.push_back(OptionName(*b.row));
    }
  }
  if (batch && !refused.empty()) {
    throw InputError("--batch takes its requests from the file; give no " + Listed(refused) +
                     " with it");
  }
  if (!batch && !missing.empty()) {
    throw InputError(RequiredUnlessBatchMessage(missing));
  }
}

}  // namespace earlyio
