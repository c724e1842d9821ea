#include "tools/cli/application.h"

#include "tools/cli/command_line.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/help_format.h"
#include "tools/commands/commands.h"
#include "tools/commands/image_command.h"

namespace earlyio {

void BuildApplication(CLI::App& app, int& status, const std::string& version) {
  app.description(
      "earlyio: the early I/O firmware module on a simulated server board.\n"
      "Runs the module's own code over a behavioural model of the board and reports what the "
      "hardware would see.");
  app.name("earlyio");
  app.formatter(std::make_shared<WrappingFormatter>());
  app.set_version_flag("--version", "earlyio " + version, "Print the version and exit");
  app.require_subcommand(1);
  app.footer(FooterWithExitStatus(
      "'earlyio help SUBCOMMAND' or 'earlyio SUBCOMMAND --help' tells more; '--' ends the "
      "options."));
  AddBootCommand(app, status);
  AddCsrCommand(app, status);
  AddPcieCommand(app, status);
  AddMapCommand(app, status);
  AddWhereisCommand(app, status);
  AddImageCommand(app, status);
  NamePlaceholders(app);
}

}  // namespace earlyio
