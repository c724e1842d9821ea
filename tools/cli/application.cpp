// SPDX-License-Identifier: Apache-2.0
#include "tools/cli/application.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/cli/command_line.h"
#include "tools/cli/exit_status.h"
#include "tools/cli/help_format.h"
#include "tools/commands/boot_command.h"
#include "tools/commands/csr_command.h"
#include "tools/commands/decode_command.h"
#include "tools/commands/image_command.h"
#include "tools/commands/map_command.h"
#include "tools/commands/pcie_command.h"
#include "tools/commands/whereis_command.h"
#include "tools/input/input_error.h"
#include "tools/input/topology_option.h"
#include "tools/registers/register_decode.h"
#include "tools/report/box_names.h"
#include "tools/report/message.h"

namespace earlyio {

namespace {

// The options of one request, in the order help lists them.
struct RequestOption {
  const char* name;
  std::optional<std::string> CsrOptions::*field;
  const char* help;  // nullptr: BoxOptionHelp()
  bool required;     // unless --batch
};

constexpr RequestOption kRequestOptions[] = {
    {"--box", &CsrOptions::box, nullptr, true},
    {"--instance", &CsrOptions::instance, "Box instance, 0 to 255", true},
    {"--fb", &CsrOptions::fb, "Functional block, 0 to 255", true},
    {"--socket", &CsrOptions::socket, "Socket, 0 to 255 (also the segment)", true},
    {"--offset", &CsrOptions::offset, "Register offset, 0 to 0xfff (0x104; a bare 104 is refused)",
     true},
    {"--size", &CsrOptions::size, "Access width in bits: 8, 16, 32 or 64 (default 32)", false},
    {"--reserved", &CsrOptions::reserved,
     "The record's Reserved half-word, 0 to 0xffff (default 0); it is part of the cache key",
     false},
};

// --quiet of the register commands.
constexpr const char* kQuietHelp =
    "No warnings: for an odd access (misaligned, crossing the 4 KB page, offset bits 31:28 "
    "set), an absent socket or the topology file's values";

// --socket of map and whereis.
constexpr const char* kSocketHelp =
    "Only this socket, 0 to 255 (default: every socket of the CPU and FPGA present maps)";

// --box of map and whereis.
constexpr const char* kBoxFilterHelp =
    "Only this box type (a name or a number 0 to 255; repeat for more)";

// --box names every box type the parser knows, from the same table.
std::string BoxOptionHelp() {
  return "Box type: a number 0 to 255 or its name, any case, BOX_ optional (" + BoxNameList() + ")";
}

void AddBootCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<BootOptions>();
  CLI::App* boot = app.add_subcommand(
      "boot",
      "Run EarlyIoInitEntry on the simulated board: LPC bridge decode windows with their "
      "mirrors, then the Super I/O keyboard-controller script");
  boot->add_option("--board", options->board_file,
                   "JSON file with the board's initial state (default: every register 0)");
  boot->add_flag("--trace", options->trace,
                 "Show every port access, memory access and "
                 "interrupt disable/enable, in order");
  boot->add_flag("--json", options->json, "Write one JSON document instead of the report");
  boot->footer(FooterWithExitStatus(""));
  boot->callback([options, &status] { status = RunBoot(*options, std::cout, std::cerr); });
}

void AddCsrCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<CsrOptions>();
  auto values = std::make_shared<std::array<std::string, std::size(kRequestOptions)>>();
  CLI::App* csr = app.add_subcommand(
      "csr",
      "Translate a CPU CSR (box type, instance, functional block, socket, register offset) "
      "into its flat address in PCI Express configuration space, with the module's own "
      "TranslateCsrAddress on the simulated board");
  std::array<CLI::Option*, std::size(kRequestOptions)> opts{};
  for (size_t i = 0; i < opts.size(); ++i) {
    const RequestOption& row = kRequestOptions[i];
    std::string help = row.help != nullptr ? std::string(row.help) : BoxOptionHelp();
    if (row.required) {
      help += kRequiredUnlessBatch;
    }
    opts[i] = csr->add_option(row.name, (*values)[i], help);
  }
  csr->add_option("--topology", options->topology, kTopologyHelp);
  csr->add_option(
      "--batch", options->batch,
      "JSON-lines file ('-' for standard input): one request a line, "
      "{\"box\": \"CHA0\", \"instance\": 3, \"fb\": 1, \"socket\": 0, \"offset\": "
      "\"0x104\", \"size\": 32, \"reserved\": 0} (size and reserved optional) or "
      "{\"csr_offset\": \"0x00014104\", \"location\": \"0x00000003\"}; one JSON "
      "line out per line in, {\"address\", \"address_hex\", \"attribute\", \"cache_hit\", \"bus\", "
      "\"device\", \"function\", \"segment\" (on a miss), \"fatal\"} or "
      "{\"error\"}. The lines share one host block, so the cache carries over. "
      "Exit status 2 if a line was not understood, else 3 if a request ended in "
      "fatal stops");
  csr->add_flag("--json", options->json, "Write the answer as one JSON line, as a batch would");
  csr->add_flag("--quiet", options->quiet, kQuietHelp);
  csr->footer(FooterWithExitStatus(
      "Fatal stops are written on stderr, one line each; in a batch, with the line's number, "
      "and a closing count line. A batch exits with 2 when a line was not understood, else 3 when "
      "a "
      "request ended in fatal stops."));
  csr->callback([options, values, opts, &status] {
    for (size_t i = 0; i < opts.size(); ++i) {
      if (opts[i]->count() > 0) {
        (*options).*kRequestOptions[i].field = (*values)[i];
      }
    }
    status = RunCsr(*options, std::cout, std::cerr);
  });
}

void AddPcieCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<PcieOptions>();
  auto values = std::make_shared<std::array<std::string, 2>>();
  CLI::App* pcie = app.add_subcommand(
      "pcie",
      "The flat address of a register in PCI Express configuration space (segment and "
      "bus/device/function/register offset), with the module's own PcieGetAddress on the "
      "simulated board");
  CLI::Option* segment = pcie->add_option(
      "--segment", (*values)[0],
      "Segment, 0 to 65535 (or 0xffff); default: the one --offset names as SSSS:, else 0");
  CLI::Option* offset = pcie->add_option(
      "--offset", (*values)[1],
      std::string("Configuration offset: a location [SSSS:]BB:DD.F+REG as lspci and setpci "
                  "write it (00:1f.0+80), or the number bus << 20 | device << 15 | function << "
                  "12 | register with 0x, up to 0xffffffff (bits 31:28 are ignored, with a "
                  "warning)") +
          kRequiredUnlessBatch);
  pcie->add_flag("--no-host", options->no_host,
                 "The record names no host block: the base comes from the PCD segment table "
                 "when its Length is not 0, else from the module's built-in table");
  pcie->add_option("--topology", options->topology, kTopologyHelp);
  pcie->add_option("--batch", options->batch,
                   "JSON-lines file ('-' for standard input): one request a line, "
                   "{\"segment\": 1, \"offset\": \"0x000f8080\", \"host\": true} (segment "
                   "optional, default 0; host optional, default true; the offset also as "
                   "\"00:1f.0+80\"); one line out per line in, {\"address\", \"address_hex\", "
                   "\"segment\", \"base\", \"base_hex\", \"base_from\", \"fallback\"} or "
                   "{\"error\": \"...\"}; blank lines are skipped. The lines share the PCD "
                   "tables. Exit status 2 if a line was not understood");
  pcie->add_flag("--json", options->json, "Write the answer as one JSON line, as a batch would");
  pcie->add_flag("--quiet", options->quiet, kQuietHelp);
  pcie->footer(FooterWithExitStatus("A batch exits with 2 when a line was not understood."));
  pcie->callback([options, values, segment, offset, &status] {
    if (segment->count() > 0) {
      options->segment = (*values)[0];
    }
    if (offset->count() > 0) {
      options->offset = (*values)[1];
    }
    status = RunPcie(*options, std::cout, std::cerr);
  });
}

void AddMapCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<MapOptions>();
  auto socket = std::make_shared<std::string>();
  CLI::App* map = app.add_subcommand(
      "map",
      "List every box type, instance and functional block that translates without a fatal "
      "stop on a topology, with its bus:device.function and page address, grouped by box "
      "type");
  map->add_option("--topology", options->topology, kTopologyHelp);
  CLI::Option* socket_option = map->add_option("--socket", *socket, kSocketHelp);
  map->add_option("--box", options->boxes, kBoxFilterHelp);
  map->add_flag("--quiet", options->quiet, kQuietHelp);
  map->add_flag("--json", options->json,
                "Write a JSON list, one object per entry: socket, box, box_type, instance, fb, "
                "bus, device, function, segment, address, address_hex, location, refused, "
                "shared_with");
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
  map->callback([options, socket, socket_option, &status] {
    if (socket_option->count() > 0) {
      options->socket = *socket;
    }
    status = RunMap(*options, std::cout, std::cerr);
  });
}

void AddWhereisCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<WhereisOptions>();
  auto socket = std::make_shared<std::string>();
  CLI::App* whereis = app.add_subcommand(
      "whereis",
      "List every box type, instance and functional block that translates to a flat address "
      "or a bus:device.function, with the register offset: the reverse of csr");
  whereis
      ->add_option("target", options->target,
                   "A flat address (0x81043104) or a location [SSSS:]BB:DD.F in hex as lspci "
                   "writes it, optionally with +REG (10:08.3+104 is register 0x104)")
      ->required();
  whereis->add_option("--topology", options->topology, kTopologyHelp);
  CLI::Option* socket_option = whereis->add_option("--socket", *socket, kSocketHelp);
  whereis->add_option("--box", options->boxes, kBoxFilterHelp);
  whereis->add_flag("--quiet", options->quiet, kQuietHelp);
  whereis->add_flag(
      "--json", options->json,
      "Write a JSON list, one object per box type, instance, functional block "
      "and socket: box (the box type's name), box_type (its number), instance, fb, socket, "
      "offset, address, address_hex");
  whereis->footer(FooterWithExitStatus(
      "Every request of `map` (box types 0 to 20, instances 0 to 255, functional blocks 0 to "
      "7) is translated by the module with the cache off; those that land on the address's "
      "page, or on the location, are listed as map lists them."));
  whereis->callback([options, socket, socket_option, &status] {
    if (socket_option->count() > 0) {
      options->socket = *socket;
    }
    status = RunWhereis(*options, std::cout, std::cerr);
  });
}

