// SPDX-License-Identifier: Apache-2.0
// The plain-memory scene every benchmark runs in: a host block with a CSR topology, segment
// bases and the translation cache, a CSR record of a caching agent and a PCI Express record,
// all at fixed physical addresses.
#pragma once

#include <stdint.h>

#include "bench/plain_backend/plain_board.h"
#include "regaccess/records.h"

constexpr uint32_t SCENE_HOST = 0x10000000;
constexpr uint32_t SCENE_SEGMENT0_BASE = 0x80000000;
constexpr uint32_t SCENE_IDT_BASE = 0x00200000;
// A register of device 0 function 0 on bus 1, 4 KB of space to read from.
constexpr uint32_t SCENE_PCIE_OFFSET = 1u << 20 | 0x100;

// Fills the host block and the PEI answers; the cache starts as `cache_enable` says.
void PlainSceneStart(uint8_t cache_enable);
void PlainSceneSetCacheEnable(uint8_t cache_enable);

// A 32-bit CSR of caching agent instance 3 on socket 0: bus 0x7E, device 8, function 0.
CsrAddress SceneCsrRecord();
// A PcieAddress in segment 0 at SCENE_PCIE_OFFSET with the given width code and count.
PcieAddress ScenePcieRecord(uint32_t width, uint16_t count);
