// The module's hot paths on the plain-memory backend, each beside a baseline that does only
// the irreducible work of the same operation on the same plain memory.
#include <benchmark/benchmark.h>

#include "plain_scene.h"
#include "regaccess/access_ops.h"
#include "regaccess/csr_translate.h"
#include "regaccess/host_block.h"
#include "startup/entry.h"

namespace {

// --- TranslateCsrAddress on a cache hit ---

void TranslateCsrAddress_hit(benchmark::State& state) {
  PlainSceneStart(1);
  CsrAddress record = SceneCsrRecord();
  uint32_t address = 0;
  TranslateCsrAddress(0, 0, &record, &address);  // fills the cache
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    TranslateCsrAddress(0, 0, &record, &address);
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(TranslateCsrAddress_hit);

// The bare work of a hit: the width rewrite, one byte test, two word compares, one OR and the
// store of the address.
void TranslateCsrAddress_hit_baseline(benchmark::State& state) {
  PlainSceneStart(1);
  CsrAddress record = SceneCsrRecord();
  uint32_t address = 0;
  TranslateCsrAddress(0, 0, &record, &address);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    uint32_t offset = record.CsrOffset;
    record.Attribute = (record.Attribute & ~(ATTRIBUTE_WIDTH_MASK << ATTRIBUTE_WIDTH_SHIFT)) |
                       ((offset >> CSR_SIZE_SHIFT) & CSR_SIZE_MASK) << ATTRIBUTE_WIDTH_SHIFT;
    uint32_t host = record.Host;
    uint32_t location =
        record.BoxInstance | record.SocketId << 8 | static_cast<uint32_t>(record.Reserved) << 16;
    if (MmioRead8(host + HOST_XLAT_CACHE_ENABLE) != 0 &&
        MmioRead32(host + HOST_XLAT_CACHE_KEY) == (offset & CSR_PAGE_MASK) &&
        MmioRead32(host + HOST_XLAT_CACHE_LOCATION) == location) {
      address = MmioRead32(host + HOST_XLAT_CACHE_BASE) | (offset & CSR_REGISTER_OFFSET_MASK);
    }
    benchmark::DoNotOptimize(address);
  }
}
BENCHMARK(TranslateCsrAddress_hit_baseline);

// --- CsrRead on a cache hit ---

void CsrRead_hit(benchmark::State& state) {
  PlainSceneStart(1);
  CsrAddress record = SceneCsrRecord();
  uint32_t address = 0;
  TranslateCsrAddress(0, 0, &record, &address);
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    CsrRead(&record, &value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(CsrRead_hit);

// One volatile 32-bit load from the register the record names.
void CsrRead_hit_baseline(benchmark::State& state) {
  PlainSceneStart(1);
  CsrAddress record = SceneCsrRecord();
  uint32_t address = 0;
  TranslateCsrAddress(0, 0, &record, &address);
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(address);
    value = MmioRead32(address);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(CsrRead_hit_baseline);

// --- PcieBlockRead of 64 double words ---

constexpr uint16_t kBlockCount = 64;

void PcieBlockRead_64(benchmark::State& state) {
  PlainSceneStart(1);
  PcieAddress record = ScenePcieRecord(WIDTH_UINT32, kBlockCount);
  alignas(8) uint32_t buffer[kBlockCount];
  for (auto _ : state) {
    benchmark::DoNotOptimize(&record);
    PcieBlockRead(&record, buffer);
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(PcieBlockRead_64);

// 64 volatile 32-bit loads from successive registers into the buffer.
void PcieBlockRead_64_baseline(benchmark::State& state) {
  PlainSceneStart(1);
  uint32_t address = SCENE_SEGMENT0_BASE + SCENE_PCIE_OFFSET;
  alignas(8) uint32_t buffer[kBlockCount];
  for (auto _ : state) {
    benchmark::DoNotOptimize(address);
    for (uint32_t i = 0; i < kBlockCount; ++i) {
      buffer[i] = MmioRead32(address + 4 * i);
    }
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
