// SPDX-License-Identifier: Apache-2.0
// The rows of the option table on one subcommand: each added to the parser with its names, help,
// placeholder and need, and, once the command line is parsed, its words read by its kind into
// the subcommand's values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/input/option_values.h"
#include "tools/vocabulary/option_table.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace earlyio {

// The end of the help of an option that one request needs and a batch does without.
constexpr const char kRequiredUnlessBatch[] = "; required, unless --batch";

class OptionBinder {
 public:
  explicit OptionBinder(CLI::App* command) : command_(command) {}

  // Adds the row's option to the subcommand.
  CLI::Option* Bind(const OptionRow& row);

  // Reads every option given into `values`, in the order they were added. Then refuses, with
  // --batch, the options that may not go with it, and without it, names every option needed
  // unless --batch that is missing. Throws InputError.
  void Read(OptionValues& values) const;

 private:
  struct Bound {
    const OptionRow* row;
    std::shared_ptr<std::vector<std::string>> words;
    std::shared_ptr<bool> flag;  // a flag's
    bool Given() const { return flag ? *flag : !words->empty(); }
  };
  CLI::App* command_;
  std::vector<Bound> bound_;
};

}  // namespace earlyio
