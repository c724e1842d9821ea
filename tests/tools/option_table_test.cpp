// SPDX-License-Identifier: Apache-2.0
// An option and the batch key of the same name take the same values: the same limit, the same
// number rule, the same box names and widths, and refuse the rest with the same words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/command_line_run.h"

namespace {

constexpr const char* kCsrRequest[] = {"--box", "CHA0",     "--instance", "3",        "--fb",
                                       "1",     "--socket", "0",          "--offset", "0x104"};

// The command line with one option's value changed, and the batch line with the same key's.
struct Case {
  const char* command;
  const char* key;
  const char* value;    // as the command line writes it
  const char* json;     // the same value in the batch line
  const char* refusal;  // after "key: "
};

std::vector<std::string> CsrWords(const std::string& key, const std::string& value) {
  std::vector<std::string> words{"csr"};
  for (size_t i = 0; i < std::size(kCsrRequest); i += 2) {
    words.push_back(kCsrRequest[i]);
    words.push_back(std::string(kCsrRequest[i]) == "--" + key ? value : kCsrRequest[i + 1]);
  }
  if (key == "size" || key == "reserved") {
    words.insert(words.end(), {"--" + key, value});
  }
  return words;
}

TEST(OptionTable, AnOptionAndItsBatchKeyRefuseAValueAlike) {
  const Case cases[] = {
      {"csr", "box", "CHA9", "\"CHA9\"",
       "is not a number 0 to 255 or a box type name such as CHA0 or BOX_IIO_PCIE"},
      {"csr", "box", "256", "256", "256 is out of range (at most 255)"},
      {"csr", "box", "0x100", "\"0x100\"", "0x100 is out of range (at most 255)"},
      {"csr", "instance", "256", "256", "256 is out of range (at most 255)"},
      {"csr", "fb", "0x100", "\"0x100\"", "0x100 is out of range (at most 255)"},
      {"csr", "socket", "x", "\"x\"", "is not a number"},
      {"csr", "offset", "0x1000", "\"0x1000\"", "0x1000 is out of range (at most 0xfff)"},
      {"csr", "offset", "104", "\"104\"", "reads two ways"},
      {"csr", "size", "12", "12", "12 is not a width in bits (8, 16, 32 or 64)"},
      {"csr", "reserved", "0x10000", "\"0x10000\"", "0x10000 is out of range (at most 0xffff)"},
      {"pcie", "segment", "0x10000", "\"0x10000\"", "0x10000 is out of range (at most 65535)"},
      {"pcie", "offset", "0x100000000", "\"0x100000000\"",
       "0x100000000 is out of range (at most 0xffffffff)"},
      {"pcie", "offset", "00:20.0", "\"00:20.0\"", "device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.key + " " + c.value);
    const std::string command = c.command;
    std::vector<std::string> words =
        command == "csr" ? CsrWords(c.key, c.value)
                         : std::vector<std::string>{"pcie", std::string("--") + c.key, c.value};
    if (command == "pcie" && std::string(c.key) == "segment") {
      words.insert(words.end(), {"--offset", "0"});
    }
    test::ProgramRun line = test::RunWords(words);
    EXPECT_EQ(line.status, 2);
    const std::string option_prefix = "earlyio " + command + ": --" + c.key + ": ";
    ASSERT_EQ(line.err.rfind(option_prefix, 0), 0u) << line.err;
    const std::string option_says = line.err.substr(option_prefix.size());
    EXPECT_NE(option_says.find(c.refusal), std::string::npos) << option_says;

    std::string request = command == "csr"
                              ? R"({"box": "CHA0", "instance": 3, "fb": 1, "socket": 0, )"
                                R"("offset": "0x104")"
                              : R"({"offset": 0)";
    // The key replaces its namesake in the request, or joins it.
    const std::string quoted_key = std::string("\"") + c.key + "\": ";
    const size_t at = request.find(quoted_key);
    if (at != std::string::npos) {
      const size_t end = request.find_first_of(",", at);
      request.replace(at, (end == std::string::npos ? request.size() : end) - at,
                      quoted_key + c.json);
    } else {
      request += ", " + quoted_key + c.json;
    }
    request += "}\n";
    test::ProgramRun batch = test::RunWords({command, "--batch", "-"}, request);
    EXPECT_EQ(batch.status, 2) << request;
    nlohmann::json answer = nlohmann::json::parse(batch.out, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << batch.out;
    const std::string batch_prefix = std::string("line 1: ") + c.key + ": ";
    const std::string batch_says = answer.value("error", "");
    ASSERT_EQ(batch_says.rfind(batch_prefix, 0), 0u) << batch_says;
    // The same words after the name, but for the quotes each form puts around a value it shows.
    std::string option_body = option_says.substr(0, option_says.find('\n'));
    std::string batch_body = batch_says.substr(batch_prefix.size());
    for (std::string* body : {&option_body, &batch_body}) {
      std::erase_if(*body, [](char ch) { return ch == '\'' || ch == '"'; });
    }
    EXPECT_EQ(option_body, batch_body);
  }
}

}  // namespace
