// SPDX-License-Identifier: Apache-2.0
// The options of the table on one subcommand: each added to the parser with its names, help
// and placeholder, and, once the command line is parsed, its words read by its kind into the
// command's own typed value.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/vocabulary/option_table.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace earlyio {

enum class Need : uint8_t {
  kOptional,
  kRequired,
  kUnlessBatch,  // required, unless the subcommand's --batch is given
};

// The end of the help of an option that one request needs and a batch does without.
constexpr const char kRequiredUnlessBatch[] = "; required, unless --batch";

class OptionBinder {
 public:
  explicit OptionBinder(CLI::App* command) : command_(command) {}

  CLI::Option* Flag(OptionId id, bool& target);
  // Words kept as written: files, GUIDs, text.
  CLI::Option* Word(OptionId id, std::string& target, Need need = Need::kOptional);
  CLI::Option* Word(OptionId id, std::optional<std::string>& target);
  CLI::Option* Words(OptionId id, std::vector<std::string>& target, Need need = Need::kOptional);

  // A value read by `read(row, word, name)`, which throws InputError for a value it refuses.
  template <typename T, typename Read>
  CLI::Option* Value(OptionId id, std::optional<T>& target, Need need, Read read) {
    return Add(id, need,
               [&target, read](const OptionRow& row, const std::vector<std::string>& w,
                               const std::string& name) {
                 target = static_cast<T>(read(row, w.front(), name));
               });
  }
  template <typename T, typename Read>
  CLI::Option* Value(OptionId id, T& target, Need need, Read read) {
    return Add(id, need,
               [&target, read](const OptionRow& row, const std::vector<std::string>& w,
                               const std::string& name) { target = read(row, w.front(), name); });
  }
  // A value read from all the words given, by `read(row, words, name)`.
  template <typename T, typename Read>
  CLI::Option* FromWords(OptionId id, T& target, Need need, Read read) {
    return Add(id, need,
               [&target, read](const OptionRow& row, const std::vector<std::string>& words,
                               const std::string& name) { target = read(row, words, name); });
  }
  template <typename T, typename Read>
  CLI::Option* Values(OptionId id, std::vector<T>& target, Read read) {
    return Add(id, Need::kOptional,
               [&target, read](const OptionRow& row, const std::vector<std::string>& words,
                               const std::string& name) {
                 target.clear();
                 for (const std::string& word : words) {
                   target.push_back(static_cast<T>(read(row, word, name)));
                 }
               });
  }

  // Reads every option given into its value, in the order they were added; then names every
  // option needed unless --batch that is missing when --batch is not given. Throws InputError.
  void Read() const;

 private:
  using Store = std::function<void(const OptionRow&, const std::vector<std::string>&,
                                   const std::string& name)>;
  CLI::Option* Add(OptionId id, Need need, Store store);

  struct Bound {
    const OptionRow* row;
    CLI::Option* option;
    Need need;
    std::shared_ptr<std::vector<std::string>> words;
    Store store;
  };
  CLI::App* command_;
  std::vector<Bound> bound_;
};

// Readers for Value(), by the option's kind.
uint64_t ReadNumberWord(const OptionRow& row, const std::string& word, const std::string& name);
uint8_t ReadBoxWord(const OptionRow& row, const std::string& word, const std::string& name);
uint8_t ReadBitsWord(const OptionRow& row, const std::string& word, const std::string& name);

}  // namespace earlyio
