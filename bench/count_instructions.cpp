// Calls one operation a given number of times on the plain-memory scene, for callgrind to count
// the instructions spent inside it (bench/count_instructions.sh).
//
//   earlyio_count_instructions miss|entry CALLS
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plain_scene.h"
#include "regaccess/csr_translate.h"
#include "startup/entry.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s miss|entry CALLS\n", argv[0]);
    return 2;
  }
  long calls = std::strtol(argv[2], nullptr, 10);
  if (std::strcmp(argv[1], "miss") == 0) {
    PlainSceneStart(0);  // the cache is off: every translation misses
    CsrAddress record = SceneCsrRecord();
    uint32_t address = 0;
    for (long i = 0; i < calls; ++i) {
      TranslateCsrAddress(0, 0, &record, &address);
    }
    std::printf("flat address 0x%08x\n", address);
  } else if (std::strcmp(argv[1], "entry") == 0) {
    PlainSceneStart(0);
    for (long i = 0; i < calls; ++i) {
      EarlyIoInitEntry(nullptr, nullptr);
    }
  } else {
    std::fprintf(stderr, "%s: unknown operation %s\n", argv[0], argv[1]);
    return 2;
  }
  if (PlainFatalStops != 0) {
    std::fprintf(stderr, "%s: the scene made %u fatal stop(s)\n", argv[0], PlainFatalStops);
    return 1;
  }
  return 0;
}
