// SPDX-License-Identifier: Apache-2.0
// Batch translation end to end: one million mixed request lines are written to a file once,
// then each run reads the file, translates every line through the module on the simulated
// board and writes the answers to an output file.
//
// The CSR mix: requests by fields (box names in any case, numbers, hex strings) and raw
// records, runs of registers in one page that the cache answers, requests that end in fatal
// stops, and a few lines that are not understood.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "request_files.h"
#include "tools/commands/csr_command.h"
#include "tools/commands/pcie_command.h"

// Every allocation in the process is counted, so that each benchmark can report how many a
// request costs: the hot path makes none, fatal stops and bad lines a few.
namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

void* operator new(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) {
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int kRequests = 1000000;

using bench::Lcg;
using bench::TempPath;

const std::string& CsrRequestFile() {
  static const std::string path = [] {
    static const char* const kBoxes[] = {"CHA0",     "cha1",       "BOX_CHA2", "chabc", "PCU",
                                         "VCU",      "M2MEM",      "TYPE7",    "TYPE8", "KTI",
                                         "IIO_PCIE", "box_iio_cb", "UBOX"};
    std::string file = TempPath("earlyio_bench_csr.jsonl");
    std::ofstream out(file, std::ios::binary);
    Lcg rng;
    char line[160];
    uint32_t page_offset = 0, page_location = 0;
    for (int i = 0; i < kRequests; ++i) {
      uint32_t kind = rng.Next(100);
      if (kind < 40) {
        std::snprintf(line, sizeof line,
                      "{\"box\": \"%s\", \"instance\": %u, \"fb\": %u, \"socket\": %u, "
                      "\"offset\": \"0x%03x\", \"size\": %u}\n",
                      kBoxes[rng.Next(13)], rng.Next(4), rng.Next(4), rng.Next(2),
                      rng.Next(0x400) * 4, 8u << rng.Next(4));
      } else if (kind < 65) {
        page_offset = rng.Next(3) << 24 | rng.Next(2) << 16 | 2 << 13;
        page_location = rng.Next(8) | rng.Next(2) << 8;
        std::snprintf(line, sizeof line, "{\"csr_offset\": \"0x%08x\", \"location\": \"0x%08x\"}\n",
                      page_offset | rng.Next(0x400) * 4, page_location);
      } else if (kind < 93) {
        // Another register of the page before: a cache hit.
        std::snprintf(line, sizeof line, "{\"csr_offset\": %u, \"location\": %u}\n",
                      page_offset | rng.Next(0x400) * 4, page_location);
      } else if (kind < 99) {
        std::snprintf(line, sizeof line,
                      "{\"box\": %u, \"instance\": %u, \"fb\": 0, \"socket\": %u, "
                      "\"offset\": 0}\n",
                      rng.Next(22), 20 + rng.Next(40), rng.Next(4));
      } else {
        std::snprintf(line, sizeof line,
                      "{\"box\": \"CHA0\", \"instance\": 256, \"fb\": 0, \"socket\": 0, "
                      "\"offset\": 0}\n");
      }
      out << line;
    }
    return file;
  }();
  return path;
}

// Only requests that translate without a stop: the hot path alone.
const std::string& CleanCsrRequestFile() {
  static const std::string path = [] {
    std::string file = TempPath("earlyio_bench_csr_clean.jsonl");
    std::ofstream out(file, std::ios::binary);
    Lcg rng;
    char line[160];
    for (int i = 0; i < kRequests; ++i) {
      if (rng.Next(2) == 0) {
        std::snprintf(line, sizeof line,
                      "{\"box\": \"CHA%u\", \"instance\": %u, \"fb\": 0, \"socket\": %u, "
                      "\"offset\": \"0x%03x\"}\n",
                      rng.Next(3), rng.Next(28), rng.Next(2), rng.Next(0x400) * 4);
      } else {
        std::snprintf(line, sizeof line, "{\"csr_offset\": %u, \"location\": %u}\n",
                      rng.Next(3) << 24 | 2 << 13 | rng.Next(0x400) * 4,
                      rng.Next(28) | rng.Next(2) << 8);
      }
      out << line;
    }
    return file;
  }();
  return path;
}

const std::string& PcieRequestFile() {
  static const std::string path = [] {
    std::string file = TempPath("earlyio_bench_pcie.jsonl");
    std::ofstream out(file, std::ios::binary);
    Lcg rng;
    char line[96];
    for (int i = 0; i < kRequests; ++i) {
      std::snprintf(line, sizeof line, "{\"segment\": %u, \"offset\": \"0x%08x\", \"host\": %s}\n",
                    rng.Next(4), rng.Next(0x10000000), rng.Next(2) ? "true" : "false");
      out << line;
    }
    return file;
  }();
  return path;
}

void RunCsrFile(benchmark::State& state, const std::string& input) {
  earlyio::CsrOptions options;
  options.batch = input;
  std::string output = TempPath("earlyio_bench_csr.out");
  uint64_t allocated = 0;
  for (auto _ : state) {
    std::ofstream out(output, std::ios::binary);
    std::ofstream err("/dev/null");
    uint64_t before = allocations.load();
    benchmark::DoNotOptimize(earlyio::RunCsr(options, out, err));
    allocated += allocations.load() - before;
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["allocations_per_request"] =
      static_cast<double>(allocated) / static_cast<double>(state.iterations() * kRequests);
  std::remove(output.c_str());
}

void BM_CsrBatch(benchmark::State& state) {
  RunCsrFile(state, CsrRequestFile());
}
BENCHMARK(BM_CsrBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_CsrBatchNoStops(benchmark::State& state) {
  RunCsrFile(state, CleanCsrRequestFile());
}
BENCHMARK(BM_CsrBatchNoStops)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PcieBatch(benchmark::State& state) {
  earlyio::PcieOptions options;
  options.batch = PcieRequestFile();
  std::string output = TempPath("earlyio_bench_pcie.out");
  uint64_t allocated = 0;
  for (auto _ : state) {
    std::ofstream out(output, std::ios::binary);
    std::ofstream err("/dev/null");
    uint64_t before = allocations.load();
    benchmark::DoNotOptimize(earlyio::RunPcie(options, out, err));
    allocated += allocations.load() - before;
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["allocations_per_request"] =
      static_cast<double>(allocated) / static_cast<double>(state.iterations() * kRequests);
  std::remove(output.c_str());
}
BENCHMARK(BM_PcieBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
