// SPDX-License-Identifier: Apache-2.0
// What the help and the man page show of the option table: the box names under --box alone,
// option dashes that render as typed, and decode's JSON hex at its word's width.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "support/command_line_run.h"
#include "support/tool_run.h"
#include "tools/docs/bash_completion.h"
#include "tools/docs/man_page.h"

namespace {

// The help of one option: its line and the lines that continue it, joined.
std::string OptionHelp(const std::string& help, const std::string& option) {
  std::string text;
  bool in = false;
  for (const std::string& line : test::Lines(help)) {
    if (line.rfind("  " + option, 0) == 0) {
      in = true;
    } else if (in && line.rfind("                        ", 0) != 0) {
      break;
    }
    if (in) {
      text += line.substr(line.find_first_not_of(' ')) + " ";
    }
  }
  EXPECT_FALSE(text.empty()) << option;
  return text;
}

// Box types by their enumerator names in include/earlyio/box_types.def: the first, one in the
// middle and the last.
TEST(HelpAndMan, BoxHelpNamesTheBoxTypesAndSizeHelpDoesNot) {
  for (const char* subcommand : {"csr", "map", "whereis"}) {
    const std::string help = test::RunWords({subcommand, "--help"}).out;
    const std::string box = OptionHelp(help, "--box BOX");
    EXPECT_NE(box.find("(CHA0, CHA1, "), std::string::npos) << subcommand << ": " << box;
    EXPECT_NE(box.find(", FPGA)"), std::string::npos) << subcommand << ": " << box;
    for (const std::string other : {"--socket N", "--topology FILE"}) {
      EXPECT_EQ(OptionHelp(help, other).find("CHA0"), std::string::npos) << subcommand << other;
    }
  }
  const std::string size = OptionHelp(test::RunWords({"csr", "--help"}).out, "--size BITS");
  EXPECT_EQ(size.find("CHA0"), std::string::npos) << size;
}

// The completion offers the box names after --box and the widths after --size, and nothing
// after an option of another kind.
TEST(HelpAndMan, CompletionOffersBoxNamesAndWidths) {
  const std::string script = earlyio::docs::BashCompletion();
  const auto offers = [&script](const std::string& at) {
    const size_t start = script.find("\"" + at + "\")");
    if (start == std::string::npos) {
      return std::string();
    }
    const size_t words = script.find("compgen -W \"", start);
    return script.substr(words + 12, script.find('"', words + 12) - words - 12);
  };
  EXPECT_EQ(offers("earlyio csr --box").rfind("CHA0 CHA1 ", 0), 0u) << offers("earlyio csr --box");
  EXPECT_NE(offers("earlyio map --box").find(" FPGA"), std::string::npos);
  EXPECT_EQ(offers("earlyio csr --size"), "8 16 32 64");
  EXPECT_EQ(offers("earlyio csr --instance"), "");
}

// In roff, '-' may render as a hyphen; an option a reader types needs \- in the page's source.
TEST(HelpAndMan, ManPageWritesOptionDashesAsMinusSigns) {
  const std::string page =
      earlyio::docs::ManPage({"0.0", "1970-01-01", "/fw", "/inc", "/pc", "/doc"});
  for (const char* option : {"\\-\\-box", "\\-\\-batch", "\\-\\-topology", "\\-o"}) {
    EXPECT_NE(page.find(option), std::string::npos) << option;
  }
  size_t bare = 0;
  for (size_t at = page.find("--"); at != std::string::npos; at = page.find("--", at + 2)) {
    ++bare;
  }
  EXPECT_EQ(bare, 0u) << "an option dash left as a hyphen";
}

// A 16-bit register's value and fields in hex at the word's width: four digits.
TEST(HelpAndMan, DecodeJsonGivesASixteenBitWordFourHexDigits) {
  const test::ProgramRun run = test::RunWords({"decode", "--json", "io_enable", "0x1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json answer = nlohmann::json::parse(run.out);
  EXPECT_EQ(answer["words"][0]["value"], 1);
  EXPECT_EQ(answer["words"][0]["value_hex"], "0x0001");
}

}  // namespace
