// SPDX-License-Identifier: Apache-2.0
// The harness's report on the debug console (port 0xE9): one fact a line, "key: value".
#pragma once

#include <stdint.h>

void DebugPrint(const char* text);
void DebugPrintHex(uint32_t value, uint32_t digits);
void DebugPrintDecimal(uint32_t value);

// "subject what: 0x..." with `digits` hex digits; `what` may be empty.
void ReportHex(const char* subject, const char* what, uint32_t value, uint32_t digits = 8);
void ReportDecimal(const char* subject, const char* what, uint32_t value);

// Ends the emulator through the isa-debug-exit device; its exit status is code * 2 + 1.
[[noreturn]] void ExitEmulator(uint8_t code);
