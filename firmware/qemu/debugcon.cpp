// SPDX-License-Identifier: Apache-2.0
#include "debugcon.h"

#include "memory_map.h"
#include "machine.h"

// Adds no newline; the Report functions append one.
void DebugPrint(const char* text) {
  for (; *text != '\0'; ++text) {
    machine::Out8(HARNESS_DEBUGCON_PORT, static_cast<uint8_t>(*text));
  }
}

void DebugPrintHex(uint32_t value, uint32_t digits) {
  DebugPrint("0x");
  // Prints exactly `digits` low-order nibbles: value 0x1234ABCD with digits 4 gives 0xABCD, and
  // digits 0 prints only "0x".
  for (uint32_t shift = digits * 4; shift != 0; shift -= 4) {
    machine::Out8(HARNESS_DEBUGCON_PORT,
                  static_cast<uint8_t>("0123456789ABCDEF"[(value >> (shift - 4)) & 0xF]));
  }
}

void DebugPrintDecimal(uint32_t value) {
  char text[11];
  // Filled from the end backwards; ten digits plus the terminator fit in 11 bytes, enough for
  // 4294967295.
  uint32_t position = sizeof(text) - 1;
  text[position] = '\0';
  do {
    text[--position] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  DebugPrint(&text[position]);
}

static void Key(const char* subject, const char* what) {
  DebugPrint(subject);
  // An empty `what` drops the space, giving "pciexbar: ".
  if (what[0] != '\0') {
    DebugPrint(" ");
    DebugPrint(what);
  }
  DebugPrint(": ");
}

void ReportHex(const char* subject, const char* what, uint32_t value, uint32_t digits) {
  Key(subject, what);
  DebugPrintHex(value, digits);
  DebugPrint("\n");
}

void ReportDecimal(const char* subject, const char* what, uint32_t value) {
  Key(subject, what);
  DebugPrintDecimal(value);
  DebugPrint("\n");
}

void ExitEmulator(uint8_t code) {
  machine::Out8(HARNESS_EXIT_PORT, code);
  // The halt loop keeps the [[noreturn]] promise should the exit write not end the machine.
  for (;;) {
    __asm__ __volatile__("cli; hlt");
  }
}
