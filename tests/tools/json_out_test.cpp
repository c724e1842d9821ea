// SPDX-License-Identifier: Apache-2.0
// The JSON writer's strings, read back by an independent parser: a string must escape the
// quote, the backslash and every control character U+0000 to U+001F, and keep the rest.
#include "tools/vocabulary/json_out.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/tool_run.h"
#include "tools/commands/csr_command.h"

namespace {

using nlohmann::json;

std::string Written(const std::string& text) {
  std::ostringstream out;
  {
    earlyio::JsonOut writer(out);
    writer.String(text);
  }
  return out.str();
}

TEST(JsonOut, EveryCharacterJsonMustEscapeIsEscaped) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string text = std::string("a") + static_cast<char>(c) + "b";
    const std::string written = Written(text);
    SCOPED_TRACE("character " + std::to_string(c) + ": " + written);
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(written));
    EXPECT_EQ(parsed.get<std::string>(), text);
    // Raw, a control character is not valid JSON; between the quotes only escaped.
    for (size_t i = 1; i + 1 < written.size(); ++i) {
      EXPECT_GE(static_cast<unsigned char>(written[i]), 0x20);
    }
  }
  // Quotes and backslashes in a row, a name as a file system may hold it.
  const std::string name = "C:\\dir\\\"quoted\\\"\\\\\x01\x1f.ffs";
  EXPECT_EQ(json::parse(Written(name)).get<std::string>(), name);
  // UTF-8 stays as it is; bytes that are not UTF-8 become U+FFFD.
  EXPECT_EQ(json::parse(Written("Ma\xc3\xaftre \xe2\x82\xac")).get<std::string>(),
            "Ma\xc3\xaftre \xe2\x82\xac");
  EXPECT_EQ(json::parse(Written("a\xff\xc3")).get<std::string>(), "a\xef\xbf\xbd\xef\xbf\xbd");
  // UTF-8-encoded surrogates (ED A0 80 to ED BF BF) are not UTF-8 either: each byte becomes
  // U+FFFD, a pair as much as a lone half; their neighbours U+D7FF and U+E000 stay.
  const std::string fffd = "\xef\xbf\xbd";
  const struct {
    const char* text;
    std::string json;
  } cases[] = {
      {"\xed\xa0\x80", fffd + fffd + fffd},
      {"\xed\xbf\xbf", fffd + fffd + fffd},
      {"\xed\xa0\xbd\xed\xb8\x80", fffd + fffd + fffd + fffd + fffd + fffd},
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"\xee\x80\x80", "\xee\x80\x80"},
      // A three-byte sequence whose third byte is no continuation: each of its first two bytes
      // becomes U+FFFD, and the byte after them is kept as what it is.
      {"\xe2\x82"
       "A",
       fffd + fffd + "A"},
      {"\xe2\x82\xc3\xa9", fffd + fffd + "\xc3\xa9"},
      {"\xe2\x82\xac"
       "A",
       "\xe2\x82\xac"
       "A"},
  };
  for (const auto& c : cases) {
    const std::string written = Written(std::string("<") + c.text + ">");
    EXPECT_EQ(json::parse(written).get<std::string>(), "<" + c.json + ">") << written;
    EXPECT_EQ(written.find("\xed\xa0"), std::string::npos);
  }
}

// A message that echoes the input (a key with a quote, a backslash and a control character)
// keeps the answer line valid JSON.
TEST(JsonOut, BatchErrorsEchoingTheInputStayValidJson) {
  earlyio::CsrOptions options;
  options.batch = std::string(1, '-');
  test::ProgramRun r = test::RunInProcess(earlyio::RunCsr, options,
                                          "{\"a\\\"b\\\\c\\u0001\\n\": 1}\n"
                                          "{\"box\": \"CHA\\\"0\\t\"}\n");
  EXPECT_EQ(r.status, 2);
  std::istringstream lines(r.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    json answer;
    ASSERT_NO_THROW(answer = json::parse(line)) << line;
    ASSERT_TRUE(answer.contains("error")) << line;
  }
  EXPECT_EQ(count, 2);
  EXPECT_NE(r.out.find("a\\\"b\\\\c"), std::string::npos) << r.out;
}

// Writes one nested document through the writer's Begin/End, Key and value calls.
void WriteNested(earlyio::JsonOut& j) {
  j.BeginObject().Key("status").Number(0).Key("empty_list").BeginArray().EndArray();
  j.Key("empty_object").BeginObject().EndObject();
  j.Key("ports").BeginArray().BeginArray().Number(2816).Number(2831).EndArray();
  j.BeginArray().Number(96).EndArray().EndArray();
  j.Key("mirror").Null().Key("on").Flag(true).Key("off").Flag(false);
  j.Key("nested").BeginObject().Key("name").Text("a \"b\"\n").Key("list").BeginArray();
  j.BeginObject().Key("x").Number(18446744073709551615u).EndObject().Text("y").EndArray();
  j.EndObject().EndObject();
  j.EndLine();
}

// Nested documents, laid out on one line and pretty, against an independent writer of the
// same document: the pretty layout is the one of a two-space dump.
TEST(JsonOut, NestedDocumentsPlaceTheirCommasAndIndentation) {
  const json expected = json::parse(R"({"status": 0, "empty_list": [], "empty_object": {},
      "ports": [[2816, 2831], [96]], "mirror": null, "on": true, "off": false,
      "nested": {"name": "a \"b\"\n", "list": [{"x": 18446744073709551615}, "y"]}})");
  std::ostringstream pretty;
  {
    earlyio::JsonOut j(pretty, earlyio::JsonOut::Layout::kPretty);
    WriteNested(j);
  }
  nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(pretty.str());
  EXPECT_EQ(pretty.str(), ordered.dump(2) + "\n");
  EXPECT_EQ(json::parse(pretty.str()), expected);
  std::ostringstream line;
  {
    earlyio::JsonOut j(line);
    WriteNested(j);
  }
  EXPECT_EQ(line.str(),
            "{\"status\": 0, \"empty_list\": [], \"empty_object\": {}, \"ports\": [[2816, 2831], "
            "[96]], \"mirror\": null, \"on\": true, \"off\": false, \"nested\": {\"name\": "
            "\"a \\\"b\\\"\\n\", \"list\": [{\"x\": 18446744073709551615}, \"y\"]}}\n");
}

}  // namespace
