// SPDX-License-Identifier: Apache-2.0
// Running the program's command line in this process: the words as a shell would pass them,
// the two output streams and the exit status, as the program would give them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"
#include "tools/cli/application.h"

namespace test {

inline ProgramRun RunWords(const std::vector<std::string>& words, const std::string& input = "") {
  std::ostringstream out, err;
  std::istringstream in(input);
  int status = earlyio::RunCommandLine(words, "test", out, err, in);
  return {status, out.str(), err.str()};
}

}  // namespace test