void AddImageCommand(CLI::App& app, int& status) {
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
  list_cmd->add_option("IMAGE", list->image, "Flash image or FFS file ('-': standard input)")
      ->required()
      ->type_name("FILE");
  list_cmd->add_flag("--json", list->json, "One JSON object: volumes, files, sections, faults");
  list_cmd->footer(FooterWithExitStatus(
      "Damage (a bad checksum or header, a size past its end, data that does not decode) or a "
      "section left unread exits with 2 after the whole listing; an input that cannot be read, "
      "or larger than 64 MiB, exits with 2 at once."));
  list_cmd->callback(
      [list, &status] { status = RunImageList(*list, std::cout, std::cerr, std::cin); });

  auto insert = std::make_shared<ImageInsertOptions>();
  CLI::App* insert_cmd = image->add_subcommand(
      "insert",
      "Write a copy of IMAGE with FFS files added at the end of a volume, also one inside an "
      "LZMA section (decoded, changed, encoded again); every volume keeps its size and offset");
  insert_cmd->add_option("IMAGE", insert->image, "Flash image ('-': standard input)")
      ->required()
      ->type_name("FILE");
  insert_cmd
      ->add_option("--volume", insert->volume,
                   "The volume: its name GUID (braces optional), its offset in the image (a "
                   "top-level volume), or index:N as `image list` shows it")
      ->required();
  insert_cmd->add_option("--file", insert->files, "FFS files, in order ('-': standard input)")
      ->required()
      ->type_name("FILE");
  insert_cmd->add_flag("--apriori", insert->apriori,
                       "Also append the files' names to the volume's apriori file (PEIMs to "
                       "the PEI one, drivers to the DXE one)");
  insert_cmd->add_flag("--any-machine", insert->any_machine,
                       "Insert PE32 and TE images whose machine differs from that of the core "
                       "that runs them (the volume's PEI core, else the image's SEC)");
  insert_cmd->add_flag("--json", insert->json, "Say where the files went as one JSON object");
  insert_cmd
      ->add_option("-o,--output", insert->output,
                   "The new image ('-': standard output, when it is not a terminal)")
      ->required()
      ->type_name("FILE");
  insert_cmd->footer(FooterWithExitStatus(""));
  insert_cmd->callback(
      [insert, &status] { status = RunImageInsert(*insert, std::cout, std::cerr, std::cin); });

  auto ffs = std::make_shared<ImageFfsOptions>();
  auto version = std::make_shared<std::string>();
  CLI::App* ffs_cmd = image->add_subcommand(
      "ffs",
      "Build a PEIM's FFS file from its PE32 image: PEI dependency section, a RAW section that "
      "puts the image on its section alignment, PE32, user interface, optional version; "
      "refused as `insert` would refuse it");
  ffs_cmd->add_option("--pe32", ffs->pe32, "The PE32 image ('-': standard input)")
      ->required()
      ->type_name("FILE");
  ffs_cmd->add_option("--guid", ffs->guid, "The file's name GUID (braces optional)")->required();
  ffs_cmd->add_option("--name", ffs->name, "The user-interface name")->required();
  ffs_cmd->add_option("--depex", ffs->depex,
                      "'true' (default), or the PPI GUIDs the entry needs (all of them)");
  CLI::Option* version_option =
      ffs_cmd->add_option("--version", *version, "A version section's text");
  ffs_cmd
      ->add_option("-o,--output", ffs->output,
                   "The FFS file ('-': standard output, when it is not a terminal)")
      ->required()
      ->type_name("FILE");
  ffs_cmd->footer(FooterWithExitStatus(""));
  ffs_cmd->callback([ffs, version, version_option, &status] {
    if (version_option->count() > 0) {
      ffs->version = *version;
    }
    status = RunImageFfs(*ffs, std::cout, std::cerr, std::cin);
  });

  auto pe32 = std::make_shared<ImagePe32Options>();
  CLI::App* pe32_cmd = image->add_subcommand(
      "pe32",
      "Turn an i386 ELF executable linked with --emit-relocs into a PEIM's PE32 image: the "
      "link's layout kept, its absolute addresses as base relocations, subsystem EFI "
      "boot-service driver; a relocation or section that cannot be converted is refused");
  pe32_cmd->add_option("--elf", pe32->elf, "The ELF executable ('-': standard input)")
      ->required()
      ->type_name("FILE");
  pe32_cmd
      ->add_option("-o,--output", pe32->output,
                   "The PE32 image ('-': standard output, when it is not a terminal)")
      ->required()
      ->type_name("FILE");
  pe32_cmd->footer(FooterWithExitStatus(""));
  pe32_cmd->callback(
      [pe32, &status] { status = RunImagePe32(*pe32, std::cout, std::cerr, std::cin); });
}

