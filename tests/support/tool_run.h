// SPDX-License-Identifier: Apache-2.0
// Helpers for the command tests: temporary files, and running the program itself to see its
// exit status and its two output streams.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/failure.h"

namespace test {

// A file in the test's temporary directory, its name made unique to this process.
inline std::string WriteTempFile(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program's output, line by line, without the line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Help text with its wrapped lines joined: every line break and the indent after it become one
// space.
inline std::string Unwrapped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') {
        ++i;
      }
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// Runs `earlyio <args>` through the shell; `args` is shell text. The output files are named
// after this process, as tests may run side by side.
// With `stdout_to`, standard output goes there instead (and `out` stays empty).
inline ProgramRun RunProgram(const std::string& args, const std::string& stdout_to = "") {
  std::string stem = ::testing::TempDir() + "earlyio_run_" + std::to_string(getpid());
  std::string out = stem + ".out";
  std::string err = stem + ".err";
  std::ofstream(out, std::ios::trunc).close();
  std::string command = std::string(EARLYIO_BINARY) + " " + args + " >" +
                        (stdout_to.empty() ? out : stdout_to) + " 2>" + err;
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

// Runs a command's Run function in this process, with `input` as its standard input; a failure it
// throws is turned into its status and message as the program turns it.
template <typename Options, typename Run>
int StatusOf(const Options&, std::ostream& err, Run run) {
  try {
    return run();
  } catch (...) {
    if constexpr (requires { Options::kCommand; }) {
      return earlyio::StatusOfFailure(err, Options::kCommand);
    } else {
      return earlyio::StatusOfFailure(err, "");
    }
  }
}
template <typename Options>
ProgramRun RunInProcess(int (*run)(const Options&, std::ostream&, std::ostream&, std::istream&),
                        const Options& options, const std::string& input = "") {
  std::ostringstream out, err;
  std::istringstream in(input);
  int status = StatusOf(options, err, [&] { return run(options, out, err, in); });
  return {status, out.str(), err.str()};
}
template <typename Options>
ProgramRun RunInProcess(int (*run)(const Options&, std::ostream&, std::ostream&),
                        const Options& options) {
  std::ostringstream out, err;
  int status = StatusOf(options, err, [&] { return run(options, out, err); });
  return {status, out.str(), err.str()};
}

}  // namespace test
