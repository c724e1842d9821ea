// SPDX-License-Identifier: Apache-2.0
// Calls one operation, or the bare work it is compared with, a given number of times on the
// plain-memory scene, for callgrind to count the instructions spent inside it
// (bench/count_instructions.sh).
//
//   earlyio_count_instructions OPERATION CALLS
//
// OPERATION: miss, entry, hit, hit_baseline, read, read_baseline, block or block_baseline.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "baselines.h"
#include "plain_scene.h"
#include "regaccess/access_ops.h"
#include "regaccess/csr_translate.h"
#include "startup/entry.h"

#ifdef EARLYIO_BENCH_X64
// The module in the Microsoft x64 convention (earlyio_count_instructions_x64): the operations
// through their EFIAPI declarations, TranslateCsrAddress through a host-convention shim.
#include "bench/count_shim_x64.h"
#define COUNT_TRANSLATE(record, address) CountTranslateCsrAddress(record, address)
#else
#define COUNT_TRANSLATE(record, address) TranslateCsrAddress(0, 0, record, address)
#endif

// The baselines out of line under names of their own, so that callgrind can count them alone.
extern "C" __attribute__((noinline)) void BaselineTranslateHit(CsrAddress* record,
                                                               uint32_t* address) {
  BareTranslateHit(record, address);
}
extern "C" __attribute__((noinline)) void BaselineCsrReadHit(CsrAddress* record, uint32_t* value) {
  BareCsrReadHit(record, value);
}
extern "C" __attribute__((noinline)) void BaselineBlockRead(uint32_t address, uint32_t* buffer) {
  BareBlockRead(address, buffer);
}

namespace {

// Runs `operation` `calls` times; false for an unknown operation.
bool Run(const char* operation, long calls) {
  // Every operation but the miss and the entry runs with the cache on and filled.
  bool cached = std::strcmp(operation, "miss") != 0 && std::strcmp(operation, "entry") != 0;
  PlainSceneStart(cached ? 1 : 0);
  CsrAddress record = SceneCsrRecord();
  uint32_t address = 0;
  COUNT_TRANSLATE(&record, &address);
  uint32_t value = 0;
  PcieAddress block = ScenePcieRecord(WIDTH_UINT32, BLOCK_COUNT);
  alignas(8) uint32_t buffer[BLOCK_COUNT] = {};
  uint32_t block_address = SCENE_SEGMENT0_BASE + SCENE_PCIE_OFFSET;
  for (long i = 0; i < calls; ++i) {
    if (std::strcmp(operation, "miss") == 0 || std::strcmp(operation, "hit") == 0) {
      COUNT_TRANSLATE(&record, &address);
    } else if (std::strcmp(operation, "hit_baseline") == 0) {
      BaselineTranslateHit(&record, &address);
    } else if (std::strcmp(operation, "read") == 0) {
      CsrRead(&record, &value);
    } else if (std::strcmp(operation, "read_baseline") == 0) {
      BaselineCsrReadHit(&record, &value);
    } else if (std::strcmp(operation, "block") == 0) {
      PcieBlockRead(&block, buffer);
    } else if (std::strcmp(operation, "block_baseline") == 0) {
      BaselineBlockRead(block_address, buffer);
    } else if (std::strcmp(operation, "entry") == 0) {
      EarlyIoInitEntry(nullptr, nullptr);
    } else {
      return false;
    }
  }
  std::printf("address 0x%08x value 0x%08x buffer[63] 0x%08x\n", address, value,
              buffer[BLOCK_COUNT - 1]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OPERATION CALLS\n", argv[0]);
    return 2;
  }
  long calls = std::strtol(argv[2], nullptr, 10);
  if (!Run(argv[1], calls)) {
    std::fprintf(stderr, "%s: unknown operation %s\n", argv[0], argv[1]);
    return 2;
  }
  if (PlainFatalStops != 0) {
    std::fprintf(stderr, "%s: the scene made %u fatal stop(s)\n", argv[0], PlainFatalStops);
    return 1;
  }
  return 0;
}
