// SPDX-License-Identifier: Apache-2.0
#include "report.h"

#include "port_io.h"

// Every byte of the report goes out through this port, one OutPort8 per character, with no
// buffering.
#define DEBUG_PORT 0x402u

// These totals cover every ReportCheck and ReportTruth since start; ReportInfo changes neither,
// and ReportEnd prints both.
static uint32_t Passes;
static uint32_t Failures;

static void PutText(const char* text) {
  for (; *text != '\0'; ++text) {
    OutPort8(DEBUG_PORT, (uint8_t)*text);
  }
}

static void PutHex(uint32_t value) {
  PutText("0x");
  // Always eight digits, most significant nibble first: 0x402 prints as 0x00000402.
  for (int shift = 28; shift >= 0; shift -= 4) {
    OutPort8(DEBUG_PORT, (uint8_t) "0123456789ABCDEF"[(value >> shift) & 0xF]);
  }
}

static void PutDecimal(uint32_t value) {
  char digits[10];
  int count = 0;
  // The do-while emits "0" for zero. Digits are stored least significant first and sent in
  // reverse: 305 stores 5, 0, 3 and prints 305. Ten slots fit 4294967295.
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) {
    OutPort8(DEBUG_PORT, (uint8_t)digits[--count]);
  }
}

static void PutHead(const char* kind, const char* what) {
  PutText("ovmf ");
  PutText(kind);
  PutText(" ");
  PutText(what);
  PutText(": ");
}

void ReportCheck(const char* what, uint32_t value, uint32_t expected) {
  if (value == expected) {
    ++Passes;
    PutHead("pass", what);
    PutHex(value);
  } else {
    ++Failures;
    PutHead("FAIL", what);
    PutHex(value);
    PutText(" expected ");
    PutHex(expected);
  }
  PutText("\n");
}

void ReportTruth(const char* what, int held) {
  if (held) {
    ++Passes;
    PutHead("pass", what);
    PutText("yes\n");
  } else {
    ++Failures;
    PutHead("FAIL", what);
    PutText("no\n");
  }
}

void ReportInfo(const char* what, uint32_t value) {
  PutHead("info", what);
  PutHex(value);
  PutText("\n");
}

void ReportEnd(void) {
  PutText("ovmf end: ");
  PutDecimal(Passes);
  PutText(" passed, ");
  PutDecimal(Failures);
  PutText(" failed\n");
}
