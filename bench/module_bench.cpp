// SPDX-License-Identifier: Apache-2.0
// The module's hot paths on the plain-memory backend, each beside a baseline that does only
// the irreducible work of the same operation on the same plain memory.
#include <benchmark/benchmark.h>

#include "baselines.h"
#include "plain_scene.h"
#include "regaccess/access_ops.h"
#include "regaccess/csr_translate.h"
#include "regaccess/host_block.h"
#include "startup/entry.h"

namespace {

// The scene started and the scene's CSR record translated once, so that the cache holds its
// page; `address` gets its flat address.
CsrAddress CachedCsrRecord(uint32_t* address) {
  PlainSceneStart(1);
  CsrAddress record = SceneCsrRecord();
  TranslateCsrAddress(0, 0, &record, address);
  return record;
}

// --- TranslateCsrAddress on a cache hit ---

void TranslateCsrAddress_hit(benchmark::State& state) {
  uint32_t address = 0;
  CsrAddress record = CachedCsrRecord(&address);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    TranslateCsrAddress(0, 0, &record, &address);
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(TranslateCsrAddress_hit);

// The bare work of a hit (baselines.h).
void TranslateCsrAddress_hit_baseline(benchmark::State& state) {
  uint32_t address = 0;
  CsrAddress record = CachedCsrRecord(&address);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    BareTranslateHit(&record, &address);
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(TranslateCsrAddress_hit_baseline);

// --- CsrRead on a cache hit ---

void CsrRead_hit(benchmark::State& state) {
  uint32_t address = 0;
  CsrAddress record = CachedCsrRecord(&address);
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    CsrRead(&record, &value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(CsrRead_hit);

// The bare hit, one volatile load of the register and the store into the buffer (baselines.h).
void CsrRead_hit_baseline(benchmark::State& state) {
  uint32_t address = 0;
  CsrAddress record = CachedCsrRecord(&address);
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    BareCsrReadHit(&record, &value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(CsrRead_hit_baseline);

// The earlier baseline, kept for comparison: one volatile 32-bit load from the register the
// record names, without the hit's work or the store.
void CsrRead_hit_load(benchmark::State& state) {
  uint32_t address = 0;
  CachedCsrRecord(&address);
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(address);
    value = MmioRead32(address);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(CsrRead_hit_load);

// --- PcieBlockRead of 64 double words ---

void PcieBlockRead_64(benchmark::State& state) {
  PlainSceneStart(1);
  PcieAddress record = ScenePcieRecord(WIDTH_UINT32, BLOCK_COUNT);
  alignas(8) uint32_t buffer[BLOCK_COUNT];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    PcieBlockRead(&record, buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(PcieBlockRead_64);

// 64 volatile 32-bit loads from successive registers into the buffer (baselines.h).
void PcieBlockRead_64_baseline(benchmark::State& state) {
  PlainSceneStart(1);
  uint32_t address = SCENE_SEGMENT0_BASE + SCENE_PCIE_OFFSET;
  alignas(8) uint32_t buffer[BLOCK_COUNT];
  for (auto _ : state) {
    benchmark::DoNotOptimize(address);
    BareBlockRead(address, buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(PcieBlockRead_64_baseline);

// --- TranslateCsrAddress on a miss: three lookups and the segment base from the host block ---

void TranslateCsrAddress_miss(benchmark::State& state) {
  PlainSceneStart(0);  // every translation misses
  CsrAddress record = SceneCsrRecord();
  uint32_t address = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    TranslateCsrAddress(0, 0, &record, &address);
    benchmark::DoNotOptimize(address);
  }
  if (PlainFatalStops != 0) {
    state.SkipWithError("the scene's record made a fatal stop");
  }
}
BENCHMARK(TranslateCsrAddress_miss);

// --- The entry point: three decode requests and the Super I/O script ---

void EarlyIoInitEntry_plain(benchmark::State& state) {
  PlainSceneStart(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EarlyIoInitEntry(nullptr, nullptr));
  }
}
BENCHMARK(EarlyIoInitEntry_plain);

}  // namespace
