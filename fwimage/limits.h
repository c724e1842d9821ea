// SPDX-License-Identifier: Apache-2.0
// Bounds on what reading an image may cost, whatever the image says: how much LZMA data may
// decode in all, and how deep volumes, files and sections may nest.
#pragma once

#include <stdint.h>

namespace fwimage {

struct Limits {
  uint64_t max_decoded = 256ull << 20;  // bytes decoded from LZMA sections, in all
  int max_depth = 8;                    // volumes within sections within files, and so on
};

}  // namespace fwimage
