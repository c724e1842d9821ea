// SPDX-License-Identifier: Apache-2.0
// State of the plain-memory backend: the 4 GiB reservation, the port array, the PEI answers.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/plain_backend/plain_board.h"

namespace {

uint8_t* ReserveRegisterSpace() {
  constexpr size_t kSpace = size_t{1} << 32;
  void* space = mmap(nullptr, kSpace, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (space == MAP_FAILED) {
    std::perror("plain backend: cannot reserve 4 GiB of register space");
    std::exit(1);
  }
  return static_cast<uint8_t*>(space);
}

}  // namespace

uint8_t* const PlainMemory = ReserveRegisterSpace();
uint8_t PlainPorts[PLAIN_PORT_COUNT + 3];
PlainPeiState PlainPei;
uint32_t PlainFatalStops = 0;

void PlainBackendStart() {
  std::memset(PlainPorts, 0, sizeof PlainPorts);
  PlainPei = PlainPeiState{};
  PlainFatalStops = 0;
}

void FatalStop(uint32_t /*host*/, const char* /*format*/, ...) {
  ++PlainFatalStops;
}
