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
#include "tools/cli/option_binding.h"
#include "tools/cli/option_table.h"
#include "tools/cli/option_values.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/help_format.h"
#include "tools/commands/boot_command.h"
#include "tools/commands/csr_command.h"
#include "tools/commands/decode_command.h"
#include "tools/commands/image_command.h"
#include "tools/commands/map_command.h"
#include "tools/commands/pcie_command.h"
#include "tools/commands/whereis_command.h"
#include "tools/input/config_location.h"
#include "tools/input/input_error.h"
#include "tools/input/number.h"
#include "tools/input/topology_option.h"
#include "tools/registers/register_decode.h"
#include "tools/report/box_names.h"
#include "tools/report/message.h"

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

std::shared_ptr<OptionBinder> Binder(CLI::App* command) {
  return std::make_shared<OptionBinder>(command);
}

// What the chosen subcommand does: read its options into their values, then `run` it, unless
// the line is only checked.
template <typename Run>
void OnRun(CLI::App* command, std::shared_ptr<OptionBinder> binder, const Streams& io, int& status,
           Run run) {
  command->callback([binder, io, &status, run] {
    binder->Read();
    if (io.run) {
      status = run();
    }
  });
}

void AddBootCommand(CLI::App& app, int& status, const Streams& io) {
  auto options = std::make_shared<BootOptions>();
  CLI::App* boot = app.add_subcommand(
      "boot",
      "Run EarlyIoInitEntry on the simulated board: LPC bridge decode windows with their "
      "mirrors, then the Super I/O keyboard-controller script");
  auto b = Binder(boot);
  b->Word(Id::kBoard, options->board_file);
  b->Flag(Id::kTrace, options->trace);
  b->Flag(Id::kBootJson, options->json);
  boot->footer(FooterWithExitStatus(""));
  OnRun(boot, b, io, status, [options, io] { return RunBoot(*options, io.out, io.err); });
}

void AddCsrCommand(CLI::App& app, int& status, const Streams& io) {
  auto options = std::make_shared<CsrOptions>();
  CLI::App* csr = app.add_subcommand(
      "csr",
      "Translate a CPU CSR (box type, instance, functional block, socket, register offset) "
      "into its flat address in PCI Express configuration space, with the module's own "
      "TranslateCsrAddress on the simulated board");
  auto b = Binder(csr);
  b->Value(Id::kBox, options->box, Need::kUnlessBatch, ReadBoxWord);
  b->Value(Id::kInstance, options->instance, Need::kUnlessBatch, ReadNumberWord);
  b->Value(Id::kFb, options->fb, Need::kUnlessBatch, ReadNumberWord);
  b->Value(Id::kSocket, options->socket, Need::kUnlessBatch, ReadNumberWord);
  b->Value(Id::kCsrOffset, options->offset, Need::kUnlessBatch, ReadNumberWord);
  b->Value(Id::kSize, options->size, Need::kOptional, ReadBitsWord);
  b->Value(Id::kReserved, options->reserved, Need::kOptional, ReadNumberWord);
  b->Word(Id::kTopology, options->topology);
  b->Word(Id::kCsrBatch, options->batch);
  b->Flag(Id::kCsrJson, options->json);
  b->Flag(Id::kQuiet, options->quiet)
      ->description(
          "No warnings: for an odd access (misaligned, or crossing the 4 KB page), a batch line "
          "answered from a page a fatal stop left, or the topology file's values");
  csr->footer(FooterWithExitStatus(
      "Fatal stops are written on stderr, one line each; in a batch, with the line's number, "
      "and a closing count line. A batch exits with 2 when a line was not understood, else 3 when "
      "a request ended in fatal stops."));
  OnRun(csr, b, io, status, [options, io] { return RunCsr(*options, io.out, io.err, io.in); });
}

void AddPcieCommand(CLI::App& app, int& status, const Streams& io) {
  auto options = std::make_shared<PcieOptions>();
  CLI::App* pcie = app.add_subcommand(
      "pcie",
      "The flat address of a register in PCI Express configuration space (segment and "
      "bus/device/function/register offset), with the module's own PcieGetAddress on the "
      "simulated board");
  auto b = Binder(pcie);
  b->Value(Id::kSegment, options->segment, Need::kOptional, ReadNumberWord);
  b->Value(Id::kPcieOffset, options->offset, Need::kUnlessBatch,
           [](const OptionRow& row, const std::string& word, const std::string& name) {
             return ReadConfigOffsetValue(row, word, name);
           });
  b->Flag(Id::kNoHost, options->no_host);
  b->Word(Id::kTopology, options->topology);
  b->Word(Id::kPcieBatch, options->batch);
  b->Flag(Id::kPcieJson, options->json);
  b->Flag(Id::kQuiet, options->quiet)
      ->description(
          "No warnings: for an offset with bits 31:28 set, or the topology file's values");
  pcie->footer(FooterWithExitStatus("A batch exits with 2 when a line was not understood."));
  OnRun(pcie, b, io, status, [options, io] { return RunPcie(*options, io.out, io.err, io.in); });
}

