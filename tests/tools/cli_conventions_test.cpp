// SPDX-License-Identifier: Apache-2.0
// The conventions every subcommand keeps, as one table: help that lists each option as an
// option and ends with the exit statuses; one-line errors with nothing on stdout; a file that
// cannot be read (a directory, a missing file) named with the system's reason; JSON input
// files refused for nesting, a repeated key and a raw NUL; standard output and output files
// that cannot be written exiting with 1.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/pi_builder.h"
#include "support/tool_run.h"
#include "tools/vocabulary/number.h"

namespace {

using test::RunProgram;

// One subcommand: a run that succeeds, its options as the help must list them, the runs that
// read a file (FILE stands for it; `json` for board and topology files), the runs that write
// one (OUT), and whether a success writes to standard output.
struct Input {
  std::string args;
  bool json = false;
};
struct Command {
  std::string name;
  std::string ok;
  std::vector<std::string> options;
  std::vector<Input> inputs;
  std::vector<std::string> outputs;
  bool prints = true;
};

std::string Replace(std::string text, const std::string& marker, const std::string& with) {
  size_t at = text.find(marker);
  return at == std::string::npos ? text : text.replace(at, marker.size(), with);
}

std::string Bytes(const fwimage::Bytes& b) {
  return std::string(b.begin(), b.end());
}

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == text.size() - 1;
}

std::vector<Command> Commands() {
  const char* volume = "0AAAAAAA-0000-0000-0000-000000000000";
  std::string image = test::WriteTempFile(
      "cli_image.fd",
      Bytes(test::Volume(test::G(volume), 0x1000,
                         {test::File(test::G("0EEEEEEE-0000-0000-0000-000000000000"), 0x06,
                                     test::Stream({test::Section(0x1B, {0x06, 0x08})}))})));
  fwimage::Bytes pe(0x200, 0);
  test::StampPe32Headers(pe, 32);
  std::string pe32 = test::WriteTempFile("cli.efi", Bytes(pe));
  std::string ffs = test::WriteTempFile(
      "cli.ffs",
      Bytes(test::File(test::G("00000001-0000-0000-0000-000000000000"), 0x06,
                       test::Stream({test::Section(0x1B, {0x06, 0x08}), test::Section(0x10, pe)}),
                       0x40, false)));
  std::string csr_batch = test::WriteTempFile(
      "cli_csr.jsonl", R"({"csr_offset": "0x00014104", "location": "0x00000003"})"
                       "\n");
  std::string pcie_batch = test::WriteTempFile("cli_pcie.jsonl", R"({"segment": 1, "offset": 0})"
                                                                 "\n");
  const std::string csr = "csr --box CHA0 --instance 3 --fb 1 --socket 0 --offset 0x104";
  const std::string insert = " --volume " + std::string(volume);
  const std::string ffs_args = " --guid 5AC4B368-CADB-4D6F-B5F3-418032A85FBB --name X";
  std::vector<Command> commands = {
      {"boot", "boot", {"--board", "--trace", "--json"}, {{"boot --board FILE", true}}, {}},
      {"csr",
       csr,
       {"--box", "--instance", "--fb", "--socket", "--offset", "--size", "--reserved", "--topology",
        "--batch", "--json", "--quiet"},
       {{csr + " --topology FILE", true}, {"csr --batch FILE"}},
       {}},
      {"pcie",
       "pcie --segment 1 --offset 0",
       {"--segment", "--offset", "--no-host", "--topology", "--batch", "--json"},
       {{"pcie --segment 1 --offset 0 --topology FILE", true}, {"pcie --batch FILE"}},
       {}},
      {"map",
       "map --socket 0 --box CHA0",
       {"--topology", "--socket", "--box", "--json"},
       {{"map --topology FILE", true}},
       {}},
      {"whereis",
       "whereis 0x81043104",
       {"--topology", "--socket", "--json"},
       {{"whereis 0x81043104 --topology FILE", true}},
       {}},
      {"image list", "image list " + image, {}, {{"image list FILE"}}, {}},
      {"image insert",
       "image insert " + image + insert + " --file " + ffs + " -o /dev/null",
       {"--volume", "--file", "--apriori", "--output"},
       {{"image insert FILE" + insert + " --file " + ffs + " -o /dev/null"},
        {"image insert " + image + insert + " --file FILE -o /dev/null"}},
       {"image insert " + image + insert + " --file " + ffs + " -o OUT"}},
      {"image ffs",
       "image ffs --pe32 " + pe32 + ffs_args + " -o /dev/null",
       {"--pe32", "--guid", "--name", "--depex", "--version", "--output"},
       {{"image ffs --pe32 FILE" + ffs_args + " -o /dev/null"}},
       {"image ffs --pe32 " + pe32 + ffs_args + " -o OUT"},
       false},
  };
  // An ELF executable linked by the build (tests/fwimage/elf_fixtures), when it found GCC and
  // GNU ld.
  const std::string fixtures = EARLYIO_ELF_FIXTURES;
  if (!fixtures.empty()) {
    const std::string elf = fixtures + "/low.elf";
    commands.push_back({"image pe32",
                        "image pe32 --elf " + elf + " -o /dev/null",
                        {"--elf", "--output"},
                        {{"image pe32 --elf FILE -o /dev/null"}},
                        {"image pe32 --elf " + elf + " -o OUT"},
                        false});
  }
  return commands;
}

