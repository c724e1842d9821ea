// SPDX-License-Identifier: Apache-2.0
// The program as users and scripts meet it: command-line mistakes in the tool's own words,
// help that names what options take and how the program exits, checked output (a full disk,
// a closed descriptor, a closed pipe), read errors with their reason, standard input for every
// file option, and `--batch -` answering a pipe line by line.
#include <gtest/gtest.h>

#include <algorithm>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "earlyio/register_access.h"
#include "support/command_line_run.h"
#include "support/pi_builder.h"
#include "support/tool_run.h"
#include "tools/cli/application.h"
#include "tools/commands/pcie_command.h"

namespace {

using test::RunProgram;

constexpr const char* kCsrRequest = "--box CHA0 --instance 3 --fb 1 --socket 0 --offset 0x104";

TEST(CommandLine, MistakesGetOneLineInTheToolsOwnWords) {
  struct Case {
    std::string args, err;
  };
  const std::string subs =
      "; the subcommands are boot, csr, pcie, map, whereis, image, decode and help (earlyio --help "
      "for "
      "more)\n";
  const Case cases[] = {
      {"", "earlyio: no subcommand given" + subs},
      {"bogus", "earlyio: 'bogus' is not a subcommand" + subs},
      {"--bogus", "earlyio: unknown option --bogus" + subs},
      {"help bogus",
       "earlyio help: 'bogus' is not a subcommand; the subcommands are boot, csr, "
       "pcie, map, whereis, image, decode and help\n"},
      {"image insert x.fd --bogus 1",
       "earlyio image insert: unknown option --bogus (earlyio image insert --help lists them)\n"},
      {"image ffs --pe32 ''", "earlyio image ffs: --pe32: an empty file name\n"},
      {"image pe32 --elf '' -o x.efi", "earlyio image pe32: --elf: an empty file name\n"},
      {"image ffs -o a.ffs --output b.ffs", "earlyio image ffs: --output is given twice\n"},
      {"csr --bogus 1", "earlyio csr: unknown option --bogus (earlyio csr --help lists them)\n"},
      {std::string("csr ") + kCsrRequest + " --offset 2", "earlyio csr: --offset is given twice\n"},
      {"pcie --segment", "earlyio pcie: --segment needs a value\n"},
      {"map extra",
       "earlyio map: unexpected argument 'extra' (earlyio map --help lists the options)\n"},
      {"whereis 0x81043104 extra",
       "earlyio whereis: unexpected argument 'extra' (earlyio whereis --help lists the "
       "options)\n"},
      {"image list a.fd b.fd",
       "earlyio image list: unexpected argument 'b.fd' (earlyio image list --help lists the "
       "options)\n"},
      {"boot --board ''", "earlyio boot: --board: an empty file name\n"},
      {"map --topology ''", "earlyio map: --topology: an empty file name\n"},
      {"map --topology=", "earlyio map: --topology needs a value\n"},
      {"map --box CHA0 TYPE7",
       "earlyio map: unexpected argument 'TYPE7' (earlyio map --help lists the options)\n"},
      {"csr --batch ''", "earlyio csr: --batch: an empty file name\n"},
      // A missing choice is named with the choices; a missing argument with its subcommand.
      {"image", "earlyio image: a subcommand is required: list, insert, ffs or pe32\n"},
      {"image --json", "earlyio image: a subcommand is required: list, insert, ffs or pe32\n"},
      {"image bogus",
       "earlyio image: 'bogus' is not a subcommand; the subcommands are list, insert, ffs and "
       "pe32\n"},
      {"whereis", "earlyio whereis: target is required (earlyio whereis --help)\n"},
      {"whereis --json", "earlyio whereis: target is required (earlyio whereis --help)\n"},
      {"image list", "earlyio image list: IMAGE is required (earlyio image list --help)\n"},
      {"image list ''", "earlyio image list: IMAGE: an empty file name\n"},
      {"image insert x.fd --file a.ffs -o o.fd", "earlyio image insert: --volume is required\n"},
      {"help image bogus",
       "earlyio help: 'bogus' is not a subcommand of earlyio image; the subcommands are list, "
       "insert, ffs and pe32\n"},
      {"help csr bogus", "earlyio help: 'bogus' is not a subcommand: earlyio csr has none\n"},
  };
  for (const Case& c : cases) {
    test::ProgramRun r = RunProgram(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// Options that gather values may be repeated; the rest may not.
TEST(CommandLine, RepeatableOptionsAreNotGivenTwice) {
  test::ProgramRun r = RunProgram("map --box CHA0 --box TYPE7");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Both boxes, on each of the default topology's two sockets, and no other box.
  std::vector<std::string> headings;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" (box type ") != std::string::npos) {
      headings.push_back(line);
    }
  }
  EXPECT_EQ(headings, (std::vector<std::string>{"  CHA0 (box type 0)", "  TYPE7 (box type 7)",
                                                "  CHA0 (box type 0)", "  TYPE7 (box type 7)"}))
      << r.out;
}

TEST(CommandLine, HelpAndVersion) {
  // The program's version is the public header's (main includes the header: a second,
  // different EARLYIO_VERSION for the program would not compile).
  test::ProgramRun version = RunProgram("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "earlyio " + std::to_string(EARLYIO_VERSION >> 16) + "." +
                             std::to_string(EARLYIO_VERSION >> 8 & 0xff) + "." +
                             std::to_string(EARLYIO_VERSION & 0xff) + "\n");

  test::ProgramRun help = RunProgram("help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, RunProgram("--help").out);
  for (const char* sub : {"boot", "csr", "pcie", "map"}) {
    EXPECT_NE(help.out.find(std::string("\n  ") + sub + " "), std::string::npos) << sub;
    test::ProgramRun sub_help = RunProgram(std::string("help ") + sub);
    EXPECT_EQ(sub_help.status, 0);
    EXPECT_EQ(sub_help.out, RunProgram(std::string(sub) + " --help").out);
  }
  std::string all;
  for (const char* args : {"--help", "boot --help", "csr --help", "pcie --help", "map --help"}) {
    all += RunProgram(args).out;
  }
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  for (const char* placeholder : {"--board FILE", "--topology FILE", "--batch FILE", "--box BOX",
                                  "--instance N", "--size BITS", "--segment N", "--socket N"}) {
    EXPECT_NE(all.find(placeholder), std::string::npos) << placeholder;
  }
  EXPECT_EQ(all.find(" TEXT"), std::string::npos);
}

// The top level reads as a shell user expects: "--" ends earlyio's own options, `help` is one
// of the listed subcommands and takes "--" and --help like any, --version takes no word after
// it, and a flag given twice asks once.
TEST(CommandLine, TheTopLevelTakesTheEndOfOptionsAndHelpLikeAnySubcommand) {
  const std::string csr_help = RunProgram("csr --help").out;
  EXPECT_EQ(RunProgram("help -- csr").out, csr_help);
  EXPECT_EQ(RunProgram("help csr --help").out, csr_help);
  test::ProgramRun request = RunProgram(std::string("-- csr ") + kCsrRequest);
  EXPECT_EQ(request.status, 0) << request.err;
  EXPECT_EQ(request.out, RunProgram(std::string("csr ") + kCsrRequest).out);

  test::ProgramRun help_help = RunProgram("help --help");
  EXPECT_EQ(help_help.status, 0) << help_help.err;
  EXPECT_NE(help_help.out.find("Print the help of earlyio or of a subcommand"), std::string::npos)
      << help_help.out;
  EXPECT_NE(RunProgram("--help").out.find("\n  help "), std::string::npos);

  test::ProgramRun version = RunProgram("--version extra");
  EXPECT_EQ(version.status, 2);
  EXPECT_EQ(version.out, "");
  EXPECT_EQ(version.err, "earlyio: unexpected argument 'extra' after --version\n");

  test::ProgramRun twice = RunProgram(std::string("csr ") + kCsrRequest + " --json --json");
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.out, RunProgram(std::string("csr ") + kCsrRequest + " --json").out);
}

// Each command, its output sent to a full disk or a closed descriptor, says so and exits 1.
TEST(CheckedOutput, WriteErrorsAreOneLineAndStatusOne) {
  std::string batch = test::WriteTempFile(
      "write_error.jsonl", R"({"csr_offset": "0x00014104", "location": "0x00000003"})"
                           "\n");
  std::string pcie_batch =
      test::WriteTempFile("write_error_pcie.jsonl", R"({"segment": 1, "offset": 0})"
                                                    "\n");
  for (const std::string& command :
       {std::string("boot"), std::string("boot --json --trace"), std::string("csr ") + kCsrRequest,
        "csr --batch " + batch, std::string("pcie --segment 1 --offset 0"),
        "pcie --batch " + pcie_batch, std::string("map"), std::string("map --json"),
        std::string("--help"), std::string("--version")}) {
    std::string err = ::testing::TempDir() + "write_error_" + std::to_string(getpid());
    std::string line = std::string(EARLYIO_BINARY) + " " + command + " 2>" + err;
    int status = std::system((line + " >/dev/full").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    // The subcommand that ran names itself, as in every other message.
    const std::string prefix =
        command[0] == '-' ? "earlyio: " : "earlyio " + command.substr(0, command.find(' ')) + ": ";
    EXPECT_EQ(test::ReadFile(err), prefix + "standard output: No space left on device\n")
        << command;
    status = std::system((line + " >&-").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    EXPECT_EQ(test::ReadFile(err), prefix + "standard output: Bad file descriptor\n") << command;
  }
}

// With SIGPIPE ignored, as some shells and supervisors leave it, a reader that stops early
// still ends the program quietly.
TEST(CheckedOutput, ClosedPipeEndsQuietly) {
  std::string requests;
  for (int i = 0; i < 20000; ++i) {
    requests += R"({"segment": 1, "offset": 0})"
                "\n";
  }
  std::string batch = test::WriteTempFile("closed_pipe.jsonl", requests);
  std::string err = ::testing::TempDir() + "closed_pipe_" + std::to_string(getpid());
  std::string rc = err + ".rc";
  for (const std::string& command : {std::string("map"), "pcie --batch " + batch}) {
    // The program's own exit status goes to a file: the pipeline's is the reader's.
    std::string line = "trap '' PIPE; (" + std::string(EARLYIO_BINARY) + " " + command + " 2>" +
                       err + "; echo $? >" + rc + ") | head -c 1 >/dev/null";
    int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    EXPECT_EQ(test::ReadFile(err), "") << command;
    EXPECT_EQ(test::ReadFile(rc), "1\n") << command << ": the output could not all be written";
  }
}

// Each message blames what is wrong, in the one form "earlyio SUBCOMMAND: ...": a value
// missing before the next option (not that option's value, left over), a flag given a value,
// decode's refusals and warnings under the register's full subcommand, and a file name with
// control characters escaped as values are.
TEST(CommandLine, MessagesBlameWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  const Case cases[] = {
      {{"map", "--socket", "--box", "CHA0"}, "earlyio map: --socket needs a value\n"},
      {{"csr", "--instance", "1", "--socket", "--box", "CHA0", "--fb", "1", "--offset", "0"},
       "earlyio csr: --socket needs a value\n"},
      {{"map", "--json=maybe"},
       "earlyio map: --json: 'maybe' is not a value it takes (give it alone)\n"},
      {{"decode", "pcie", "0x7fffffff"},
       "earlyio decode pcie: address 0x7fffffff is in no segment of the built-in topology "
       "(segment 0 at 0x80000000, segment 1 at 0x90000000); give its segment base as the second "
       "value\n"},
      {{"decode", "cf8", "0x1"},
       "earlyio decode cf8: warning: cf8 bits 0x00000001 belong to no field (bits 30:24 and 1:0 "
       "should be 0)\n"},
      {{"map", "--topology", "no\nsuch\x1b[31m.json"},
       "earlyio map: no\\u000asuch\\u001b[31m.json: cannot be read: No such file or "
       "directory\n"},
  };
  for (const Case& c : cases) {
    test::ProgramRun run = test::RunWords(c.words);
    EXPECT_EQ(run.err, c.err) << c.words[0] << " " << c.words[1];
  }
}

// A reader that takes part of a batch's answers and closes the pipe: the stops of every answer
// it took are on stderr, and SIGPIPE ends the program as it would any other writer.
TEST(CheckedOutput, ClosedPipeKeepsTheStopsOfTheAnswersTaken) {
  std::string requests;
  for (int i = 0; i < 20000; ++i) {
    requests += R"({"box": "CHA0", "instance": )" + std::string(i % 10 == 0 ? "28" : "3") +
                R"(, "fb": 1, "socket": 0, "offset": 0})"
                "\n";
  }
  std::string batch = test::WriteTempFile("closed_pipe_stops.jsonl", requests);
  std::string stem = ::testing::TempDir() + "closed_pipe_stops_" + std::to_string(getpid());
  std::string line = "trap - PIPE; (" + std::string(EARLYIO_BINARY) + " csr --batch " + batch +
                     " 2>" + stem + ".err; echo $? >" + stem + ".rc) | head -c 300000 >" + stem +
                     ".out";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
  EXPECT_EQ(test::ReadFile(stem + ".rc"), "141\n") << "ended by SIGPIPE";
  std::vector<std::string> taken = test::Lines(test::ReadFile(stem + ".out"));
  taken.pop_back();  // the last may be cut short
  ASSERT_GT(taken.size(), 100u);
  const std::string err = test::ReadFile(stem + ".err");
  for (size_t i = 0; i < taken.size(); i += 10) {
    ASSERT_NE(taken[i].find("Instance Number 28."), std::string::npos) << taken[i];
    EXPECT_NE(err.find("earlyio csr: line " + std::to_string(i + 1) +
                       ": fatal stop: Invalid CHA Box Instance Number 28.\n"),
              std::string::npos)
        << "line " << i + 1;
  }
}

TEST(InputFiles, DashIsStandardInputForEveryFileOption) {
  std::string board = test::WriteTempFile("stdin_board.json", R"({"cpu": {"cf8": "0x80000000"}})");
  EXPECT_EQ(RunProgram("boot --board - <" + board).out, RunProgram("boot --board " + board).out);
  std::string topology = test::WriteTempFile("stdin_topology.json", R"({"socket_present_map": 1,
      "stack_bus": [[0, 16, 32, 48, 64, 80]], "segment_base": [["0x80000000", 0]]})");
  test::ProgramRun from_stdin = RunProgram("map --json --topology - <" + topology);
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out, RunProgram("map --json --topology " + topology).out);
  test::ProgramRun both = RunProgram("csr --batch - --topology - <" + topology);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "earlyio csr: --topology and --batch cannot both read standard input\n");
}

