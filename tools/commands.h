// The subcommands of `earlyio`. Each adds itself to the application and, when chosen, stores
// its exit status in `status`.
#pragma once

#include <CLI/CLI.hpp>

namespace earlyio {

void AddBootCommand(CLI::App& app, int& status);

}  // namespace earlyio
