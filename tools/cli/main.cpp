// SPDX-License-Identifier: Apache-2.0
// earlyio: runs the early I/O module on the simulated board and shows what it does.
#include <unistd.h>

#include <iostream>
#include <new>

#include "tools/cli/application.h"
#include "tools/cli/checked_output.h"
#include "tools/cli/exit_status.h"

int main(int argc, char** argv) {
  // Every write to standard output is checked; the first failure decides the exit status.
  earlyio::CheckedOutput output(STDOUT_FILENO);
  std::cout.rdbuf(&output);
  int status;
  try {
    status = earlyio::RunCommandLine({argv + 1, argv + argc}, EARLYIO_VERSION);
  } catch (const std::bad_alloc&) {
    std::cerr << "earlyio: out of memory\n";
    status = earlyio::kExitBadInput;
  }
  int error = output.Finish();
  std::cout.rdbuf(nullptr);
  if (error != 0) {
    std::string line = earlyio::OutputFailure(error);
    if (!line.empty()) {
      std::cerr << line << "\n";
    }
    return earlyio::kExitWriteError;
  }
  return status;
}
