// Helpers for the command tests: temporary files, and running the program itself to see its
// exit status and its two output streams.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace test {

inline std::string WriteTempFile(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// Runs `earlyio <args>` through the shell; `args` is shell text.
inline ProgramRun RunProgram(const std::string& args) {
  std::string out = ::testing::TempDir() + "earlyio_run.out";
  std::string err = ::testing::TempDir() + "earlyio_run.err";
  std::string command = std::string(EARLYIO_BINARY) + " " + args + " >" + out + " 2>" + err;
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

}  // namespace test
