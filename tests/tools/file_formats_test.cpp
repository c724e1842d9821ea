// SPDX-License-Identifier: Apache-2.0
// earlyio(5)'s key tables against the file readers and writers: every key the tool writes is
// described and nothing else, each value the page shows for a key left out is the one the
// reader gives, and the page's example files read back to the board and topology they show.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "tools/docs/file_formats.h"
#include "tools/input/board_file.h"
#include "tools/input/topology_file.h"

namespace {

using earlyio::docs::FileFormat;
using earlyio::docs::FileFormats;
using earlyio::docs::FileKey;
using nlohmann::json;

const FileFormat& Format(const std::string& name) {
  static const std::vector<FileFormat> formats = FileFormats();
  for (const FileFormat& format : formats) {
    if (format.name == name) {
      return format;
    }
  }
  throw std::runtime_error("no format " + name);
}

// The page's key for a written leaf: "superio.0x24" is "superio.INDEX".
std::string PageKey(const FileFormat& format, const std::string& leaf) {
  for (const FileKey& key : format.keys) {
    const size_t dot = key.key.rfind('.');
    if (dot != std::string::npos && key.key[dot + 1] >= 'A' && key.key[dot + 1] <= 'Z' &&
        leaf.compare(0, dot + 1, key.key, 0, dot + 1) == 0) {
      return key.key;
    }
  }
  return leaf;
}

// The file {"a": {"b": value}} for the key "a.b".
std::string FileWith(const std::string& key, const std::string& value) {
  std::string text = value;
  std::string rest = key;
  size_t dot;
  std::vector<std::string> parts;
  while ((dot = rest.find('.')) != std::string::npos) {
    parts.push_back(rest.substr(0, dot));
    rest.erase(0, dot + 1);
  }
  parts.push_back(rest);
  for (size_t i = parts.size(); i-- > 0;) {
    text = "{\"" + parts[i] + "\": " + text + "}";
  }
  return text;
}

TEST(FileFormats, EveryWrittenKeyIsDescribedAndNoOther) {
  struct Case {
    std::string format;
    std::string written;
  };
  const Case cases[] = {{"board", earlyio::BoardText(earlyio::BoardSetup{})},
                        {"topology", earlyio::TopologyText(earlyio::DefaultTopology())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const FileFormat& format = Format(c.format);
    std::set<std::string> written, described;
    for (const std::string& leaf : earlyio::docs::JsonLeafKeys(c.written)) {
      written.insert(PageKey(format, leaf));
    }
    for (const FileKey& key : format.keys) {
      described.insert(key.key);
      EXPECT_FALSE(key.form.empty() || key.meaning.empty()) << key.key;
    }
    EXPECT_EQ(written, described);
  }
}

TEST(FileFormats, ValuesShownForKeysLeftOutAreTheReadersOwn) {
  const FileFormat& board = Format("board");
  const earlyio::BoardSetup board_left_out = earlyio::ParseBoardText("{}", "t.json");
  for (const FileKey& key : board.keys) {
    if (key.key == "superio.INDEX") {
      // "0x24: "0x0", 0x2a: "0x0"": each register the reader sets, with its value.
      for (const auto& [reg, value] : board_left_out.superio_global) {
        EXPECT_NE(key.left_out.find("\"0x" + std::to_string(value) + "\""), std::string::npos);
      }
      continue;
    }
    SCOPED_TRACE(key.key + " left out: " + key.left_out);
    EXPECT_EQ(earlyio::ParseBoardText(FileWith(key.key, key.left_out), "t.json"), board_left_out);
  }
  const FileFormat& topology = Format("topology");
  const earlyio::Topology topology_left_out = earlyio::ParseTopologyText("{}", "t.json");
  for (const FileKey& key : topology.keys) {
    SCOPED_TRACE(key.key + " left out: " + key.left_out);
    EXPECT_EQ(earlyio::ParseTopologyText(FileWith(key.key, key.left_out), "t.json"),
              topology_left_out);
    // The built-in value in a file of its own gives that key of the built-in topology.
    const json read = json::parse(earlyio::TopologyText(
        earlyio::ParseTopologyText(FileWith(key.key, key.built_in), "t.json")));
    EXPECT_EQ(read[key.key],
              json::parse(earlyio::TopologyText(earlyio::DefaultTopology()))[key.key])
        << key.built_in;
  }
}

TEST(FileFormats, ExamplesReadBackToWhatTheyShowWithRegisterValuesInHex) {
  const FileFormat& board = Format("board");
  EXPECT_EQ(earlyio::ParseBoardText(board.example, "board.json"), earlyio::BoardSetup{});
  const FileFormat& topology = Format("topology");
  EXPECT_EQ(earlyio::ParseTopologyText(topology.example, "topology.json"),
            earlyio::DefaultTopology());
  // Register values and addresses as engineers read them, counts as numbers.
  EXPECT_NE(topology.example.find("\"0x80000000\""), std::string::npos) << topology.example;
  EXPECT_NE(topology.example.find("\"instance_group_size\": 3"), std::string::npos);
  EXPECT_NE(board.example.find("\"cf8\": \"0x0\""), std::string::npos) << board.example;
  // A Super I/O register is named by its index in two hex digits, as the chip's manual does.
  EXPECT_NE(board.example.find("\"0x24\": "), std::string::npos) << board.example;
}

}  // namespace
