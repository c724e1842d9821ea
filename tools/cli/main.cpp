// earlyio: runs the early I/O module on the simulated board and shows what it does.
#include <unistd.h>

#include <iostream>
#include <new>
#include <variant>

#include "tools/cli/application.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/checked_output.h"
#include "tools/cli/command_line.h"
#include "tools/commands/commands.h"
#include "tools/cli/help_format.h"
#include "tools/input/input_error.h"

namespace {

// `earlyio help [SUBCOMMAND [SUBCOMMAND]]`: the help on stdout, as `earlyio SUBCOMMAND
// --help` gives it. Returns the command line to parse, or an exit status after an error.
std::variant<std::vector<std::string>, int> HelpCommand(CLI::App& app,
                                                        const std::vector<std::string>& args) {
  std::vector<std::string> line;
  CLI::App* at = &app;
  std::string command = "earlyio";
  for (size_t i = 1; i < args.size(); ++i) {
    CLI::App* sub = nullptr;
    for (CLI::App* candidate : at->get_subcommands([](CLI::App*) { return true; })) {
      if (candidate->get_name() == args[i]) {
        sub = candidate;
      }
    }
    if (sub == nullptr) {
      std::cerr << "earlyio help: '" << earlyio::Excerpt(args[i]) << "' is not a subcommand";
      if (at->get_subcommands([](CLI::App*) { return true; }).empty()) {
        std::cerr << ": " << command << " has none\n";
      } else {
        std::cerr << (at == &app ? "" : " of " + command) << "; the subcommands are "
                  << earlyio::SubcommandList(*at) << "\n";
      }
      return earlyio::kExitBadInput;
    }
    line.push_back(args[i]);
    command += " " + args[i];
    at = sub;
  }
  line.push_back("--help");
  return line;
}

int Run(int argc, char** argv) {
  CLI::App app;
  int status = earlyio::kExitOk;
  earlyio::BuildApplication(app, status, EARLYIO_VERSION);

  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "help") {
    auto help = HelpCommand(app, args);
    if (std::holds_alternative<int>(help)) {
      return std::get<int>(help);
    }
    args = std::get<std::vector<std::string>>(help);
  }
  std::string problem = earlyio::CommandLineProblem(app, args);
  if (!problem.empty()) {
    std::cerr << problem << "\n";
    return earlyio::kExitBadInput;
  }
  try {
    // CLI11 takes the arguments last to first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      return app.exit(e);  // help or version
    }
    std::cerr << earlyio::CommandPath(app) << ": " << e.what() << "\n";
    return earlyio::kExitBadInput;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Every write to standard output is checked; the first failure decides the exit status.
  earlyio::CheckedOutput output(STDOUT_FILENO);
  std::cout.rdbuf(&output);
  int status;
  try {
    status = Run(argc, argv);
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
