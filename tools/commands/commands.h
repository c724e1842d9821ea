// The six subcommands of `earlyio`: boot, csr, pcie, map, whereis and image. Each adds itself to
// the application and, when chosen, stores its exit status in `status`.
#pragma once

#include <CLI/CLI.hpp>

namespace earlyio {

void AddBootCommand(CLI::App& app, int& status);
void AddCsrCommand(CLI::App& app, int& status);
void AddPcieCommand(CLI::App& app, int& status);
void AddMapCommand(CLI::App& app, int& status);
void AddWhereisCommand(CLI::App& app, int& status);
void AddImageCommand(CLI::App& app, int& status);

}  // namespace earlyio
