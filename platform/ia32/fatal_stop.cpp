#include <stdarg.h>

#include "platform/platform.h"

// A debugger attached at the stop reads the host block pointer, the message and its arguments
// from the caller's pushes. Naming them here keeps link-time optimisation from dropping them
// from the calls.
void FatalStop(uint32_t host, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  __asm__ __volatile__("" : : "r"(host), "r"(format), "r"(arguments) : "memory");
  volatile uint8_t waiting = 1;
  while (waiting != 0) {
  }
  va_end(arguments);
}