TEST(CliConventions, EverySubcommand) {
  std::string dir = ::testing::TempDir();
  if (!dir.empty() && dir.back() == '/') {
    dir.pop_back();
  }
  std::string nested =
      test::WriteTempFile("cli_nested.json", std::string(100, '[') + "1" + std::string(100, ']'));
  std::string twice = test::WriteTempFile("cli_twice.json", R"({"cpu": {}, "cpu": {}})");
  std::string nul = test::WriteTempFile("cli_nul.json", std::string("{}\0{}", 4));
  for (const Command& c : Commands()) {
    SCOPED_TRACE(c.name);
    const std::string prefix = "earlyio " + c.name + ": ";

    test::ProgramRun ok = RunProgram(c.ok);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");

    // Help: the same through `help`, each option in the option column, the statuses last.
    test::ProgramRun help = RunProgram(c.name + " --help");
    EXPECT_EQ(help.status, 0);
    std::string help_text = test::Unwrapped(help.out);
    EXPECT_EQ(RunProgram("help " + c.name).out, help.out);
    // The number rule, written once, in every help.
    EXPECT_NE(help_text.find(test::Unwrapped(earlyio::kNumberRule)), std::string::npos) << help.out;
    for (const std::string& option : c.options) {
      std::regex listed("\n {2,}(-[a-z],)?" + option + "( |\n)");
      EXPECT_TRUE(std::regex_search(help.out, listed)) << option << " in\n" << help.out;
    }
    EXPECT_NE(help_text.find(
                  "Exit status: 0 done 1 standard output or an output file could not be "
                  "written (one line on stderr) 2 bad input or refused (one line on stderr; "
                  "nothing written), or a batch line not understood 3 a request ended in fatal "
                  "stops (csr; their messages on stderr) 4 nothing there: no "
                  "box translates to the address (whereis) or the map selection is empty "
                  "(map); with --json, [] on standard output "),
              std::string::npos)
        << help.out;

    // "--" ends the options: nothing may follow it here but the positional arguments.
    EXPECT_EQ(RunProgram(c.ok + " --").status, 0);
    test::ProgramRun after = RunProgram(c.ok + " -- --json");
    EXPECT_EQ(after.status, 2) << c.ok;
    EXPECT_EQ(after.err.rfind(prefix + "unexpected argument '--json'", 0), 0u) << after.err;

    test::ProgramRun unknown = RunProgram(c.ok + " --no-such-option");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.err.rfind(prefix + "unknown option --no-such-option", 0), 0u) << unknown.err;
    EXPECT_TRUE(OneLine(unknown.err)) << unknown.err;

    // Files that cannot be read, and JSON files that are refused.
    for (const Input& input : c.inputs) {
      struct Bad {
        std::string file, message;
      };
      std::vector<Bad> bad = {
          {dir, dir + ": cannot be read: Is a directory"},
          {"/nonexistent/in.json",
           "/nonexistent/in.json: cannot be read: No such file or "
           "directory"},
          // Reading a process's memory at address 0 fails after the file opened.
          {"/proc/self/mem", "/proc/self/mem: cannot be read: Input/output error"},
      };
      if (input.json) {
        bad.push_back({nested, nested + ": nested deeper than 8 levels at line 1, column 9"});
        bad.push_back({twice, twice + ": cpu: given twice (line 1, column 13)"});
        bad.push_back({nul, nul + ": a NUL byte at line 1, column 3"});
      }
      for (const Bad& b : bad) {
        std::string args = Replace(input.args, "FILE", b.file);
        test::ProgramRun r = RunProgram(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err, prefix + b.message + "\n") << args;
      }
    }

    // Standard output on a full disk and closed.
    if (c.prints) {
      std::string err = ::testing::TempDir() + "cli_err_" + std::to_string(getpid());
      std::string line = std::string(EARLYIO_BINARY) + " " + c.ok + " 2>" + err;
      EXPECT_EQ(WEXITSTATUS(std::system((line + " >/dev/full").c_str())), 1);
      EXPECT_EQ(test::ReadFile(err), prefix + "standard output: No space left on device\n");
      EXPECT_EQ(WEXITSTATUS(std::system((line + " >&-").c_str())), 1);
      EXPECT_EQ(test::ReadFile(err), prefix + "standard output: Bad file descriptor\n");
    }
    // A file written to standard output: the failure is one line, with its reason.
    for (const std::string& output : c.outputs) {
      std::string err = ::testing::TempDir() + "cli_err_" + std::to_string(getpid());
      std::string line = std::string(EARLYIO_BINARY) + " " + Replace(output, "OUT", "-") + " 2>" +
                         err + " >/dev/full";
      EXPECT_EQ(WEXITSTATUS(std::system(line.c_str())), 1) << line;
      const std::string said = test::ReadFile(err);
      const std::string failure = prefix + "standard output: No space left on device\n";
      EXPECT_EQ(said.find("standard output"), said.size() - failure.size() + prefix.size()) << said;
      EXPECT_TRUE(said.ends_with(failure)) << said;
    }
    // Output files on a full disk and in a missing folder.
    for (const std::string& output : c.outputs) {
      for (const std::string& out : {std::string("/dev/full"), std::string("/nonexistent/o")}) {
        std::string args = Replace(output, "OUT", out);
        test::ProgramRun r = RunProgram(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(r.err, prefix + out + ": cannot be written: " +
                             (out == "/dev/full" ? "No space left on device\n"
                                                 : "No such file or directory\n"))
            << args;
      }
    }
  }
  // The program's own help and version write to standard output like any subcommand.
  for (const char* args : {"--help", "--version"}) {
    std::string err = ::testing::TempDir() + "cli_err_" + std::to_string(getpid());
    std::string line = std::string(EARLYIO_BINARY) + " " + args + " 2>" + err + " >/dev/full";
    EXPECT_EQ(WEXITSTATUS(std::system(line.c_str())), 1) << args;
    EXPECT_EQ(test::ReadFile(err), "earlyio: standard output: No space left on device\n");
  }
}

}  // namespace
