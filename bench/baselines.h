// SPDX-License-Identifier: Apache-2.0
// The bare work of each compared operation on the plain-memory scene, inline so that a benchmark
// loop holds nothing else; count_instructions.cpp counts the same code under callgrind.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "plain_scene.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"

// A translation answered from the cache: the width rewrite, one byte test, two word compares,
// one OR and the store of the address. A miss leaves the address as it was.
inline void BareTranslateHit(CsrAddress* record, uint32_t* address) {
  uint32_t offset = record->CsrOffset;
  record->Attribute = (record->Attribute & ~(ATTRIBUTE_WIDTH_MASK << ATTRIBUTE_WIDTH_SHIFT)) |
                      ((offset >> CSR_SIZE_SHIFT) & CSR_SIZE_MASK) << ATTRIBUTE_WIDTH_SHIFT;
  uint32_t host = record->Host;
  uint32_t location =
      record->BoxInstance | record->SocketId << 8 | static_cast<uint32_t>(record->Reserved) << 16;
  if (MmioRead8(host + HOST_XLAT_CACHE_ENABLE) != 0 &&
      MmioRead32(host + HOST_XLAT_CACHE_KEY) == (offset & CSR_PAGE_MASK) &&
      MmioRead32(host + HOST_XLAT_CACHE_LOCATION) == location) {
    *address = MmioRead32(host + HOST_XLAT_CACHE_BASE) | (offset & CSR_REGISTER_OFFSET_MASK);
  }
}

// A 32-bit CSR read answered from the cache: the bare hit, one volatile load of the register
// and a store into the caller's buffer.
inline void BareCsrReadHit(CsrAddress* record, uint32_t* value) {
  uint32_t address = 0;
  BareTranslateHit(record, &address);
  *value = MmioRead32(address);
}

// The block the benchmarks read: 64 double words from successive registers.
constexpr uint16_t BLOCK_COUNT = 64;

inline void BareBlockRead(uint32_t address, uint32_t* buffer) {
  for (uint32_t i = 0; i < BLOCK_COUNT; ++i) {
    buffer[i] = MmioRead32(address + 4 * i);
  }
}
