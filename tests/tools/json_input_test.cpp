// SPDX-License-Identifier: Apache-2.0
// Board and topology files from a hostile hand: nesting far beyond the three levels the files
// use, keys given twice (or one Super I/O register under two spellings), long values and keys,
// and broken JSON all end in one short InputError in the tool's own words.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tools/input/board_file.h"
#include "tools/vocabulary/input_error.h"
#include "tools/input/topology_file.h"

namespace {

using earlyio::InputError;

using Reader = std::function<void(const std::string&)>;

const Reader kBoard = [](const std::string& text) { earlyio::ParseBoardText(text, "f.json"); };
const Reader kTopology = [](const std::string& text) {
  earlyio::ParseTopologyText(text, "f.json");
};

std::string ErrorOf(const Reader& read, const std::string& text) {
  try {
    read(text);
  } catch (const InputError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(JsonInput, DeepNestingIsRefusedWithoutRecursing) {
  const std::string arrays = std::string(100000, '[') + std::string(100000, ']');
  const std::string objects = [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
      text += "{\"a\":";
    }
    return text + "1" + std::string(100000, '}');
  }();
  for (const Reader& read : {kBoard, kTopology}) {
    EXPECT_EQ(ErrorOf(read, arrays), "f.json: nested deeper than 8 levels at line 1, column 9");
    EXPECT_EQ(ErrorOf(read, objects), "f.json: nested deeper than 8 levels at line 1, column 41");
    // Brackets inside strings are text, not nesting.
    EXPECT_EQ(ErrorOf(read, "{\"" + std::string(20, '[') + "\": 1}").find("nested"),
              std::string::npos);
    // An escaped quote does not end the string: the brackets after it are still text.
    EXPECT_EQ(ErrorOf(read, R"({"a\"[[[[[[[[[[": 1})").find("nested"), std::string::npos);
    // An escaped backslash does not escape the quote after it: the string ends there, and the
    // levels after it are counted (the ninth level opens at column 16).
    EXPECT_EQ(ErrorOf(read, R"({"a\\": [[[[[[[[1]]]]]]]]})"),
              "f.json: nested deeper than 8 levels at line 1, column 16");
    EXPECT_EQ(ErrorOf(read, R"({"\\\"]]]]\\": [[[[[[[[1]]]]]]]]})"),
              "f.json: nested deeper than 8 levels at line 1, column 23");
    // Eight levels are allowed.
    EXPECT_EQ(ErrorOf(read, R"({"a\\": [[[[[[[1]]]]]]]})").find("nested"), std::string::npos);
  }
}

TEST(JsonInput, KeysGivenTwiceAreErrorsNamingTheKey) {
  EXPECT_EQ(ErrorOf(kTopology, R"({"cpu_type": 1, "cpu_type": 2})"),
            "f.json: cpu_type: given twice (line 1, column 17)");
  EXPECT_EQ(ErrorOf(kBoard, R"({"cpu": {"cf8": 1, "interrupts_enabled": true, "cf8": 2}})"),
            "f.json: cpu.cf8: given twice (line 1, column 48)");
  EXPECT_EQ(ErrorOf(kBoard, R"({"lpc": {}, "superio": {}, "lpc": {}})"),
            "f.json: lpc: given twice (line 1, column 28)");
  // The second key, on its own line, after a value holding a colon in a string.
  EXPECT_EQ(ErrorOf(kTopology, "{\"pcie_base\": \"a:b\",\n  \"pcie_base\": 2}"),
            "f.json: pcie_base: given twice (line 2, column 3)");
  EXPECT_EQ(ErrorOf(kBoard, R"({"superio": {"0x24": 1, "0X24": 2}})"),
            "f.json: superio.0x24: register 0x24 given twice (also as 0X24)");
  EXPECT_EQ(ErrorOf(kBoard, R"({"superio": {"0x2a": 1, "0x2A": 2}})"),
            "f.json: superio.0x2a: register 0x2a given twice (also as 0x2A)");
}

// An unknown key is named with its line and column and the known key a typo away; the file's
// top value that is no object is named as such, with no empty key path.
TEST(JsonInput, UnknownKeysGetTheirPlaceAndANearName) {
  EXPECT_EQ(ErrorOf(kTopology, "{\n  \"cpu_type\": 1,\n  \"cache_enabel\": true}"),
            "f.json: cache_enabel: unknown key; did you mean cache_enable? (line 3, column 3)");
  EXPECT_EQ(ErrorOf(kTopology, R"({"segment_tables": []})"),
            "f.json: segment_tables: unknown key; did you mean segment_table? (line 1, column 2)");
  EXPECT_EQ(ErrorOf(kTopology, R"({"sockets": 1})"),
            "f.json: sockets: unknown key (line 1, column 2)");
  EXPECT_EQ(ErrorOf(kBoard, R"({"cpu": {"cf9": 1}})"),
            "f.json: cpu.cf9: unknown key; did you mean cf8? (line 1, column 10)");
  EXPECT_EQ(ErrorOf(kBoard, R"({"lcp": {}})"),
            "f.json: lcp: unknown key; did you mean lpc? (line 1, column 2)");
  EXPECT_EQ(ErrorOf(kBoard, "null"), "f.json: the file holds null, not an object of keys");
  EXPECT_EQ(ErrorOf(kTopology, "null"), "f.json: the file holds null, not an object of keys");
}

TEST(JsonInput, MessagesShowAnExcerptOfLongValuesAndKeys) {
  const std::string long_text(1000, 'z');
  const std::string shown = std::string(40, 'z') + "...";
  EXPECT_EQ(ErrorOf(kTopology, R"({"cpu_type": ")" + long_text + "\"}"),
            "f.json: cpu_type: '" + shown + "' is not a number (line 1, column 14)");
  EXPECT_EQ(ErrorOf(kTopology, "{\"" + long_text + "\": 1}"), "f.json: " + shown + ": unknown key");
  EXPECT_EQ(ErrorOf(kBoard, "{\"cpu\": {\"" + long_text + "\": 1}}"),
            "f.json: cpu." + shown + ": unknown key");
  // Forty characters are shown whole; from forty-one on, the first forty and "...".
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_EQ(ErrorOf(kTopology, "{\"" + forty + "\": 1}"),
            "f.json: " + forty + ": unknown key (line 1, column 2)");
  EXPECT_EQ(ErrorOf(kTopology, "{\"" + forty + "E\": 1}"), "f.json: " + forty + "...: unknown key");
  EXPECT_EQ(ErrorOf(kTopology, R"({"cpu_type": ")" + forty + "\"}"),
            "f.json: cpu_type: '" + forty + "' is not a number (line 1, column 14)");
  std::string list = "[1";
  for (int i = 0; i < 1000; ++i) {
    list += ",1";
  }
  list += "]";
  EXPECT_EQ(
      ErrorOf(kTopology, "{\"cache_enable\": " + list + "}"),
      "f.json: cache_enable: [1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1... is not true or false "
      "(line 1, column 18)");
}