// A coprocess writes one request and waits for its answer before it writes the next.
TEST(InputFiles, BatchFromAPipeAnswersEachLineAsItComes) {
  int to_child[2], from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    close(to_child[1]);
    close(from_child[0]);
    execl(EARLYIO_BINARY, EARLYIO_BINARY, "pcie", "--batch", "-", nullptr);
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  for (const char* request : {"{\"segment\": 1, \"offset\": 0}\n", "{\"segment\": 0}\n"}) {
    ASSERT_EQ(write(to_child[1], request, strlen(request)), static_cast<ssize_t>(strlen(request)));
    pollfd p{from_child[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1) << "no answer to " << request;
    char answer[256];
    ssize_t got = read(from_child[0], answer, sizeof answer);
    ASSERT_GT(got, 0);
    EXPECT_EQ(answer[got - 1], '\n');
  }
  close(to_child[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 2);  // the second line lacks its offset
  close(from_child[0]);
}

// Standard output and standard error to one file or pipe: each fatal stop's line follows its
// line's answer, and the count line comes last.
TEST(CheckedOutput, BothStreamsToOnePlaceKeepEachStopAfterItsAnswer) {
  const std::string good = R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": 0})";
  const std::string stop = R"({"box": "CHA0", "instance": 28, "fb": 1, "socket": 0, "offset": 0})";
  // Box type 21: three stops in one line.
  const std::string three = R"({"box": 21, "instance": 0, "fb": 1, "socket": 0, "offset": 0})";
  std::string batch = test::WriteTempFile("one_place.jsonl",
                                          good + "\n" + stop + "\n" + three + "\n" + good + "\n");
  test::ProgramRun apart = RunProgram("csr --batch " + batch);
  ASSERT_EQ(apart.status, 3) << apart.err;
  std::vector<std::string> out = test::Lines(apart.out), err = test::Lines(apart.err);
  ASSERT_EQ(out.size(), 4u);
  ASSERT_EQ(err, (std::vector<std::string>{
                     "earlyio csr: line 2: fatal stop: Invalid CHA Box Instance Number 28.",
                     "earlyio csr: line 3: fatal stop: Invalid BoxType 21.",
                     "earlyio csr: line 3: fatal stop: Invalid Box Type 21.",
                     "earlyio csr: line 3: fatal stop: Invalid Box Type 21.",
                     "earlyio csr: 2 of 4 lines ended in fatal stops"}));
  std::vector<std::string> expected = {out[0], out[1], err[0], out[2], err[1],
                                       err[2], err[3], out[3], err[4]};
  std::string file = ::testing::TempDir() + "one_place_" + std::to_string(getpid());
  std::string program = std::string(EARLYIO_BINARY) + " csr --batch " + batch;
  for (const std::string& line :
       {program + " >" + file + " 2>&1", "(" + program + " 2>&1; true) | cat >" + file}) {
    std::system(line.c_str());
    EXPECT_EQ(test::Lines(test::ReadFile(file)), expected) << line;
  }
}

// A coprocess's request that stops: the stop's line arrives with the answer, before the next
// request is written, whether standard error has a pipe of its own or shares standard output's.
TEST(InputFiles, BatchFromAPipeWritesEachStopAsItComes) {
  const std::string stop = R"({"box": "CHA0", "instance": 28, "fb": 1, "socket": 0, "offset": 0})"
                           "\n";
  const std::string message =
      "earlyio csr: line 1: fatal stop: Invalid CHA Box Instance Number 28.\n";
  for (bool shared : {false, true}) {
    int to_child[2], from_out[2], from_err[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_out), 0);
    ASSERT_EQ(pipe(from_err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_out[1], 1);
      dup2(shared ? from_out[1] : from_err[1], 2);
      close(to_child[1]);
      close(from_out[0]);
      close(from_err[0]);
      execl(EARLYIO_BINARY, EARLYIO_BINARY, "csr", "--batch", "-", nullptr);
      _exit(127);
    }
    close(to_child[0]);
    close(from_out[1]);
    close(from_err[1]);
    ASSERT_EQ(write(to_child[1], stop.data(), stop.size()), static_cast<ssize_t>(stop.size()));
    // Reads `fd` until it has given `lines` whole lines.
    auto read_lines = [](int fd, size_t lines) {
      std::string text;
      while (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) < lines) {
        pollfd p{fd, POLLIN, 0};
        char block[512];
        ssize_t got = poll(&p, 1, 20000) == 1 ? read(fd, block, sizeof block) : 0;
        if (got <= 0) {
          break;
        }
        text.append(block, static_cast<size_t>(got));
      }
      return text;
    };
    std::string out = read_lines(from_out[0], shared ? 2 : 1);
    std::string err = shared ? out.substr(out.find('\n') + 1) : read_lines(from_err[0], 1);
    EXPECT_EQ(out.rfind("{\"box\": \"CHA0\", \"box_type\": 0, \"instance\": ", 0), 0u) << out;
    EXPECT_EQ(err, message) << (shared ? "shared" : "a pipe of its own");
    close(to_child[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    close(from_out[0]);
    close(from_err[0]);
  }
}
}  // namespace

namespace {

// One good request, then the disk fails.
class FailsAfterOneLine : public std::streambuf {
 protected:
  int_type underflow() override {
    if (served_) {
      throw std::ios_base::failure("read");
    }
    served_ = true;
    setg(text_, text_, text_ + sizeof text_ - 1);
    return traits_type::to_int_type(text_[0]);
  }

 private:
  char text_[64] = "{\"segment\": 1, \"offset\": 0}\n{\"segment\": 1, \"off";
  bool served_ = false;
};

TEST(InputFiles, ReadErrorInTheMiddleOfABatchStopsItWithTheReason) {
  FailsAfterOneLine text;
  std::istream in(&text);
  earlyio::PcieOptions o;
  o.batch = std::string(1, '-');  // not a literal: g++ 12 -O3 warns falsely (-Wrestrict)
  std::ostringstream out, err;
  int status = earlyio::RunPcie(o, out, err, in);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out.str().rfind("{\"address\": 2415919104, \"address_hex\": \"0x90000000\", ", 0), 0u)
      << out.str();
  const std::string answers = out.str();
  EXPECT_EQ(std::count(answers.begin(), answers.end(), '\n'), 1);
  EXPECT_EQ(err.str(), "earlyio pcie: standard input: cannot be read: Input/output error\n");
}

}  // namespace

