// SPDX-License-Identifier: Apache-2.0
// The debug image's fatal stop: before it waits as the release stop does, it writes the
// formatted message, its arguments and the caller's return address to the debug console
// port and to the first serial port, so that a stop names itself without a debugger.
#include <stdarg.h>

#include "platform/platform.h"

namespace {

constexpr uint16_t DEBUG_CONSOLE_PORT = 0x402;

// COM1, a 16550: 115200 baud (divisor 1), 8 data bits, no parity, 1 stop bit, polled; its
// interrupt stays off (IER 0, OUT2 clear).
constexpr uint16_t COM1 = 0x3F8;
constexpr uint16_t UART_DATA = 0;
constexpr uint16_t UART_DIVISOR_LOW = 0;  // with DLAB set
constexpr uint16_t UART_INTERRUPT_ENABLE = 1;
constexpr uint16_t UART_DIVISOR_HIGH = 1;  // with DLAB set
constexpr uint16_t UART_FIFO_CONTROL = 2;
constexpr uint16_t UART_LINE_CONTROL = 3;
constexpr uint16_t UART_MODEM_CONTROL = 4;
constexpr uint16_t UART_LINE_STATUS = 5;
constexpr uint8_t LINE_CONTROL_DLAB = 0x80;
constexpr uint8_t LINE_CONTROL_8N1 = 0x03;
constexpr uint8_t FIFO_ENABLE_AND_CLEAR = 0x07;
constexpr uint8_t MODEM_DTR_RTS = 0x03;
constexpr uint8_t LINE_STATUS_THR_EMPTY = 0x20;
constexpr uint8_t BAUD_115200_DIVISOR = 1;
constexpr uint32_t TRANSMIT_POLLS = 100000;  // then the byte goes out anyway (no UART there)

constexpr uint32_t MAX_ARGUMENTS = 8;

void InitCom1() {
  IoWrite8(COM1 + UART_INTERRUPT_ENABLE, 0);
  IoWrite8(COM1 + UART_LINE_CONTROL, LINE_CONTROL_DLAB);
  IoWrite8(COM1 + UART_DIVISOR_LOW, BAUD_115200_DIVISOR);
  IoWrite8(COM1 + UART_DIVISOR_HIGH, 0);
  IoWrite8(COM1 + UART_LINE_CONTROL, LINE_CONTROL_8N1);
  IoWrite8(COM1 + UART_FIFO_CONTROL, FIFO_ENABLE_AND_CLEAR);
  IoWrite8(COM1 + UART_MODEM_CONTROL, MODEM_DTR_RTS);
}

void PutChar(char c) {
  IoWrite8(DEBUG_CONSOLE_PORT, static_cast<uint8_t>(c));
  for (uint32_t poll = 0; poll < TRANSMIT_POLLS; ++poll) {
    if ((IoRead8(COM1 + UART_LINE_STATUS) & LINE_STATUS_THR_EMPTY) != 0) {
      break;
    }
  }
  IoWrite8(COM1 + UART_DATA, static_cast<uint8_t>(c));
}

void PutText(const char* text) {
  for (; *text != '\0'; ++text) {
    PutChar(*text);
  }
}

void PutDecimal(uint32_t value) {
  char digits[10];
  uint32_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) {
    PutChar(digits[--count]);
  }
}

void PutHex(uint32_t value) {
  PutText("0x");
  for (uint32_t shift = 32; shift != 0; shift -= 4) {
    PutChar("0123456789ABCDEF"[(value >> (shift - 4)) & 0xF]);
  }
}

bool IsSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

// The stop messages' only conversion is %d, each taking a 32-bit argument.
[[gnu::noinline]] void FatalStop(uint32_t host, const char* format, ...) {
  uint32_t caller = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  uint32_t arguments[MAX_ARGUMENTS];
  uint32_t count = 0;
  va_list list;
  va_start(list, format);

  InitCom1();
  PutText("fatal stop: ");
  // The message without its surrounding white space.
  const char* end = format;
  while (*end != '\0') {
    ++end;
  }
  while (end != format && IsSpace(end[-1])) {
    --end;
  }
  const char* at = format;
  while (at != end && IsSpace(*at)) {
    ++at;
  }
  for (; at != end; ++at) {
    if (at[0] == '%' && at + 1 != end && at[1] == 'd') {
      uint32_t value = va_arg(list, uint32_t);
      if (count < MAX_ARGUMENTS) {
        arguments[count++] = value;
      }
      PutDecimal(value);
      ++at;
    } else {
      PutChar(*at);
    }
  }
  va_end(list);

  PutText("\nfatal stop arguments:");
  for (uint32_t i = 0; i < count; ++i) {
    PutChar(' ');
    PutDecimal(arguments[i]);
  }
  PutText("\nfatal stop return address: ");
  PutHex(caller);
  PutText("\nfatal stop host block: ");
  PutHex(host);
  PutText("\n");

  volatile uint8_t waiting = 1;
  while (waiting != 0) {
  }
}