void AddMapCommand(CLI::App& app, int& status, const Streams& io) {
  auto options = std::make_shared<MapOptions>();
  CLI::App* map = app.add_subcommand(
      "map",
      "List every box type, instance and functional block that translates without a fatal "
      "stop on a topology, with its bus:device.function and page address, grouped by box "
      "type");
  auto b = Binder(map);
  b->Word(Id::kTopology, options->topology);
  b->Value(Id::kSocketFilter, options->socket, Need::kOptional, ReadNumberWord);
  b->Values(Id::kBoxFilter, options->boxes, ReadBoxWord);
  b->Flag(Id::kQuiet, options->quiet)
      ->description(
          "No warnings: for a socket in neither present map, or the topology file's values");
  b->Flag(Id::kMapJson, options->json);
  map->footer(FooterWithExitStatus(
      "The enumeration covers box types 0 to 20, every instance 0 to 255 and functional "
      "blocks 0 to 7: the function table has eight columns, and the box types that accept "
      "higher blocks (CHA0-2, TYPE7, FPGA) answer for them as for block 7. Each request is "
      "translated by the module with the cache off; one that ends in a fatal stop is left "
      "out. The readable table puts instances and blocks that land on the same function and "
      "page on one line. A line marked 'also' shares its function and page with the box "
      "types named after it; one marked 'refused' was answered without a fatal stop but "
      "with the bus lookup's refusal value (no StackBus entry was read), so it names no "
      "real register."));
  OnRun(map, b, io, status, [options, io] { return RunMap(*options, io.out, io.err); });
}

void AddWhereisCommand(CLI::App& app, int& status, const Streams& io) {
  auto options = std::make_shared<WhereisOptions>();
  CLI::App* whereis = app.add_subcommand(
      "whereis",
      "List every box type, instance and functional block that translates to a flat address "
      "or a bus:device.function, with the register offset: the reverse of csr");
  auto b = Binder(whereis);
  b->Value(Id::kWhereisTarget, options->target, Need::kRequired,
           [](const OptionRow&, const std::string& word, const std::string&) {
             return ParseWhereisQuery(word);
           });
  b->Word(Id::kTopology, options->topology);
  b->Value(Id::kSocketFilter, options->socket, Need::kOptional, ReadNumberWord);
  b->Values(Id::kBoxFilter, options->boxes, ReadBoxWord);
  b->Flag(Id::kQuiet, options->quiet)
      ->description(
          "No warnings: for a socket in neither present map, or the topology file's values");
  b->Flag(Id::kWhereisJson, options->json);
  whereis->footer(FooterWithExitStatus(
      "Every request of `map` (box types 0 to 20, instances 0 to 255, functional blocks 0 to "
      "7) is translated by the module with the cache off; those that land on the address's "
      "page, or on the location, are listed as map lists them."));
  OnRun(whereis, b, io, status, [options, io] { return RunWhereis(*options, io.out, io.err); });
}

