// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/application.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/cli/command_line.h"
#include "tools/cli/failure.h"
#include "tools/cli/option_binding.h"
#include "tools/vocabulary/option_table.h"
#include "tools/input/option_values.h"
#include "tools/vocabulary/exit_status.h"
#include "tools/cli/help_format.h"
#include "tools/commands/boot_command.h"
#include "tools/commands/csr_command.h"
#include "tools/commands/decode_command.h"
#include "tools/commands/image_command.h"
#include "tools/commands/map_command.h"
#include "tools/commands/pcie_command.h"
#include "tools/commands/whereis_command.h"
#include "tools/vocabulary/config_location.h"
#include "tools/vocabulary/input_error.h"
#include "tools/vocabulary/number.h"
#include "tools/input/topology_option.h"
#include "tools/registers/register_decode.h"
#include "tools/registers/box_names.h"
#include "tools/vocabulary/message.h"

namespace earlyio {

namespace {

// The streams a run writes and reads: std::cout, std::cerr and std::cin for the program.
struct Streams {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  bool run;  // false: a line is only parsed and its values read
};

using Id = OptionId;

// A subcommand the option table's rows are bound to: its place, its help, and how it runs on
// the values its options gave (with `io.run` false, it only reads them).
struct Subcommand {
  // Tested against each OptionRow's `subcommands` mask in AddSubcommand: a row whose mask has this
  // bit set becomes an option of this subcommand.
  uint16_t bit;  // of subcommand::
  const char* name;
  const char* description;
  const char* notes;  // the help footer's notes before the number rule and the exit statuses
  // A plain function pointer, so the lambdas in the tables below capture nothing; each turns the
  // OptionValues into its subcommand's own options struct and hands it to RunWith.
  int (*run)(const OptionValues& values, const Streams& io);
  // When null, --quiet keeps the help text of its table row.
  const char* quiet = nullptr;  // --quiet's help: the warnings this subcommand gives
};

// The overload is picked by the run function's parameter list: this one for subcommands that read
// standard input, the next for those that do not. The options struct is built by the caller before
// RunWith looks at `io.run`, so building it happens even on a parse-only line.
template <typename Options>
int RunWith(const Options& options, const Streams& io,
            int (*run)(const Options&, std::ostream&, std::ostream&, std::istream&)) {
  return io.run ? run(options, io.out, io.err, io.in) : kExitOk;
}
template <typename Options>
int RunWith(const Options& options, const Streams& io,
            int (*run)(const Options&, std::ostream&, std::ostream&)) {
  return io.run ? run(options, io.out, io.err) : kExitOk;
}

const Subcommand kSubcommands[] = {
    {subcommand::kBoot, "boot",
     "Run EarlyIoInitEntry on the simulated board: LPC bridge decode windows with their "
     "mirrors, then the Super I/O keyboard-controller script",
     "",
     [](const OptionValues& v, const Streams& io) {
       // BootOptionsOf is evaluated as the argument, before RunWith checks `io.run`, so it runs
       // for CommandLineRefusal too.
       return RunWith(BootOptionsOf(v), io, RunBoot);
     }},
    {subcommand::kCsr, "csr",
     "Translate a CPU CSR (box type, instance, functional block, socket, register offset) "
     "into its flat address in PCI Express configuration space, with the module's own "
     "TranslateCsrAddress on the simulated board",
     "Fatal stops are written on stderr, one line each; in a batch, with the line's number, "
     "and a closing count line. A batch exits with {BadInput} when a line was not understood, "
     "else {FatalStop} when a request ended in fatal stops.",
     [](const OptionValues& v, const Streams& io) { return RunWith(CsrOptionsOf(v), io, RunCsr); },
     "No warnings: for an odd access (misaligned, or crossing the 4 KB page), a batch line "
     "answered from a page a fatal stop left, or the topology file's values"},
    {subcommand::kPcie, "pcie",
     "The flat address of a register in PCI Express configuration space (segment and "
     "bus/device/function/register offset), with the module's own PcieGetAddress on the "
     "simulated board",
     "A batch exits with {BadInput} when a line was not understood.",
     [](const OptionValues& v, const Streams& io) {
       return RunWith(PcieOptionsOf(v), io, RunPcie);
     },
     "No warnings: for an offset with bits 31:28 set, or the topology file's values"},
    {subcommand::kMap, "map",
     "List every box type, instance and functional block that translates without a fatal "
     "stop on a topology, with its bus:device.function and page address, grouped by box "
     "type",
     "The enumeration covers box types 0 to 20, every instance 0 to 255 and functional "
     "blocks 0 to 7: the function table has eight columns, and the box types that accept "
     "higher blocks (CHA0-2, TYPE7, FPGA) answer for them as for block 7. Each request is "
     "translated by the module with the cache off; one that ends in a fatal stop is left "
     "out. The readable table puts instances and blocks that land on the same function and "
     "page on one line. A line marked 'also' shares its function and page with the box "
     "types named after it; one marked 'refused' was answered without a fatal stop but "
     "with the bus lookup's refusal value (no StackBus entry was read), so it names no "
     "real register.",
     [](const OptionValues& v, const Streams& io) { return RunWith(MapOptionsOf(v), io, RunMap); },
     "No warnings: for a socket in neither present map, or the topology file's values"},
    {subcommand::kWhereis, "whereis",
     "List every box type, instance and functional block that translates to a flat address "
     "or a bus:device.function, with the register offset: the reverse of csr",
     "Every request of `map` (box types 0 to 20, instances 0 to 255, functional blocks 0 to "
     "7) is translated by the module with the cache off; those that land on the address's "
     "page, or on the location, are listed as map lists them.",
     [](const OptionValues& v, const Streams& io) {
       return RunWith(WhereisOptionsOf(v), io, RunWhereis);
     },
     "No warnings: for a socket in neither present map, or the topology file's values"},
};

// The image subcommands' options, made here until their file reads them itself.
const Subcommand kImageSubcommands[] = {
    {subcommand::kImageList, "list",
     "The image's firmware volumes (name, offset, size, free space), their files (name, "
     "offset, type, size, checksums, UI name, apriori order) and the padding between them, "
     "going into LZMA, uncompressed and FV-image sections; every fault marked where it is. "
     "A lone FFS file: its header, sections and faults",
     "Damage (a bad checksum or header, a size past its end, data that does not decode) or a "
     "section left unread exits with {BadInput} after the whole listing; an input that cannot "
     "be read, or larger than 64 MiB, exits with {BadInput} at once.",
     [](const OptionValues& v, const Streams& io) {
       // The image subcommands build their options inline from the table's ids: Text and Flag read
       // a value by id, with no per-subcommand conversion function.
       return RunWith(
           ImageListOptions{.image = v.Text(Id::kImageIn), .json = v.Flag(Id::kImageListJson)}, io,
           RunImageList);
     }},
    {subcommand::kImageInsert, "insert",
     "Write a copy of IMAGE with FFS files added at the end of a volume, also one inside an "
     "LZMA section (decoded, changed, encoded again); every volume keeps its size and offset",
     "",
     [](const OptionValues& v, const Streams& io) {
       // value_or turns an absent --volume or file list into a default VolumeRef or an empty
       // vector, so ImageInsertOptions holds plain values rather than optionals.
       return RunWith(
           ImageInsertOptions{
               .image = v.Text(Id::kImageInsertIn),
               .volume = v.Get<fwimage::VolumeRef>(Id::kVolume).value_or(fwimage::VolumeRef{}),
               .files = v.Get<std::vector<std::string>>(Id::kFfsFiles)
                            .value_or(std::vector<std::string>{}),
               .apriori = v.Flag(Id::kApriori),
               .output = v.Text(Id::kOutputImage),
               .json = v.Flag(Id::kInsertJson),
               .any_machine = v.Flag(Id::kAnyMachine)},
           io, RunImageInsert);
     }},
    {subcommand::kImageFfs, "ffs",
     "Build a PEIM's FFS file from its PE32 image: PEI dependency section, a RAW section that "
     "puts the image on its section alignment, PE32, user interface, optional version; "
     "refused as `insert` would refuse it",
     "",
     [](const OptionValues& v, const Streams& io) {
       // `version` is passed on as Get returns it, with no value_or, unlike the other fields here.
       return RunWith(
           ImageFfsOptions{.pe32 = v.Text(Id::kPe32In),
                           .guid = v.Get<fwimage::Guid>(Id::kGuid).value_or(fwimage::Guid{}),
                           .name = v.Text(Id::kName),
                           .depex = v.Get<std::vector<fwimage::Guid>>(Id::kDepex)
                                        .value_or(std::vector<fwimage::Guid>{}),
                           .version = v.Get<std::string>(Id::kVersionText),
                           .output = v.Text(Id::kOutputFfs)},
           io, RunImageFfs);
     }},
    {subcommand::kImagePe32, "pe32",
     "Turn an i386 ELF executable linked with --emit-relocs into a PEIM's PE32 image: the "
     "link's layout kept, its absolute addresses as base relocations, subsystem EFI "
     "boot-service driver; a relocation or section that cannot be converted is refused",
     "",
     [](const OptionValues& v, const Streams& io) {
       return RunWith(
           ImagePe32Options{.elf = v.Text(Id::kElfIn), .output = v.Text(Id::kOutputPe32)}, io,
           RunImagePe32);
     }},
};

// The subcommand with every row that names it, in the table's order; when chosen, its options
// are read into their values and it runs.
void AddSubcommand(CLI::App& parent, const Subcommand& sub, int& status, const Streams& io) {
  // The App returned is owned by `parent`; only the pointer is kept here and in the callback.
  CLI::App* command = parent.add_subcommand(sub.name, sub.description);
  // Shared so that the callback below keeps the binder alive after AddSubcommand returns; it holds
  // the bound CLI options, whose results Read gathers later.
  auto binder = std::make_shared<OptionBinder>(command);
  // Rows are bound in table order, so the subcommand's help lists its options in that order; a row
  // without names is not bound.
  for (const OptionRow& row : kOptionTable) {
    if ((row.subcommands & sub.bit) != 0 && row.names != nullptr) {
      CLI::Option* option = binder->Bind(row);
      // --quiet is the only option whose help is set per subcommand.
      if (row.id == Id::kQuiet && sub.quiet != nullptr) {
        option->description(sub.quiet);
      }
    }
  }
  command->footer(FooterWithExitStatus(sub.notes));
  // CLI11 calls this only for the subcommand the line chose, after its options hold their results.
  // `status` is captured by reference, so the int given to BuildApplication must outlive the App's
  // parse. `io` is copied, but it holds references to the caller's streams.
  command->callback([binder, io, &status, run = sub.run] {
    OptionValues values;
    // Values are read here and not when the options are bound, because only after parsing do the
    // options have results.
    binder->Read(values);
    // Whatever Read or run throws leaves through app.parse, to RunCommandLine's catch-all or to
    // CommandLineRefusal's InputError handler.
    status = run(values, io);
  });
}

// `image` runs nothing itself: it only groups list, insert, ffs and pe32.
void AddImageCommand(CLI::App& app, int& status, const Streams& io) {
  CLI::App* image = app.add_subcommand(
      "image",
      "Firmware images: list a flash image or an FFS file, insert FFS files into one of its "
      "volumes, build a PEIM's FFS file");
  // Exactly one image subcommand; `earlyio image` alone is a parse error.
  image->require_subcommand(1);
  image->footer(FooterWithExitStatus(""));
  for (const Subcommand& sub : kImageSubcommands) {
    AddSubcommand(*image, sub, status, io);
  }
}

// A flag of the table straight into its value, for decode, whose registers share its --json.
void AddFlag(CLI::App* command, OptionId id, bool& target) {
  // The flag is bound straight to a bool, without an OptionBinder, so its value is in
  // DecodeOptions as soon as parsing sets it.
  const OptionRow& row = Option(id);
  command->add_flag(row.names, target, row.help);
}

// `earlyio decode NAME VALUE...`: one subcommand per register of kDecodableRegisters, so that
// the help, the man page and the completion name each with its arguments.
void AddDecodeCommand(CLI::App& app, int& status, const Streams& io) {
  // One DecodeOptions is shared by decode and every register subcommand. A register's callback
  // fills in its name and values, and decode's own callback then reads them.
  auto options = std::make_shared<DecodeOptions>();
  CLI::App* decode = app.add_subcommand(
      "decode",
      "Split a raw register value into its named fields: the configuration address word, a "
      "configuration offset, a flat PCI Express address, a CSR record's words, the LPC "
      "bridge's decode registers");
  // Zero or one register, so `decode --list` works without naming one.
  decode->require_subcommand(0, 1);
  // --json is added on decode and again on each register, both bound to `options->json`, so it
  // counts before or after the register's name.
  AddFlag(decode, Id::kDecodeList, options->list);
  AddFlag(decode, Id::kDecodeJson, options->json);
  decode->footer(FooterWithExitStatus(
      "Values follow the number rule for register values: 0x, or a bare 0 to 9. Warnings (set "
      "bits that belong to no field, a window that is not one span) go to stderr."));
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    const DecodableRegister& reg = kDecodableRegisters[i];
    CLI::App* sub = decode->add_subcommand(reg.name, RegisterHelp(reg));
    AddFlag(sub, Id::kDecodeJson, options->json);
    // Storage for up to two positional values. It is shared because the options are bound to it by
    // reference, and it must outlive this loop iteration.
    auto values = std::make_shared<std::array<std::string, 2>>();
    // An entry stays null past the register's last argument; the callback stops at the first null
    // one.
    std::array<CLI::Option*, 2> arguments{};
    // Stops after two arguments or at the first argument with a null name.
    for (size_t a = 0; a < 2 && reg.arguments[a].name != nullptr; ++a) {
      arguments[a] = sub->add_option(reg.arguments[a].name, (*values)[a], reg.arguments[a].help);
    }
    // The first value is required; a second, when the register has one, stays optional.
    arguments[0]->required();
    // The values are register values, read by the number rule up to the argument's limit.
    sub->callback([options, values, arguments, &reg] {
      // Stored so that RunDecode knows the register, and decode's catch can name it in a refusal.
      options->name = reg.name;
      // count() > 0 skips an optional second argument that the line left out.
      for (size_t a = 0; a < 2 && arguments[a] != nullptr && arguments[a]->count() > 0; ++a) {
        const DecodeArgument& argument = reg.arguments[a];
        const std::string& text = (*values)[a];
        // Text in location form goes through the register's from_location. The label passed with
        // it reads, for an argument named VALUE and text `x`, "VALUE: 'x'".
        if (argument.from_location != nullptr && IsLocationText(text)) {
          options->values.push_back(
              argument.from_location(ParseConfigLocation(text, argument.name),
                                     std::string(argument.name) + ": '" + Excerpt(text) + "'"));
          // A location is not also parsed as a number.
          continue;
        }
        // Every other value follows the hexadecimal value rule and is checked against the
        // argument's own `max`.
        options->values.push_back(static_cast<uint32_t>(
            ParseNumber(text, argument.max, argument.name, NumberKind::kHexValue)));
      }
    });
  }
  // Runs also for `decode --list` with no register, when `options->name` is still empty.
  decode->callback([options, &status, io] {
    if (io.run) {
      // A register's refusals are named as the command line names a refused value: "earlyio
      // decode cf8: ...".
      try {
        status = RunDecode(*options, io.out, io.err);
      } catch (...) {
        std::string command = DecodeOptions::kCommand;
        // An empty or unknown name adds nothing, so the refusal names only the decode command.
        if (FindRegister(options->name) != nullptr) {
          command.append(" ").append(options->name);
        }
        // StatusOfFailure writes the message on `err` and chooses the exit status from the failure
        // caught.
        status = StatusOfFailure(io.err, command);
      }
    }
  });
}

// `earlyio help`, listed with the others; RunCommandLine answers it before the parser runs.
void AddHelpCommand(CLI::App& app) {
  // Added so that help, the man page and the completion list it. It has no callback, because
  // RunCommandLine rewrites `help ...` before parsing.
  CLI::App* help = app.add_subcommand(
      "help", "Print the help of earlyio or of a subcommand, as SUBCOMMAND --help does");
  auto words = std::make_shared<std::vector<std::string>>();
  help->add_option("SUBCOMMAND", *words, "A subcommand, and one of its own (image insert)")
      ->type_name("");
  help->footer(FooterWithExitStatus(""));
}

// `earlyio help [SUBCOMMAND [SUBCOMMAND]]`: the help on stdout, as `earlyio SUBCOMMAND
// --help` gives it. Returns the command line to parse, or an exit status after an error.
std::variant<std::vector<std::string>, int> HelpCommand(CLI::App& app,
                                                        std::vector<std::string> args,
                                                        std::ostream& err) {
  // `help -- csr` and `help csr --help` as `help csr`; `help --help` is help's own help.
  bool asked_help = false;
  // Removes every "--", "--help" and "-h", wherever it stands, and notes whether a help word was
  // among them. {"help", "csr", "--help"} becomes {"help", "csr"} with asked_help true.
  std::erase_if(args, [&asked_help](const std::string& arg) {
    asked_help = asked_help || arg == "--help" || arg == "-h";
    return arg == "--" || arg == "--help" || arg == "-h";
  });
  // Only "help" is left after a help word: help's own help. A bare `help` skips the loop below and
  // returns {"--help"}, the program's help.
  if (args.size() == 1 && asked_help) {
    return std::vector<std::string>{"help", "--help"};
  }
  std::vector<std::string> line;
  CLI::App* at = &app;
  std::string command = "earlyio";
  // Starts after "help". Each word must name a subcommand of the one matched before it, so `help
  // image insert` walks earlyio, then image, then insert.
  for (size_t i = 1; i < args.size(); ++i) {
    CLI::App* sub = SubcommandNamed(*at, args[i]);
    if (sub == nullptr) {
      const std::string refused = "'" + Excerpt(args[i]) + "' is not a subcommand";
      // A subcommand with no subcommands of its own, such as csr, gets its own message rather than
      // an empty list.
      if (at->get_subcommands([](CLI::App*) { return true; }).empty()) {
        Say(err, "help", refused + ": " + command + " has none");
      } else {
        Say(err, "help",
            refused + (at == &app ? "" : " of " + command) + "; the subcommands are " +
                SubcommandList(*at));
      }
      return kExitBadInput;
    }
    line.push_back(args[i]);
    command += " " + args[i];
    at = sub;
  }
  // The matched path plus --help is then parsed as if typed, so the help comes from the parser's
  // own formatter.
  line.push_back("--help");
  return line;
}

}  // namespace

