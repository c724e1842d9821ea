// SPDX-License-Identifier: Apache-2.0
// The keys that --batch's help and docs/using-earlyio.md list for a csr and a pcie answer,
// held against the answer itself: a miss (every key), a hit, and the page's list.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/command_line_run.h"
#include "support/tool_run.h"

namespace {

using Json = nlohmann::ordered_json;

// The list the help gives after `lead`, its wrapped lines joined.
std::string HelpList(const std::string& subcommand, const std::string& lead) {
  const std::string help = test::Unwrapped(test::RunWords({subcommand, "--help"}).out);
  const size_t at = help.find(lead);
  EXPECT_NE(at, std::string::npos) << help;
  const size_t start = at + lead.size();
  return help.substr(start, help.find('}', start) + 1 - start);
}

// {"a", "b", "c" (on a miss), "d"} of the keys of `answer`, those of `sometimes` marked.
std::string ListOf(const Json& answer, const std::vector<std::string>& sometimes) {
  std::string text = "{";
  std::vector<std::string> keys;
  for (const auto& item : answer.items()) {
    keys.push_back(item.key());
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    text += (i == 0 ? "\"" : ", \"") + keys[i] + "\"";
    if (!sometimes.empty() && keys[i] == sometimes.back()) {
      text += " (on a miss)";
    }
  }
  return text + "}";
}

std::string Page() {
  std::ifstream in(std::string(EARLYIO_SOURCE_DIR) + "/docs/using-earlyio.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(AnswerKeys, HelpAndDocsListTheKeysOfACsrAnswer) {
  // The first request misses the cache and gives every key; the second, the same page, hits.
  const test::ProgramRun run = test::RunWords(
      {"csr", "--batch", "-"},
      "{\"box\": \"CHA0\", \"instance\": 3, \"fb\": 1, \"socket\": 0, \"offset\": \"0x104\"}\n"
      "{\"box\": \"CHA0\", \"instance\": 3, \"fb\": 1, \"socket\": 0, \"offset\": \"0x108\"}\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = test::Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  const Json miss = Json::parse(lines[0]);
  const Json hit = Json::parse(lines[1]);
  const std::vector<std::string> on_a_miss = {"bus",  "device",   "function", "segment",
                                              "base", "base_hex", "fallback"};
  for (const std::string& key : on_a_miss) {
    EXPECT_TRUE(miss.contains(key)) << key;
    EXPECT_FALSE(hit.contains(key)) << key;
  }
  // A hit says whether the page it came from was left by a fatal stop; a miss has no such page.
  EXPECT_FALSE(miss.contains("cache_from_stop"));
  EXPECT_EQ(hit.value("cache_from_stop", true), false);
  EXPECT_EQ(miss.size(), 24u);
  EXPECT_EQ(hit.size(), 24u - on_a_miss.size() + 1);
  std::string list = ListOf(miss, on_a_miss);
  const std::string enabled = "\"cache_enabled\", ";
  ASSERT_NE(list.find(enabled), std::string::npos) << list;
  list.insert(list.find(enabled) + enabled.size(), "\"cache_from_stop\" (on a hit), ");
  EXPECT_EQ(HelpList("csr", "one JSON line out per line in, "), list);
  EXPECT_NE(Page().find("- csr: `" + list + "`"), std::string::npos) << list;
}

TEST(AnswerKeys, HelpAndDocsListTheKeysOfAPcieAnswer) {
  const test::ProgramRun run =
      test::RunWords({"pcie", "--batch", "-"}, "{\"offset\": \"00:1f.0+80\"}\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const Json answer = Json::parse(run.out);
  EXPECT_EQ(answer.size(), 12u);
  const std::string list = ListOf(answer, {});
  EXPECT_EQ(HelpList("pcie", "one line out per line in, "), list);
  EXPECT_NE(Page().find("- pcie: `" + list + "`"), std::string::npos) << list;
}

// map's and whereis' --json help name the keys of each entry of their lists.
TEST(AnswerKeys, JsonHelpOfMapAndWhereisListsTheKeysOfAnEntry) {
  const struct {
    std::vector<std::string> words;
    const char* lead;
  } cases[] = {
      {{"map", "--json", "--box", "CHA0", "--socket", "0"}, "one object per entry: "},
      {{"whereis", "--json", "0x81043104"},
       "one object per box type, instance, functional block and socket: "},
  };
  for (const auto& c : cases) {
    const test::ProgramRun run = test::RunWords(c.words);
    ASSERT_EQ(run.status, 0) << run.err;
    const Json list = Json::parse(run.out);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(HelpList(c.words[0], c.lead), ListOf(list.front(), {})) << c.words[0];
  }
}

}  // namespace
