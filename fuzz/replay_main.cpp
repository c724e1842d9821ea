// SPDX-License-Identifier: Apache-2.0
// Runs a fuzz target over files and directories of inputs, for the build without libFuzzer:
// the seed corpora and the regression inputs go through every invariant on each test run.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz_support.h"

namespace {

int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int inputs = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
          inputs += RunFile(entry.path());
        }
      }
    } else if (std::filesystem::exists(path)) {
      inputs += RunFile(path);
    }
  }
  std::cout << argv[0] << ": " << inputs << " inputs, every invariant held\n";
  return 0;
}