const OptionRow* RowOf(std::string_view path, const CLI::Option& option) {
  constexpr std::string_view kProgram = "earlyio ";
  // The prefix is stripped so that "earlyio image list" and "image list" look up the same rows.
  if (path.starts_with(kProgram)) {
    path.remove_prefix(kProgram.size());
  }
  const std::string name =
      option.get_lnames().empty() ? option.get_name() : "--" + option.get_lnames().front();
  return FindOption(path, name);
}

bool RequiredUnlessBatch(std::string_view path, const CLI::Option& option) {
  const OptionRow* row = RowOf(path, option);
  // False when the option has no row, so --help and --version are never marked.
  return row != nullptr && row->need == Need::kUnlessBatch;
}

void BuildApplication(CLI::App& app, int& status, const std::string& version, std::ostream& out,
                      std::ostream& err, std::istream& in, bool run) {
  app.description(
      "earlyio: the early I/O firmware module on a simulated server board.\n"
      "Runs the module's own code over a behavioural model of the board and reports what the "
      "hardware would see.");
  app.name("earlyio");
  app.formatter(std::make_shared<WrappingFormatter>());
  // The version text is the version prefixed by "earlyio ".
  app.set_version_flag("--version", "earlyio " + version, "Print the version and exit");
  // A positive count means exactly that many, so a line without a subcommand is refused.
  app.require_subcommand(1);
  app.footer(FooterWithExitStatus(
      "'earlyio help SUBCOMMAND' or 'earlyio SUBCOMMAND --help' tells more; '--' ends the "
      "options."));
  // Built once and copied into every subcommand's callback.
  const Streams io{out, err, in, run};
  for (const Subcommand& sub : kSubcommands) {
    AddSubcommand(app, sub, status, io);
  }
  // These follow the table's subcommands and help comes last, which is the order they are listed
  // in.
  AddImageCommand(app, status, io);
  AddDecodeCommand(app, status, io);
  AddHelpCommand(app);
}

