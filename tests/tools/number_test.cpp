// SPDX-License-Identifier: Apache-2.0
// The one number reader of options, file keys and batch fields: what it takes, and the exact
// message for what it refuses.
#include "tools/vocabulary/number.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/vocabulary/input_error.h"

namespace earlyio {
namespace {

struct NumberCase {
  const char* text;
  uint64_t max;
  uint64_t value;       // when `message` is empty
  const char* message;  // the InputError's text, or "" when the text is taken
};

TEST(ParseNumber, TakesDecimalAndHexAndNamesEachRefusal) {
  const NumberCase cases[] = {
      {"0", 0, 0, ""},
      {"4095", 0xFFF, 4095, ""},
      {"0xfff", 0xFFF, 0xFFF, ""},
      {"0XaBc", 0xFFF, 0xABC, ""},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX, ""},
      {"0xFFFFFFFFFFFFFFFF", UINT64_MAX, UINT64_MAX, ""},
      {"4096", 0xFFF, 0, "what: 4096 is out of range (at most 4095)"},
      {"0x1000", 0xFFF, 0, "what: 0x1000 is out of range (at most 4095)"},
      {"18446744073709551616", UINT64_MAX, 0,
       "what: 18446744073709551616 is out of range (at most 18446744073709551615)"},
      {"0x10000000000000000", UINT64_MAX, 0,
       "what: 0x10000000000000000 is out of range (at most 18446744073709551615)"},
      // strtoull would take the second prefix: one "0x" only.
      {"0x0x10", UINT64_MAX, 0, "what: '0x0x10' is not a number"},
      {"0x", 0xFF, 0, "what: '0x' is not a number"},
      {"", 0xFF, 0, "what: '' is not a number"},
      {"12 ", 0xFF, 0, "what: '12 ' is not a number"},
      {" 12", 0xFF, 0, "what: ' 12' is not a number"},
      {"+1", 0xFF, 0, "what: '+1' must be a whole number from 0 to 255"},
      {"-1", 0xFF, 0, "what: '-1' must be a whole number from 0 to 255"},
      {"1.5", 0xFF, 0, "what: '1.5' must be a whole number from 0 to 255"},
      {"1e3", 0xFFFF, 0, "what: '1e3' must be a whole number from 0 to 65535"},
      {"1e-3", 0xFFFF, 0, "what: '1e-3' must be a whole number from 0 to 65535"},
      {"1E+3", 0xFFFF, 0, "what: '1E+3' must be a whole number from 0 to 65535"},
      {"1e+", 0xFFFF, 0, "what: '1e+' is not a number"},
      {"0x1g", 0xFF, 0, "what: '0x1g' is not a number"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (*c.message == '\0') {
      EXPECT_EQ(ParseNumber(c.text, c.max, "what"), c.value);
      continue;
    }
    try {
      ParseNumber(c.text, c.max, "what");
      ADD_FAILURE() << "taken";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A NUL inside the text is not the end of it.
  EXPECT_THROW(ParseNumber(std::string("12\0"
                                       "3",
                                       4),
                           0xFFFF, "what"),
               InputError);
}

// Register offsets, addresses and register values: 0x, or a digit that reads the same in hex
// and decimal; a bare number that reads two ways is refused with both readings.
TEST(ParseNumber, AHexValueTakesNoBareNumberThatReadsTwoWays) {
  const NumberCase cases[] = {
      {"0x104", 0xFFF, 0x104, ""},
      {"0", 0xFFF, 0, ""},
      {"9", 0xFFF, 9, ""},
      {"10", 0xFFF, 0, "what: '10' reads two ways, 0x10 or decimal 10 (0xa): write it with 0x"},
      {"104", 0xFFF, 0,
       "what: '104' reads two ways, 0x104 or decimal 104 (0x68): write it with 0x"},
      {"0104", 0xFFF, 0,
       "what: '0104' reads two ways, 0x104 or decimal 104 (0x68): write it with 0x"},
      {"81043104", 0xFFFFFFFF, 0,
       "what: '81043104' reads two ways, 0x81043104 or decimal 81043104 (0x4d49ea0): write it "
       "with 0x"},
      {"1f", 0xFFF, 0, "what: '1f' is not a number: write hex with 0x (0x1f)"},
      {"0x1000", 0xFFF, 0, "what: 0x1000 is out of range (at most 0xfff)"},
      // Each message in the form the field is written: the limit in hex, the one reading
      // that fits, no 0x advice for another base's prefix.
      {"4294967296", 0xFFFFFFFF, 0,
       "what: '4294967296' is out of range (at most 0xffffffff) read either way"},
      {"300", 0xFFF, 0,
       "what: '300' reads two ways, 0x300 or decimal 300 (0x12c): write it with 0x"},
      {"4096", 0xFFF, 0, "what: '4096' is out of range (at most 0xfff) read either way"},
      // The largest decimal reading that fits is still the one to write.
      {"4095", 0xFFF, 0,
       "what: '4095' is a bare number; as decimal it is 0xfff (0x4095 is out of range): write "
       "0xfff"},
      {"2000", 0xFFF, 0,
       "what: '2000' is a bare number; as decimal it is 0x7d0 (0x2000 is out of range): write "
       "0x7d0"},
      {"0b100", 0xFFF, 0,
       "what: '0b100' is not a number: only 0x marks a base (hex); a bare number is decimal"},
      {"-1", 0xFFF, 0, "what: '-1' must be a whole number from 0 to 0xfff"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (*c.message == '\0') {
      EXPECT_EQ(ParseNumber(c.text, c.max, "what", NumberKind::kHexValue), c.value);
      continue;
    }
    try {
      ParseNumber(c.text, c.max, "what", NumberKind::kHexValue);
      ADD_FAILURE() << "taken";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A count reads the same digits as decimal.
  EXPECT_EQ(ParseNumber("104", 0xFFF, "what"), 104u);
}

}  // namespace
}  // namespace earlyio
