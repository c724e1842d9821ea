// SPDX-License-Identifier: Apache-2.0
// What the batch benchmarks share to write their request files: a small deterministic
// generator, so that every run sees the same file, and where the files go.
#pragma once

#include <stdint.h>

#include <cstdlib>
#include <string>

namespace bench {

struct Lcg {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  uint32_t Next(uint32_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % bound);
  }
};

// `name` in $TMPDIR, or in /tmp.
inline std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

}  // namespace bench