std::string CommandLineRefusal(const std::vector<std::string>& args) {
  // A fresh App, built with `run` false over throwaway streams: parsing reads and converts every
  // value through the callbacks, but no subcommand runs and nothing reaches the real streams.
  CLI::App app;
  int status = kExitOk;
  std::ostringstream none;
  std::istringstream no_input;
  BuildApplication(app, status, "", none, none, no_input, false);
  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    // An exit code of 0 is a help or version request, which is no refusal.
    return e.get_exit_code() == 0 ? "" : ParseErrorMessage(app, args, e);
  } catch (const InputError& e) {
    // Only InputError is turned into a message here; CommandPath names the deepest subcommand
    // parsed.
    return CommandPath(app) + ": " + e.what();
  }
  return "";
}

int RunCommandLine(std::vector<std::string> args, const std::string& version, std::ostream& out,
                   std::ostream& err, std::istream& in) {
  CLI::App app;
  int status = kExitOk;
  BuildApplication(app, status, version, out, err, in);

  // `earlyio -- csr ...`: the options of earlyio itself end before the subcommand.
  if (!args.empty() && args[0] == "--") {
    // Only a leading "--" is removed; a later one goes to the parser.
    args.erase(args.begin());
  }
  // --help and --version stand alone.
  if (args.size() > 1 && (args[0] == "-h" || args[0] == "--help" || args[0] == "--version")) {
    // `--version csr` is refused with "unexpected argument 'csr' after --version".
    err << MessagePrefix() << "unexpected argument '" << Excerpt(args[1]) << "' after " << args[0]
        << "\n";
    return kExitBadInput;
  }
  if (!args.empty() && args[0] == "help") {
    // `help SUB...` is replaced by `SUB... --help`, or the run ends here with a bad-input status.
    auto help = HelpCommand(app, args, err);
    if (std::holds_alternative<int>(help)) {
      return std::get<int>(help);
    }
    args = std::get<std::vector<std::string>>(help);
  }
  // Messages name the subcommand from here on: the words before the first option.
  std::string command;
  CLI::App* at = &app;
  // {"image", "list", "--json"} gives "image list"; the walk stops at the first word that names no
  // subcommand of the last match.
  for (const std::string& word : args) {
    CLI::App* sub = SubcommandNamed(*at, word);
    if (sub == nullptr) {
      break;
    }
    command += (command.empty() ? "" : " ") + word;
    at = sub;
  }
  // Set before parsing, so that messages raised inside the callbacks name the subcommand.
  SetMessageCommand(command);
  try {
    // CLI11 takes the arguments last to first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      // Help or version.
      std::ostream& to = dynamic_cast<const CLI::CallForVersion*>(&e) != nullptr ||
                                 dynamic_cast<const CLI::CallForHelp*>(&e) != nullptr ||
                                 dynamic_cast<const CLI::CallForAllHelp*>(&e) != nullptr
                             ? out
                             : err;
      // app.exit prints the help or version through the App's formatter and returns its exit code.
      return app.exit(e, to, err);
    }
    // ParseErrorMessage rewords the parser's error with the subcommand's path and hints.
    err << ParseErrorMessage(app, args, e) << "\n";
    return kExitBadInput;
  } catch (...) {
    // A value the option's kind refuses, read once the line was parsed, or a subcommand's
    // failure.
    return StatusOfFailure(err, command);
  }
  // The status stored by the callback that ran; it stays kExitOk when no callback set one.
  return status;
}

}  // namespace earlyio