void AddImageCommand(CLI::App& app, int& status, const Streams& io) {
  CLI::App* image = app.add_subcommand(
      "image",
      "Firmware images: list a flash image or an FFS file, insert FFS files into one of its "
      "volumes, build a PEIM's FFS file");
  image->require_subcommand(1);
  image->footer(FooterWithExitStatus(""));

  auto list = std::make_shared<ImageListOptions>();
  CLI::App* list_cmd = image->add_subcommand(
      "list",
      "The image's firmware volumes (name, offset, size, free space), their files (name, "
      "offset, type, size, checksums, UI name, apriori order) and the padding between them, "
      "going into LZMA, uncompressed and FV-image sections; every fault marked where it is. "
      "A lone FFS file: its header, sections and faults");
  auto lb = Binder(list_cmd);
  lb->Word(Id::kImageIn, list->image, Need::kRequired);
  lb->Flag(Id::kImageListJson, list->json);
  list_cmd->footer(FooterWithExitStatus(
      "Damage (a bad checksum or header, a size past its end, data that does not decode) or a "
      "section left unread exits with 2 after the whole listing; an input that cannot be read, "
      "or larger than 64 MiB, exits with 2 at once."));
  OnRun(list_cmd, lb, io, status,
        [list, io] { return RunImageList(*list, io.out, io.err, io.in); });

  auto insert = std::make_shared<ImageInsertOptions>();
  CLI::App* insert_cmd = image->add_subcommand(
      "insert",
      "Write a copy of IMAGE with FFS files added at the end of a volume, also one inside an "
      "LZMA section (decoded, changed, encoded again); every volume keeps its size and offset");
  auto ib = Binder(insert_cmd);
  ib->Word(Id::kImageInsertIn, insert->image, Need::kRequired);
  ib->Value(Id::kVolume, insert->volume, Need::kRequired,
            [](const OptionRow&, const std::string& word, const std::string& name) {
              return ReadVolumeValue(word, name);
            });
  ib->Words(Id::kFfsFiles, insert->files, Need::kRequired);
  ib->Flag(Id::kApriori, insert->apriori);
  ib->Flag(Id::kAnyMachine, insert->any_machine);
  ib->Flag(Id::kInsertJson, insert->json);
  ib->Word(Id::kOutputImage, insert->output, Need::kRequired);
  insert_cmd->footer(FooterWithExitStatus(""));
  OnRun(insert_cmd, ib, io, status,
        [insert, io] { return RunImageInsert(*insert, io.out, io.err, io.in); });

  auto ffs = std::make_shared<ImageFfsOptions>();
  CLI::App* ffs_cmd = image->add_subcommand(
      "ffs",
      "Build a PEIM's FFS file from its PE32 image: PEI dependency section, a RAW section that "
      "puts the image on its section alignment, PE32, user interface, optional version; "
      "refused as `insert` would refuse it");
  auto fb = Binder(ffs_cmd);
  fb->Word(Id::kPe32In, ffs->pe32, Need::kRequired);
  fb->Value(Id::kGuid, ffs->guid, Need::kRequired,
            [](const OptionRow&, const std::string& word, const std::string& name) {
              return ReadGuidValue(word, name);
            });
  fb->Word(Id::kName, ffs->name, Need::kRequired);
  fb->FromWords(Id::kDepex, ffs->depex, Need::kOptional,
                [](const OptionRow&, const std::vector<std::string>& words,
                   const std::string& name) { return ReadDepexValue(words, name); });
  fb->Word(Id::kVersionText, ffs->version);
  fb->Word(Id::kOutputFfs, ffs->output, Need::kRequired);
  ffs_cmd->footer(FooterWithExitStatus(""));
  OnRun(ffs_cmd, fb, io, status, [ffs, io] { return RunImageFfs(*ffs, io.out, io.err, io.in); });

  auto pe32 = std::make_shared<ImagePe32Options>();
  CLI::App* pe32_cmd = image->add_subcommand(
      "pe32",
      "Turn an i386 ELF executable linked with --emit-relocs into a PEIM's PE32 image: the "
      "link's layout kept, its absolute addresses as base relocations, subsystem EFI "
      "boot-service driver; a relocation or section that cannot be converted is refused");
  auto pb = Binder(pe32_cmd);
  pb->Word(Id::kElfIn, pe32->elf, Need::kRequired);
  pb->Word(Id::kOutputPe32, pe32->output, Need::kRequired);
  pe32_cmd->footer(FooterWithExitStatus(""));
  OnRun(pe32_cmd, pb, io, status,
        [pe32, io] { return RunImagePe32(*pe32, io.out, io.err, io.in); });
}

