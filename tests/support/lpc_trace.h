// SPDX-License-Identifier: Apache-2.0
// Expected traces of the LPC bridge register updates.
#pragma once

#include <stdint.h>

#include "support/cfg_trace.h"

namespace lpctrace {

using cfgtrace::CfgAccess;
using cfgtrace::Join;
using cfgtrace::Trace;

// LPC_IO_DECODE (0x80) and LPC_IO_ENABLE (0x82) share the double word at 0x80.
constexpr uint32_t kDecodeWord = 0x8000F880;

// Read, write, mirror store of LPC_IO_DECODE (data port 0xCFC, mirror 0xFDEF2770) and
// then of LPC_IO_ENABLE (data port 0xCFE, mirror 0xFDEF2774).
inline Trace Rewrite(uint16_t decode_before, uint16_t decode_after, uint16_t enable_before,
                     uint16_t enable_after) {
  return Join({CfgAccess(kDecodeWord, sim::In(0xCFC, 16, decode_before)),
               CfgAccess(kDecodeWord, sim::Out(0xCFC, 16, decode_after)),
               {sim::Store(0xFDEF2770, 16, decode_after)},
               CfgAccess(kDecodeWord, sim::In(0xCFE, 16, enable_before)),
               CfgAccess(kDecodeWord, sim::Out(0xCFE, 16, enable_after)),
               {sim::Store(0xFDEF2774, 16, enable_after)}});
}

inline uint32_t GenRangeWord(int index) {
  return 0x8000F884 + 4 * index;
}

inline Trace GenRangeRead(int index, uint32_t value) {
  return CfgAccess(GenRangeWord(index), sim::In(0xCFC, 32, value));
}

// The write of a generic range register and its store to 0xFDEF2730 + 4 x index.
inline Trace GenRangeWrite(int index, uint32_t value) {
  return Join({CfgAccess(GenRangeWord(index), sim::Out(0xCFC, 32, value)),
               {sim::Store(0xFDEF2730 + 4 * index, 32, value)}});
}

}  // namespace lpctrace
