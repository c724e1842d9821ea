// SPDX-License-Identifier: Apache-2.0
// The public header's statuses are EFI_STATUS values as UEFI publishes their numbers
// (its status codes appendix: an error is the code with the top bit set, bit 31 of a 32-bit
// status), written out here, and the header defines no status this list does not hold.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "earlyio/register_access.h"

namespace {

struct Published {
  const char* name;
  uint32_t value;  // the number UEFI publishes for it
  EarlyIoStatus defined;
};
const Published kPublished[] = {
    {"EARLYIO_SUCCESS", 0, EARLYIO_SUCCESS},
    {"EARLYIO_INVALID_PARAMETER", 0x80000002, EARLYIO_INVALID_PARAMETER},  // code 2
    {"EARLYIO_UNSUPPORTED", 0x80000003, EARLYIO_UNSUPPORTED},              // code 3
    {"EARLYIO_OUT_OF_RESOURCES", 0x80000009, EARLYIO_OUT_OF_RESOURCES},    // code 9
    {"EARLYIO_NOT_FOUND", 0x8000000E, EARLYIO_NOT_FOUND},                  // code 14
};

TEST(StatusValues, AreThePublishedEfiNumbers) {
  for (const Published& p : kPublished) {
    EXPECT_EQ(p.defined, p.value) << p.name;
  }
}

TEST(StatusValues, TheHeaderDefinesNoOtherStatus) {
  std::ifstream in(EARLYIO_PUBLIC_HEADER);
  ASSERT_TRUE(in) << EARLYIO_PUBLIC_HEADER;
  std::stringstream text;
  text << in.rdbuf();
  std::string header = text.str();
  std::set<std::string> defined;
  const std::regex status(R"(#define (EARLYIO_[A-Z_]+) \(\(EarlyIoStatus\))");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), status);
       it != std::sregex_iterator(); ++it) {
    defined.insert((*it)[1]);
  }
  std::set<std::string> listed;
  for (const Published& p : kPublished) {
    listed.insert(p.name);
  }
  EXPECT_EQ(defined, listed);
}

}  // namespace
