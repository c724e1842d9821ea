// SPDX-License-Identifier: Apache-2.0
// The documentation's examples are the one copy of each: this test reads them out of README.md
// and every page of docs/ and runs them against the built program, so an example cannot drift
// from what the tool does.
//
// An example is a fenced block whose first line starts with "$ ". Each "$ " line is a shell
// command run in a fresh folder where build/earlyio is the program; the lines after it, up to
// the next "$ " line or the block's end, are what it writes: standard output, then standard
// error. A line "..." (indented or not) stands for any number of lines; a last line
// "[exit status N]" gives the status, which is otherwise 0. "$ cat FILE" and the lines after it
// give a file that the commands after it read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"
#include "tools/vocabulary/exit_status.h"

namespace {

using test::Lines;

struct Example {
  size_t line;  // of the "$ " line in its page
  std::string command;
  std::vector<std::string> expected;
  int status = 0;
};

bool IsEllipsis(const std::string& line) {
  size_t start = line.find_first_not_of(' ');
  return start != std::string::npos && line.compare(start, std::string::npos, "...") == 0;
}

std::vector<Example> ReadExamples(const std::string& readme) {
  std::vector<Example> examples;
  std::vector<std::string> lines = Lines(readme);
  static const std::regex status_line(R"(^\[exit status (\d+)\]$)");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("```", 0) != 0 || i + 1 >= lines.size() ||
        lines[i + 1].rfind("$ ", 0) != 0) {
      continue;
    }
    for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) {
      if (lines[i].rfind("$ ", 0) == 0) {
        examples.push_back({i + 1, lines[i].substr(2), {}, 0});
      } else {
        examples.back().expected.push_back(lines[i]);
      }
    }
  }
  for (Example& e : examples) {
    while (!e.expected.empty() && e.expected.back().empty()) {
      e.expected.pop_back();
    }
    std::smatch m;
    if (!e.expected.empty() && std::regex_match(e.expected.back(), m, status_line)) {
      e.status = std::stoi(m[1]);
      e.expected.pop_back();
    }
  }
  return examples;
}

// True when `actual` matches `expected`, a "..." line taking any number of lines.
bool Matches(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  // at[a]: expected[e..] matches actual[a..], filled from the last expected line back.
  std::vector<char> at(actual.size() + 1, 0);
  at[actual.size()] = 1;
  for (size_t e = expected.size(); e-- > 0;) {
    std::vector<char> here(actual.size() + 1, 0);
    for (size_t a = actual.size() + 1; a-- > 0;) {
      if (IsEllipsis(expected[e])) {
        here[a] = at[a] || (a < actual.size() && here[a + 1]);
      } else {
        here[a] = a < actual.size() && expected[e] == actual[a] && at[a + 1];
      }
    }
    at.swap(here);
  }
  return at[0] != 0;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// README.md and every page of docs/ but the notes folder, by their paths from the source root.
std::vector<std::string> Pages() {
  std::vector<std::string> pages = {"README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(EARLYIO_SOURCE_DIR "/docs")) {
    if (entry.is_regular_file() && entry.path().extension() == ".md") {
      pages.push_back("docs/" + entry.path().filename().string());
    }
  }
  std::sort(pages.begin() + 1, pages.end());
  return pages;
}

std::string ReadPage(const std::string& page) {
  std::ifstream in(std::string(EARLYIO_SOURCE_DIR "/") + page);
  EXPECT_TRUE(in) << page << " cannot be read";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReadmeExamples, EveryExampleGivesItsOutputAndStatus) {
  const std::string folder = ::testing::TempDir() + "readme_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "/build'").c_str()), 0);
  ASSERT_EQ(symlink(EARLYIO_BINARY, (folder + "/build/earlyio").c_str()), 0);
  size_t count = 0;
  for (const std::string& page : Pages()) {
    std::vector<Example> examples = ReadExamples(ReadPage(page));
    count += examples.size();
    for (const Example& e : examples) {
      SCOPED_TRACE(page + " line " + std::to_string(e.line) + ": $ " + e.command);
      static const std::regex cat(R"(^cat ([A-Za-z0-9_.-]+)$)");
      std::smatch m;
      if (std::regex_match(e.command, m, cat)) {
        std::ofstream(folder + "/" + m[1].str(), std::ios::binary) << Joined(e.expected);
        continue;
      }
      const std::string out = folder + "/.out", err = folder + "/.err";
      const std::string run =
          "cd '" + folder + "' && (" + e.command + ") >'" + out + "' 2>'" + err + "'";
      int status = std::system(run.c_str());
      std::vector<std::string> actual = Lines(test::ReadFile(out));
      for (const std::string& line : Lines(test::ReadFile(err))) {
        actual.push_back(line);
      }
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, e.status);
      EXPECT_TRUE(Matches(e.expected, actual)) << page << " says:\n"
                                               << Joined(e.expected) << "the program wrote:\n"
                                               << Joined(actual);
    }
  }
  EXPECT_GE(count, 10u) << "the pages' examples were not found";
}

// The exit-status table of docs/using-earlyio.md is the program's list, row by row; the codes
// are the ones scripts test for, written out here.
TEST(ReadmeExamples, ExitStatusTableIsTheProgramsList) {
  std::vector<std::pair<int, std::string>> page;
  for (const std::string& line : Lines(ReadPage("docs/using-earlyio.md"))) {
    static const std::regex row(R"(^ *\| (\d+) \| (.*) \|$)");
    std::smatch m;
    if (std::regex_match(line, m, row)) {
      page.emplace_back(std::stoi(m[1]), m[2].str());
    }
  }
  ASSERT_EQ(page.size(), earlyio::kExitStatusCount) << "docs/using-earlyio.md's exit-status table";
  for (size_t i = 0; i < page.size(); ++i) {
    EXPECT_EQ(page[i].first, earlyio::kExitStatuses[i].code);
    EXPECT_EQ(page[i].second, earlyio::kExitStatuses[i].meaning);
  }
  EXPECT_EQ(earlyio::kExitOk, 0);
  EXPECT_EQ(earlyio::kExitWriteError, 1);
  EXPECT_EQ(earlyio::kExitBadInput, 2);
  EXPECT_EQ(earlyio::kExitFatalStop, 3);
  EXPECT_EQ(earlyio::kExitNothingThere, 4);
  // Every help ends with the table, and names the statuses it speaks of by their codes.
  EXPECT_EQ(earlyio::WithExitStatuses("exits with {BadInput}, else {FatalStop}; {\"error\"}"),
            "exits with 2, else 3; {\"error\"}");
  EXPECT_THROW(earlyio::WithExitStatuses("{BadInptu}"), std::logic_error);
}

}  // namespace