namespace {

// The man page's examples are checked against the command line without running: a line is
// refused in the words a run would use, and a good line runs nothing (writes no output file).
TEST(CommandLine, ALineIsCheckedWithoutRunningIt) {
  EXPECT_EQ(earlyio::CommandLineRefusal({"csr", "--bogus", "1"}),
            "earlyio csr: unknown option --bogus (earlyio csr --help lists them)");
  EXPECT_EQ(earlyio::CommandLineRefusal({"csr", "--box", "CHA9"}),
            "earlyio csr: --box: 'CHA9' is not a number 0 to 255 or a box type name such as "
            "CHA0 or BOX_IIO_PCIE");
  // A line that, run, writes an FFS file: a PE32 image that `image ffs` takes.
  test::Bytes pe(0x200, 0x90);
  test::StampPe32Headers(pe, 32);
  const std::string pe32 = test::WriteTempFile("checked.efi", std::string(pe.begin(), pe.end()));
  const std::string output = ::testing::TempDir() + "never_written.ffs";
  std::remove(output.c_str());
  const std::vector<std::string> line = {
      "image",  "ffs",     "--pe32", pe32,  "--guid", "11111111-2222-3333-4444-555555555555",
      "--name", "checked", "-o",     output};
  EXPECT_EQ(earlyio::CommandLineRefusal(line), "");
  EXPECT_NE(access(output.c_str(), F_OK), 0) << "the check wrote " << output;
  // The same line run does write it, so the check above can tell.
  EXPECT_EQ(test::RunWords(line).status, 0);
  EXPECT_EQ(access(output.c_str(), F_OK), 0);
}

}  // namespace
