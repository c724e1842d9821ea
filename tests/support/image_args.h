// SPDX-License-Identifier: Apache-2.0
// `image insert` and `image ffs` requests as the command line writes them, each option's words,
// run through the program's own reading of options in this process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/command_line_run.h"

namespace test {

struct InsertArgs {
  std::string image{};
  std::string volume{};
  std::vector<std::string> files{};
  bool apriori = false;
  std::string output{};
  bool json = false;
  bool any_machine = false;
};

struct FfsArgs {
  std::string pe32{};
  std::string guid{};
  std::string name{};
  std::vector<std::string> depex{"true"};
  std::optional<std::string> version{};
  std::string output{};
};

inline ProgramRun RunInsert(const InsertArgs& a, const std::string& input = "") {
  std::vector<std::string> words{"image", "insert", a.image, "--volume", a.volume, "--file"};
  words.insert(words.end(), a.files.begin(), a.files.end());
  words.insert(words.end(), {"-o", a.output});
  for (const auto& [flag, set] :
       {std::pair{"--apriori", a.apriori}, {"--json", a.json}, {"--any-machine", a.any_machine}}) {
    if (set) {
      words.push_back(flag);
    }
  }
  return RunWords(words, input);
}

inline ProgramRun RunFfs(const FfsArgs& a, const std::string& input = "") {
  std::vector<std::string> words{"image",  "ffs",  "--pe32",   a.pe32,   "--guid", a.guid,
                                 "--name", a.name, "--output", a.output, "--depex"};
  words.insert(words.end(), a.depex.begin(), a.depex.end());
  if (a.version) {
    words.insert(words.end(), {"--version", *a.version});
  }
  return RunWords(words, input);
}

}  // namespace test