// `earlyio decode NAME VALUE...`: one subcommand per register of kDecodableRegisters, so that
// the help, the man page and the completion name each with its arguments.
void AddDecodeCommand(CLI::App& app, int& status) {
  auto options = std::make_shared<DecodeOptions>();
  CLI::App* decode = app.add_subcommand(
      "decode",
      "Split a raw register value into its named fields: the configuration address word, a "
      "configuration offset, a flat PCI Express address, a CSR record's words, the LPC "
      "bridge's decode registers");
  decode->require_subcommand(0, 1);
  decode->add_flag("--list", options->list, "Name the registers decode knows, with their fields");
  decode->add_flag("--json", options->json, "Write one JSON object instead of the text");
  decode->footer(FooterWithExitStatus(
      "Values follow the number rule for register values: 0x, or a bare 0 to 9. Warnings (set "
      "bits that belong to no field, a window that is not one span) go to stderr."));
  for (size_t i = 0; i < kDecodableRegisterCount; ++i) {
    const DecodableRegister& reg = kDecodableRegisters[i];
    CLI::App* sub = decode->add_subcommand(reg.name, RegisterHelp(reg));
    sub->add_flag("--json", options->json, "Write one JSON object instead of the text");
    auto values = std::make_shared<std::array<std::string, 2>>();
    std::array<CLI::Option*, 2> arguments{};
    for (size_t a = 0; a < 2 && reg.arguments[a].name != nullptr; ++a) {
      arguments[a] = sub->add_option(reg.arguments[a].name, (*values)[a], reg.arguments[a].help);
    }
    arguments[0]->required();
    sub->callback([options, values, arguments, &reg] {
      options->name = reg.name;
      for (size_t a = 0; a < 2 && arguments[a] != nullptr && arguments[a]->count() > 0; ++a) {
        options->values.push_back((*values)[a]);
      }
    });
  }
  decode->callback([options, &status] { status = RunDecode(*options, std::cout, std::cerr); });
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
                                                        std::vector<std::string> args) {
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
    CLI::App* sub = nullptr;
    for (CLI::App* candidate : at->get_subcommands([](CLI::App*) { return true; })) {
      if (candidate->get_name() == args[i]) {
        sub = candidate;
      }
    }
    if (sub == nullptr) {
      const std::string refused = "'" + Excerpt(args[i]) + "' is not a subcommand";
      if (at->get_subcommands([](CLI::App*) { return true; }).empty()) {
        Say(std::cerr, "help", refused + ": " + command + " has none");
      } else {
        Say(std::cerr, "help",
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
  AddDecodeCommand(app, status);
  AddHelpCommand(app);
  NamePlaceholders(app);
}

int RunCommandLine(std::vector<std::string> args, const std::string& version) {
  CLI::App app;
  int status = kExitOk;
  BuildApplication(app, status, version);

  // `earlyio -- csr ...`: the options of earlyio itself end before the subcommand.
  if (!args.empty() && args[0] == "--") {
    args.erase(args.begin());
  }
  if (!args.empty() && args[0] == "help") {
    auto help = HelpCommand(app, args);
    if (std::holds_alternative<int>(help)) {
      return std::get<int>(help);
    }
    args = std::get<std::vector<std::string>>(help);
  }
  std::string problem = CommandLineProblem(app, args);
  if (!problem.empty()) {
    std::cerr << problem << "\n";
    return kExitBadInput;
  }
  // Messages name the subcommand from here on: the words before the first option.
  std::string command;
  CLI::App* at = &app;
  for (const std::string& word : args) {
    CLI::App* sub = nullptr;
    for (CLI::App* candidate : at->get_subcommands([](CLI::App*) { return true; })) {
      if (candidate->get_name() == word) {
        sub = candidate;
      }
    }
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
      return app.exit(e);  // help or version
    }
    std::cerr << CommandPath(app) << ": " << e.what() << "\n";
    return kExitBadInput;
  }
  return status;
}

}  // namespace earlyio
