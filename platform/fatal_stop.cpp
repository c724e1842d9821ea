// SPDX-License-Identifier: Apache-2.0
#include "platform/platform.h"

// Waits for as long as the flag is set: only a debugger that clears it lets the stop return.
// The host block, the message and its arguments are not read here, so the image's whole-module
// optimisation drops them from the calls, as a release build drops its debug strings; the
// return address still names the check that stopped. The simulated board records them.
void FatalStop(uint32_t host, const char* format, ...) {
  (void)host;
  (void)format;
  volatile uint8_t waiting = 1;
  while (waiting != 0) {
  }
}
