// SPDX-License-Identifier: Apache-2.0
// Every command against hostile input: nesting far beyond what the files need, a full disk, a
// directory, an unreadable file, a line past the limit, NUL bytes, CRLF line ends and keys given
// twice. Each run ends with its documented status, at most one line on stderr, and stdout
// either empty or complete (an answer for every batch line, or the same report as for clean
// input), never cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/tool_run.h"
#include "tools/commands/pcie_command.h"

namespace {

using test::RunProgram;
using test::WriteTempFile;

constexpr const char* kCsr = "csr --box CHA0 --instance 3 --fb 1 --socket 0 --offset 0x104";
constexpr const char* kPcie = "pcie --segment 1 --offset 0x000f8080";
constexpr const char* kCsrLine =
    R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": 4})";
constexpr const char* kPcieLine = R"({"segment": 1, "offset": "0x000f8080"})";

std::string Nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

size_t LineCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) {
    n += c == '\n' ? 1 : 0;
  }
  return n;
}

struct Case {
  std::string what;
  std::string args;
  int status;
  std::string err;             // the one line on stderr, or "" for none
  std::string same_as;         // stdout equals this command's stdout; empty: stdout is empty ...
  size_t answers = 0;          // ... unless it holds this many complete answer lines
  std::string stdout_to = "";  // where stdout goes instead, if not ""
};

TEST(HostileInput, EveryCommandEndsCleanly) {
  const std::string dir = [] {
    std::string d = ::testing::TempDir();
    return d.back() == '/' ? d.substr(0, d.size() - 1) : d;
  }();
  const std::string nested = WriteTempFile("hostile_nested.json", Nested(1000000));
  const std::string board_lf = R"({"cpu": {"cf8": "0x80000000"},
"superio": {"0x24": "0x01"}})";
  std::string board_crlf = board_lf;
  board_crlf.replace(board_crlf.find('\n'), 1, "\r\n");
  const std::string board = WriteTempFile("hostile_board.json", board_lf);
  const std::string crlf_board = WriteTempFile("hostile_board_crlf.json", board_crlf + "\r\n");
  const std::string dup_board =
      WriteTempFile("hostile_dup_board.json", R"({"cpu": {"cf8": 1, "cf8": 2}})");
  const std::string nul_board =
      WriteTempFile("hostile_nul_board.json", std::string("{\"cpu\": {\"cf8\"\0: 1}}", 20));
  const std::string topo_lf = R"({"socket_present_map": 1,
