// earlyio: runs the early I/O module on the simulated board and shows what it does.
#include <iostream>

#include "tools/commands.h"
#include "tools/image_command.h"
#include "tools/input_error.h"

int main(int argc, char** argv) {
  CLI::App app{
      "earlyio: the early I/O firmware module on a simulated server board.\n"
      "Runs the module's own code over a behavioural model of the board and reports what the "
      "hardware would see."};
  // A run without a subcommand, or with more than one, is a parse error.
  app.require_subcommand(1);
  int status = earlyio::kExitOk;
  // Each Add function gets `status` by reference for its subcommand to set; main returns it after
  // a successful parse.
  earlyio::AddBootCommand(app, status);
  earlyio::AddCsrCommand(app, status);
  earlyio::AddPcieCommand(app, status);
  earlyio::AddMapCommand(app, status);
  earlyio::AddImageCommand(app, status);
  // Help requests exit through app.exit; any other parse error is one line on stderr and exit
  // status 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "earlyio: " << e.what() << "\n";
    return earlyio::kExitBadInput;
  }
  return status;
}