TEST(JsonInput, BrokenJsonSaysWhereInTheToolsWords) {
  for (const Reader& read : {kBoard, kTopology}) {
    EXPECT_EQ(ErrorOf(read, "{\r\n  \"cpu\": tru\r\n}"),
              "f.json: not valid JSON at line 2, column 13");
    EXPECT_EQ(ErrorOf(read, std::string("{\"a\0\": 1}", 9)),
              "f.json: a NUL byte at line 1, column 4");
    EXPECT_EQ(ErrorOf(read, ""), "f.json: not valid JSON at line 1, column 1");
    EXPECT_EQ(ErrorOf(read, "{\"\xff\": 1}"), "f.json: not valid JSON at line 1, column 3");
  }
}

// Every key of the wrong type: the first in the file is the one named, not the first in
// alphabetical order.
// A number with an exponent, signed or not, is a number that is not a whole one, as 1.5 is.
TEST(JsonInput, NumbersWithAnExponentSignAreNotWholeNumbers) {
  for (const char* number : {"1e-3", "1e+3", "1E+3", "2e3", "1.5"}) {
    SCOPED_TRACE(number);
    std::string error = ErrorOf(kTopology, std::string(R"({"cpu_type": )") + number + "}");
    EXPECT_EQ(error.rfind("f.json: cpu_type: "), 0u) << error;
    EXPECT_NE(error.find(" must be a whole number from 0 to "), std::string::npos) << error;
    EXPECT_EQ(ErrorOf(kTopology, std::string(R"({"cpu_type": ")") + number + "\"}"),
              std::string("f.json: cpu_type: '") + number +
                  "' must be a whole number from 0 to 255 (line 1, column 14)");
  }
}

TEST(JsonInput, TheFirstFaultInTheFileIsReported) {
  EXPECT_EQ(ErrorOf(kTopology, R"({"pcie_base": true, "cpu_type": "x", "cache_enable": 1})"),
            "f.json: pcie_base: true is not a number (line 1, column 15)");
  EXPECT_EQ(ErrorOf(kTopology, R"({"cpu_type": "x", "cache_enable": 1})"),
            "f.json: cpu_type: 'x' is not a number (line 1, column 14)");
}

// The parser takes a raw NUL for the end of the text: without a check, what follows it would be
// dropped without a word.
TEST(JsonInput, ANulByteAnywhereIsRefusedWithItsPlace) {
  using namespace std::string_literals;
  EXPECT_EQ(ErrorOf(kBoard, R"({"cpu": {"cf8": "0x80000000"}})"s + '\0' +
                                R"(, "lpc": {"io_enable": "0xffff"}})"),
            "f.json: a NUL byte at line 1, column 31");
  EXPECT_EQ(ErrorOf(kTopology, R"({"cpu_type": 0})"s + '\0' + "garbage"),
            "f.json: a NUL byte at line 1, column 16");
  EXPECT_EQ(ErrorOf(kTopology, "{\n  \"cpu_type\": 0\n}\n"s + '\0'),
            "f.json: a NUL byte at line 4, column 1");
}

// "\u0000" in a key or value is shown escaped, so the message keeps its reason after it; other
// control characters likewise.
TEST(JsonInput, ControlCharactersInKeysAndValuesAreShownEscaped) {
  EXPECT_EQ(ErrorOf(kTopology, R"({"cpu_type\u0000x": 1})"),
            "f.json: cpu_type\\u0000x: unknown key; did you mean cpu_type? (line 1, column 2)");
  EXPECT_EQ(ErrorOf(kTopology, R"({"cpu_type": "1\u0000"})"),
            "f.json: cpu_type: '1\\u0000' is not a number (line 1, column 14)");
  EXPECT_EQ(ErrorOf(kBoard, R"({"cpu": {"cf8\u001b[2J\u007f": 1}})"),
            "f.json: cpu.cf8\\u001b[2J\\u007f: unknown key");
}

}  // namespace
