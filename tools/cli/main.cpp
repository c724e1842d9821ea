// SPDX-License-Identifier: Apache-2.0
// earlyio: runs the early I/O module on the simulated board and shows what it does.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <new>

#include "earlyio/register_access.h"
#include "tools/cli/application.h"
#include "tools/cli/checked_output.h"
#include "tools/cli/failure.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/vocabulary/message.h"

int main(int argc, char** argv) {
  // A closed pipe is an error of the write, not a signal: the messages already written for the
  // answers the reader took still reach standard error, and then SIGPIPE ends the program, as
  // it would have (unless it came ignored).
  const auto sigpipe = std::signal(SIGPIPE, SIG_IGN);
  // Every write to standard output is checked; the first failure decides the exit status.
  earlyio::CheckedOutput output(STDOUT_FILENO);
  std::cout.rdbuf(&output);
  // Standard error is written in blocks too (a batch may write a line there for every request).
  // When both streams lead to one place, they share standard output's buffer, and so keep the
  // order in which their lines were written.
  earlyio::CheckedOutput errors(STDERR_FILENO);
  std::streambuf* stderr_buffer =
      std::cerr.rdbuf(earlyio::SameDestination(STDOUT_FILENO, STDERR_FILENO) ? &output : &errors);
  std::cerr.unsetf(std::ios::unitbuf);
  std::cerr.tie(nullptr);
  int status;
  try {
    // The version the public header gives the module (its test holds it to the project's).
    status = earlyio::RunCommandLine({argv + 1, argv + argc},
                                     std::to_string(EARLYIO_VERSION_MAJOR) + "." +
                                         std::to_string(EARLYIO_VERSION_MINOR) + "." +
                                         std::to_string(EARLYIO_VERSION_PATCH));
  } catch (...) {
    status = earlyio::StatusOfFailure(std::cerr, "");
  }
  errors.Flush();
  int error = output.Finish();
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(stderr_buffer);
  std::cerr.setf(std::ios::unitbuf);
  if ((error == EPIPE || errors.error() == EPIPE) && sigpipe == SIG_DFL) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  if (error != 0) {
    std::string line = earlyio::OutputFailure(error);
    if (!line.empty()) {
      std::cerr << line << "\n";
    }
    return earlyio::kExitWriteError;
  }
  return status;
}
