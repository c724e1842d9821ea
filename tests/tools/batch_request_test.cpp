// SPDX-License-Identifier: Apache-2.0
// A batch line's keys, read by the one reader of the option table's keys for csr and pcie: a key
// given twice, the record's raw words beside the request's fields, a value written as a string
// at its limit, and --quiet beside --batch, alike in both subcommands.
#include <gtest/gtest.h>

#include <string>

#include "support/command_line_run.h"

namespace {

using test::RunWords;

struct LineCase {
  const char* subcommand;
  const char* line;
  const char* answer;  // the error line, or the start of the answer
};

TEST(BatchRequest, EachSubcommandRefusesAKeyTwiceAndTheRawWordsBesideAnyField) {
  const LineCase cases[] = {
      {"pcie", R"j({"segment": 1, "segment": 1, "offset": 0})j",
       R"j({"error": "line 1: segment: given twice"})j"},
      {"pcie", R"j({"offset": 0, "host": true, "host": false})j",
       R"j({"error": "line 1: host: given twice"})j"},
      {"csr", R"j({"box": 0, "box": 0, "instance": 0, "fb": 0, "socket": 0, "offset": 0})j",
       R"j({"error": "line 1: box: given twice"})j"},
      {"csr", R"j({"csr_offset": 1, "location": 2, "size": 32})j",
       R"j({"error": "line 1: a line gives either box, instance, fb, socket and offset, or csr_offset and location, not both"})j"},
      {"csr", R"j({"csr_offset": 1, "location": 2, "reserved": 0})j",
       R"j({"error": "line 1: a line gives either box, instance, fb, socket and offset, or csr_offset and location, not both"})j"},
      {"csr", R"j({"box": 0, "csr_offset": 1, "location": 2})j",
       R"j({"error": "line 1: a line gives either box, instance, fb, socket and offset, or csr_offset and location, not both"})j"},
  };
  for (const LineCase& c : cases) {
    const test::ProgramRun r = RunWords({c.subcommand, "--batch", "-"}, std::string(c.line) + "\n");
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.out, std::string(c.answer) + "\n") << c.line;
  }
}

// A string at the field's limit is taken; one past it is refused with the limit.
TEST(BatchRequest, AStringValueAtItsLimitIsTaken) {
  test::ProgramRun r = RunWords(
      {"csr", "--batch", "-", "--quiet"},
      R"j({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": "0xfff", "size": 8})j"
      "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // CHA0 instance 3, functional block 1 on socket 0: 10:08.3 at 0x81043000 (the built-in
  // topology's table), and the register at 0xfff of its page.
  EXPECT_NE(r.out.find(R"j("offset": 4095,)j"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"j("address_hex": "0x81043fff")j"), std::string::npos) << r.out;
  r = RunWords({"csr", "--batch", "-"},
               R"j({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, "offset": "0x1000"})j"
               "\n");
  EXPECT_EQ(r.out,
            "{\"error\": \"line 1: offset: \\\"0x1000\\\" is out of range (at most 0xfff)\"}\n");
  r = RunWords({"pcie", "--batch", "-"}, R"j({"offset": "0xffffffff", "segment": "0xffff"})j"
                                         "\n");
  EXPECT_EQ(r.status, 0) << r.out;
  r = RunWords({"pcie", "--batch", "-"}, R"j({"offset": 0, "segment": "0x10000"})j"
                                         "\n");
  EXPECT_EQ(r.out,
            "{\"error\": \"line 1: segment: \\\"0x10000\\\" is out of range (at most 65535)\"}\n");
}

// --quiet goes with --batch in both, and silences the lines' warnings; --json goes with neither.
TEST(BatchRequest, QuietAndJsonBesideBatchAlikeInCsrAndPcie) {
  const struct {
    const char* subcommand;
    const char* line;  // one that warns
    const char* warning;
  } cases[] = {
      {"csr", R"j({"box": 0, "instance": 0, "fb": 0, "socket": 0, "offset": "0x101"})j",
       "earlyio csr: line 1: warning: offset 0x101 is not aligned to the 4-byte access\n"},
      {"pcie", R"j({"offset": "0x100f8080"})j",
       "earlyio pcie: line 1: warning: offset 0x100f8080 sets bits 31:28, which the module "
       "ignores: it reads 0x000f8080 (is it a flat address?)\n"},
  };
  for (const auto& c : cases) {
    const std::string input = std::string(c.line) + "\n";
    test::ProgramRun loud = RunWords({c.subcommand, "--batch", "-"}, input);
    EXPECT_EQ(loud.status, 0) << loud.err;
    EXPECT_EQ(loud.err, c.warning);
    test::ProgramRun quiet = RunWords({c.subcommand, "--batch", "-", "--quiet"}, input);
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, loud.out);
    test::ProgramRun json = RunWords({c.subcommand, "--batch", "-", "--json"}, input);
    EXPECT_EQ(json.status, 2);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err, std::string("earlyio ") + c.subcommand +
                            ": --batch takes its requests from the file; give no --json with it\n");
  }
}

}  // namespace