"stack_bus": [[0, 16, 32, 48, 64, 80]]})";
  std::string topo_crlf = topo_lf;
  topo_crlf.replace(topo_crlf.find('\n'), 1, "\r\n");
  const std::string topology = WriteTempFile("hostile_topo.json", topo_lf);
  const std::string crlf_topology = WriteTempFile("hostile_topo_crlf.json", topo_crlf);
  const std::string dup_topology =
      WriteTempFile("hostile_dup_topo.json", R"({"cpu_type": 0, "cpu_type": 1})");
  const std::string long_line(3u << 20, ' ');
  const std::string csr_batch = WriteTempFile(
      "hostile_csr.jsonl", Nested(300000) + "\n" + kCsrLine + "\n" + long_line + "{}\n" +
                               std::string("{\"box\": \"CHA\0\"}", 15) + "\n" + kCsrLine + "\r\n" +
                               R"({"box": 1, "box": 1})" + "\n");
  const std::string pcie_batch = WriteTempFile(
      "hostile_pcie.jsonl", Nested(300000) + "\n" + kPcieLine + "\r\n" + long_line + "\n" +
                                std::string("{\"segment\"\0: 1}", 15) + "\n" + kPcieLine + "\n");
  const std::string csr_clean = WriteTempFile("hostile_csr_clean.jsonl", std::string(kCsrLine));
  const std::string pcie_clean = WriteTempFile("hostile_pcie_clean.jsonl", std::string(kPcieLine));

  const auto full = [](const char* command) {
    return "earlyio " + std::string(command) + ": standard output: No space left on device";
  };
  const std::vector<Case> cases = {
      // Nesting a million levels deep.
      {"nested board", "boot --board " + nested, 2,
       "earlyio boot: " + nested + ": nested deeper than 8 levels at line 1, column 9", ""},
      {"nested topology", std::string(kCsr) + " --topology " + nested, 2,
       "earlyio csr: " + nested + ": nested deeper than 8 levels at line 1, column 9", ""},
      {"nested topology", "map --topology " + nested, 2,
       "earlyio map: " + nested + ": nested deeper than 8 levels at line 1, column 9", ""},
      {"nested topology", "pcie --batch " + pcie_clean + " --topology " + nested, 2,
       "earlyio pcie: " + nested + ": nested deeper than 8 levels at line 1, column 9", ""},
      // Batches of nested, too long, NUL-holding, CRLF-ended and duplicate-key lines.
      {"csr batch", "csr --batch " + csr_batch, 2, "earlyio csr: 4 of 6 lines not understood", "",
       6},
      {"pcie batch", "pcie --batch " + pcie_batch, 2, "earlyio pcie: 3 of 5 lines not understood",
       "", 5},
      // A full disk.
      {"full disk", "boot --trace", 1, full("boot"), "", 0, "/dev/full"},
      {"full disk", std::string(kCsr), 1, full("csr"), "", 0, "/dev/full"},
      {"full disk", "csr --batch " + csr_batch, 1, full("csr"), "", 0, "/dev/full"},
      {"full disk", std::string(kPcie), 1, full("pcie"), "", 0, "/dev/full"},
      {"full disk", "pcie --batch " + pcie_batch, 1, full("pcie"), "", 0, "/dev/full"},
      {"full disk", "map", 1, full("map"), "", 0, "/dev/full"},
      // A directory and an unreadable file.
      {"directory", "boot --board " + dir, 2,
       "earlyio boot: " + dir + ": cannot be read: Is a directory", ""},
      {"directory", std::string(kPcie) + " --topology " + dir, 2,
       "earlyio pcie: " + dir + ": cannot be read: Is a directory", ""},
      {"directory", "csr --batch " + dir, 2,
       "earlyio csr: " + dir + ": cannot be read: Is a directory", ""},
      {"unreadable", "map --topology /proc/self/mem", 2,
       "earlyio map: /proc/self/mem: cannot be read: Input/output error", ""},
      {"unreadable", "pcie --batch /proc/self/mem", 2,
       "earlyio pcie: /proc/self/mem: cannot be read: Input/output error", ""},
      // NUL bytes in files.
      {"NUL", "boot --board " + nul_board, 2,
       "earlyio boot: " + nul_board + ": a NUL byte at line 1, column 15", ""},
      // CRLF line ends read as LF ones.
      {"CRLF", "boot --board " + crlf_board, 0, "", "boot --board " + board},
      {"CRLF", "map --json --topology " + crlf_topology, 0, "",
       "map --json --topology " + topology},
      {"CRLF", "csr --batch - <" + csr_batch, 2, "earlyio csr: 4 of 6 lines not understood",
       "csr --batch " + csr_batch},
      // Keys given twice.
      {"duplicate key", "boot --board " + dup_board, 2,
       "earlyio boot: " + dup_board + ": cpu.cf8: given twice (line 1, column 20)", ""},
      {"duplicate key", std::string(kCsr) + " --topology " + dup_topology, 2,
       "earlyio csr: " + dup_topology + ": cpu_type: given twice (line 1, column 17)", ""},
      // Clean runs for comparison: stdout complete, stderr silent.
      {"clean", "csr --batch " + csr_clean, 0, "", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.args);
    test::ProgramRun r = RunProgram(c.args, c.stdout_to);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err.empty() ? "" : c.err + "\n");
    if (!c.same_as.empty()) {
      EXPECT_EQ(r.out, RunProgram(c.same_as).out);
      EXPECT_FALSE(r.out.empty());
    } else if (c.answers > 0) {
      EXPECT_EQ(LineCount(r.out), c.answers) << r.out.substr(0, 400);
      EXPECT_EQ(r.out.back(), '\n');
      for (size_t at = 0; at < r.out.size();) {
        size_t end = r.out.find('\n', at);
        EXPECT_LE(end - at, 400u) << "an answer line stays short";
        at = end + 1;
      }
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
}

}  // namespace

namespace {

// An excerpt of a key cut inside a UTF-8 character still answers with valid JSON.
TEST(HostileInput, AnswersStayValidJsonWhenAnExcerptCutsACharacter) {
  earlyio::PcieOptions o;
  o.batch = std::string(1, '-');  // not a literal: g++ 12 -O3 warns falsely (-Wrestrict)
  std::string key = std::string(39, 'a') + "\xc3\xa9\xc3\xa9";
  test::ProgramRun r = test::RunInProcess(earlyio::RunPcie, o, "{\"" + key + "\": 1}\n");
  EXPECT_EQ(r.status, 2);
  nlohmann::json answer = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << r.out;
  EXPECT_EQ(answer["error"], "line 1: " + std::string(39, 'a') + "\xef\xbf\xbd...: unknown key");
}

}  // namespace
