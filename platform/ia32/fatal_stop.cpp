#include "platform/platform.h"

void FatalStop(uint32_t host, const char* format, ...) {
  (void)host;
  (void)format;
  volatile uint8_t waiting = 1;
  while (waiting != 0) {
  }
}