// `earlyio decode NAME VALUE...`: one subcommand per register of kDecodableRegisters, so that
// the help, the man page and the completion name each with its arguments.
void AddDecodeCommand(CLI::App& app, int& status, const Streams& io) {
  auto options = std::make_shared<DecodeOptions>();
  CLI::App* decode = app.add_subcommand(
      "decode",
      "Split a raw register value into its named fields: the configuration address word, a "
      "configuration offset, a flat PCI Express address, a CSR record's words, the LPC "
      "bridge's decode registers");
  decode->require_subcommand(0, 1);
  auto b = Binder(decode);
  b->Flag(Id::kDecodeList, options->list);
  b->Flag(Id::kDecodeJson, options->json);
  decode->footer(FooterWithExitStatus(
      "Values follow the number rule for register values: 0x, or a bare 0 to 9. Warnings (set "
      "bits that belong to no field, a window that is not one span) go to stderr."));
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    const DecodableRegister& reg = kDecodableRegisters[i];
    CLI::App* sub = decode->add_subcommand(reg.name, RegisterHelp(reg));
    Binder(sub)->Flag(Id::kDecodeJson, options->json);
    auto values = std::make_shared<std::array<std::string, 2>>();
    std::array<CLI::Option*, 2> arguments{};
    for (size_t a = 0; a < 2 && reg.arguments[a].name != nullptr; ++a) {
      arguments[a] = sub->add_option(reg.arguments[a].name, (*values)[a], reg.arguments[a].help);
    }
    arguments[0]->required();
    // The values are register values, read by the number rule up to the argument's limit.
    sub->callback([options, values, arguments, &reg] {
      options->name = reg.name;
      for (size_t a = 0; a < 2 && arguments[a] != nullptr && arguments[a]->count() > 0; ++a) {
        const DecodeArgument& argument = reg.arguments[a];
        const std::string& text = (*values)[a];
        if (argument.from_location != nullptr && IsLocationText(text)) {
          options->values.push_back(
              argument.from_location(ParseConfigLocation(text, argument.name),
                                     std::string(argument.name) + ": '" + Excerpt(text) + "'"));
          continue;
        }
        options->values.push_back(static_cast<uint32_t>(
            ParseNumber(text, argument.max, argument.name, NumberKind::kHexValue)));
      }
    });
  }
  decode->callback([options, &status, io] {
    if (io.run) {
      status = RunDecode(*options, io.out, io.err);
    }
  });
}

// `earlyio help`, listed with the others; RunCommandLine answers it before the parser runs.
void AddHelpCommand(CLI::App& app) {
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
  std::erase_if(args, [&asked_help](const std::string& arg) {
    asked_help = asked_help || arg == "--help" || arg == "-h";
    return arg == "--" || arg == "--help" || arg == "-h";
  });
  if (args.size() == 1 && asked_help) {
    return std::vector<std::string>{"help", "--help"};
  }
  std::vector<std::string> line;
  CLI::App* at = &app;
  std::string command = "earlyio";
  for (size_t i = 1; i < args.size(); ++i) {
    CLI::App* sub = SubcommandNamed(*at, args[i]);
    if (sub == nullptr) {
      const std::string refused = "'" + Excerpt(args[i]) + "' is not a subcommand";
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
  line.push_back("--help");
  return line;
}

}  // namespace

bool RequiredUnlessBatch(const CLI::Option& option) {
  return option.get_description().ends_with(kRequiredUnlessBatch);
}

void BuildApplication(CLI::App& app, int& status, const std::string& version, std::ostream& out,
                      std::ostream& err, std::istream& in, bool run) {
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
  const Streams io{out, err, in, run};
  AddBootCommand(app, status, io);
  AddCsrCommand(app, status, io);
  AddPcieCommand(app, status, io);
  AddMapCommand(app, status, io);
  AddWhereisCommand(app, status, io);
  AddImageCommand(app, status, io);
  AddDecodeCommand(app, status, io);
  AddHelpCommand(app);
}

std::string CommandLineRefusal(const std::vector<std::string>& args) {
  CLI::App app;
  int status = kExitOk;
  std::ostringstream none;
  std::istringstream no_input;
  BuildApplication(app, status, "", none, none, no_input, false);
  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::ParseError& e) {
    return e.get_exit_code() == 0 ? "" : ParseErrorMessage(app, args, e);
  } catch (const InputError& e) {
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
    args.erase(args.begin());
  }
  // --help and --version stand alone.
  if (args.size() > 1 && (args[0] == "-h" || args[0] == "--help" || args[0] == "--version")) {
    err << MessagePrefix() << "unexpected argument '" << Excerpt(args[1]) << "' after " << args[0]
        << "\n";
    return kExitBadInput;
  }
  if (!args.empty() && args[0] == "help") {
    auto help = HelpCommand(app, args, err);
    if (std::holds_alternative<int>(help)) {
      return std::get<int>(help);
    }
    args = std::get<std::vector<std::string>>(help);
  }
  // Messages name the subcommand from here on: the words before the first option.
  std::string command;
  CLI::App* at = &app;
  for (const std::string& word : args) {
    CLI::App* sub = SubcommandNamed(*at, word);
    if (sub == nullptr) {
      break;
    }
    command += (command.empty() ? "" : " ") + word;
    at = sub;
  }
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
      return app.exit(e, to, err);
    }
    err << ParseErrorMessage(app, args, e) << "\n";
    return kExitBadInput;
  } catch (const InputError& e) {
    // A value the option's kind refuses, read once the line was parsed.
    err << CommandPath(app) << ": " << e.what() << "\n";
    return kExitBadInput;
  }
  return status;
}

}  // namespace earlyio
