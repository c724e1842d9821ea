// SPDX-License-Identifier: Apache-2.0
// The program itself, as a user runs it, its standard output and standard error going to files:
//  - `earlyio csr --batch` over one million requests of which a third end in fatal stops,
//    beside one million requests without a stop, in the same runs;
//  - `earlyio image list` of Debian's OVMF32 image beside UEFIExtract's report of it;
//  - `earlyio image insert` of the module's PEIM into that image, with its peak memory.
// Then a verdict line for each target.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "request_files.h"
#include "fwimage/file_io.h"
#include "fwimage/guid.h"
#include "fwimage/image_reader.h"
#include "fwimage/lzma_codec.h"
#include "fwimage/pi_layout.h"

extern char** environ;

namespace {

constexpr int kRequests = 1000000;
// Targets: lines per second with a third of them stopping, and how much slower that is than
// the same number of lines without stops; `image list`'s time as a share of UEFIExtract's.
constexpr double kTargetLinesPerSecond = 1e6;
constexpr double kTargetStopsRatio = 1.3;
constexpr double kTargetListRatio = 0.4;

using bench::Lcg;

std::string TempPath(const std::string& name) {
  return bench::TempPath("earlyio_program_bench_" + name);
}

// The request files, written once, with the same requests but for the instance: in one every
// third line or so asks for a CHA instance past the socket's 28, which the module stops on.
// Half the lines give the request by fields, half as the record's raw words.
std::string RequestFile(bool stops) {
  std::string path = TempPath(stops ? "stops.jsonl" : "clean.jsonl");
  std::ofstream out(path, std::ios::binary);
  Lcg rng;
  char line[160];
  for (int i = 0; i < kRequests; ++i) {
    bool stop = rng.Next(3) == 0;
    uint32_t instance = rng.Next(28);
    uint32_t past = 28 + rng.Next(200);
    if (stops && stop) {
      instance = past;
    }
    uint32_t box = rng.Next(3), socket = rng.Next(2), offset = rng.Next(0x400) * 4;
    if (rng.Next(2) == 0) {
      std::snprintf(line, sizeof line,
                    "{\"box\": \"CHA%u\", \"instance\": %u, \"fb\": 0, \"socket\": %u, "
                    "\"offset\": \"0x%03x\"}\n",
                    box, instance, socket, offset);
    } else {
      std::snprintf(line, sizeof line, "{\"csr_offset\": %u, \"location\": %u}\n",
                    box << 24 | 2 << 13 | offset, instance | socket << 8);
    }
    out << line;
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "program_bench: %s could not be written\n", path.c_str());
    std::exit(1);
  }
  return path;
}

struct Run {
  int status = -1;         // exit status, or -1 when the program did not end by itself
  double seconds = 0;      // wall clock
  double cpu_seconds = 0;  // user and system time, which the machine's load moves far less
  long peak_kib = 0;
};

// Runs `args` with standard output and standard error to files; its time and peak memory.
Run RunProgram(const std::vector<std::string>& args, const std::string& out, const std::string& err,
               const char* dir = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (dir != nullptr) {
    posix_spawn_file_actions_addchdir_np(&actions, dir);
  }
  Run run;
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
      run.peak_kib = usage.ru_maxrss;
      run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

struct Verdicts {
  double stops_lines_per_second = 0;
  double stops_ratio = 0;
  double list_ratio = 0;
} verdicts;

// Both request files in each iteration, the one with stops timed as the iteration. The
// verdicts take the programs' processor time (user and system): on a shared machine the wall
// clock also counts the time other work held the processor.
void BM_ProgramCsrBatch(benchmark::State& state) {
  static const std::string clean = RequestFile(false);
  static const std::string stops = RequestFile(true);
  std::string out = TempPath("csr.out");
  std::string err = TempPath("csr.err");
  Run clean_sum, stops_sum;
  for (auto _ : state) {
    Run a = RunProgram({EARLYIO_BINARY, "csr", "--batch", clean}, out, err);
    Run b = RunProgram({EARLYIO_BINARY, "csr", "--batch", stops}, out, err);
    if (a.status != 0 || b.status != 3) {
      state.SkipWithError("earlyio csr --batch: unexpected exit status");
      break;
    }
    clean_sum.seconds += a.seconds;
    clean_sum.cpu_seconds += a.cpu_seconds;
    stops_sum.seconds += b.seconds;
    stops_sum.cpu_seconds += b.cpu_seconds;
    state.SetIterationTime(b.seconds);
  }
  std::remove(out.c_str());
  std::remove(err.c_str());
  if (stops_sum.cpu_seconds > 0 && clean_sum.cpu_seconds > 0) {
    double lines = kRequests * static_cast<double>(state.iterations());
    verdicts.stops_lines_per_second = lines / stops_sum.cpu_seconds;
    verdicts.stops_ratio = stops_sum.cpu_seconds / clean_sum.cpu_seconds;
    state.counters["lines_per_cpu_s"] = verdicts.stops_lines_per_second;
    state.counters["no_stops_lines_per_cpu_s"] = lines / clean_sum.cpu_seconds;
    state.counters["vs_no_stops"] = verdicts.stops_ratio;
    state.counters["vs_no_stops_wall"] = stops_sum.seconds / clean_sum.seconds;
  }
}
BENCHMARK(BM_ProgramCsrBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

#ifdef EARLYIO_OVMF32_CODE
// `image list` beside UEFIExtract's report (which writes a file beside the image it reads, so
// it reads a copy in a folder of its own).
void BM_ProgramImageList(benchmark::State& state) {
  std::string folder = TempPath("uefiextract");
  std::string copy = folder + "/OVMF32_CODE.fd";
  if (std::system(
          ("mkdir -p '" + folder + "' && cp '" EARLYIO_OVMF32_CODE "' '" + copy + "'").c_str()) !=
      0) {
    state.SkipWithError("the OVMF32 image could not be copied");
    return;
  }
  std::string out = TempPath("list.out");
  std::string err = TempPath("list.err");
  Run ours, peer;
  for (auto _ : state) {
    Run a = RunProgram({EARLYIO_BINARY, "image", "list", EARLYIO_OVMF32_CODE}, out, err);
    Run b = RunProgram({EARLYIO_UEFIEXTRACT, copy, "report"}, out, err, folder.c_str());
    if (a.status != 0 || b.status != 0) {
      state.SkipWithError("image list or UEFIExtract failed");
      break;
    }
    ours.seconds += a.seconds;
    ours.cpu_seconds += a.cpu_seconds;
    ours.peak_kib = a.peak_kib;
    peer.seconds += b.seconds;
    peer.cpu_seconds += b.cpu_seconds;
    peer.peak_kib = b.peak_kib;
    state.SetIterationTime(a.seconds);
  }
  std::system(("rm -rf '" + folder + "'").c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  if (peer.cpu_seconds > 0) {
    double runs = static_cast<double>(state.iterations());
    verdicts.list_ratio = ours.cpu_seconds / peer.cpu_seconds;
    state.counters["cpu_ms"] = 1000 * ours.cpu_seconds / runs;
    state.counters["uefiextract_cpu_ms"] = 1000 * peer.cpu_seconds / runs;
    state.counters["vs_uefiextract"] = verdicts.list_ratio;
    state.counters["vs_uefiextract_wall"] = ours.seconds / peer.seconds;
    state.counters["peak_MiB"] = static_cast<double>(ours.peak_kib) / 1024;
    state.counters["uefiextract_peak_MiB"] = static_cast<double>(peer.peak_kib) / 1024;
  }
}
BENCHMARK(BM_ProgramImageList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// `image insert` of the module's FFS file into PEIFV, inside the main volume's LZMA section.
void BM_ProgramImageInsert(benchmark::State& state) {
  std::string image = TempPath("insert.fd");
  std::string err = TempPath("insert.err");
  long peak_kib = 0;
  double cpu_seconds = 0;
  for (auto _ : state) {
    Run run = RunProgram({EARLYIO_BINARY, "image", "insert", EARLYIO_OVMF32_CODE, "--volume",
                          EARLYIO_OVMF32_PEIFV, "--file", EARLYIO_MODULE_FFS, "-o", image},
                         "/dev/null", err);
    if (run.status != 0) {
      state.SkipWithError("image insert failed");
      break;
    }
    peak_kib = run.peak_kib;
    cpu_seconds += run.cpu_seconds;
    state.SetIterationTime(run.seconds);
  }
  std::remove(image.c_str());
  std::remove(err.c_str());
  state.counters["cpu_ms"] = 1000 * cpu_seconds / static_cast<double>(state.iterations());
  state.counters["peak_MiB"] = static_cast<double>(peak_kib) / 1024;
}
BENCHMARK(BM_ProgramImageInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Where insert's time goes, in this process: reading the whole image (which it does before and
// after the change), decoding the main volume's LZMA section (done four times in all: twice
// by the reads, once to edit, once to check the encoding) and encoding it again.
const fwimage::Bytes& Ovmf32() {
  static const fwimage::Bytes image = fwimage::ReadWholeFile(EARLYIO_OVMF32_CODE);
  return image;
}

// The data of the first LZMA GUID-defined section: a 4-byte section header (24-bit size,
// type 0x02), the GUID, then the data offset.
fwimage::ByteView LzmaSectionData() {
  const fwimage::Bytes& image = Ovmf32();
  uint8_t guid[16];
  fwimage::KnownGuid(fwimage::section::kLzmaGuid).Store(guid);
  for (size_t at = 4; at + 20 <= image.size(); ++at) {
    if (std::equal(guid, guid + 16, image.begin() + static_cast<std::ptrdiff_t>(at)) &&
        image[at - 1] == 0x02) {
      size_t header = at - 4;
      size_t size = image[header] | image[header + 1] << 8 | image[header + 2] << 16;
      size_t data = image[at + 16] | image[at + 17] << 8;
      if (data < size && header + size <= image.size()) {
        return fwimage::ByteView(image).subspan(header + data, size - data);
      }
    }
  }
  return {};
}

void BM_InsertStageRead(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(fwimage::ReadImage(Ovmf32(), fwimage::Limits()));
  }
}
BENCHMARK(BM_InsertStageRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertStageLzmaDecode(benchmark::State& state) {
  fwimage::ByteView data = LzmaSectionData();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fwimage::LzmaDecompress(data, fwimage::Limits().max_decoded));
  }
  state.counters["decoded_MiB"] =
      static_cast<double>(fwimage::LzmaDecompress(data, fwimage::Limits().max_decoded).size()) /
      (1 << 20);
}
BENCHMARK(BM_InsertStageLzmaDecode)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InsertStageLzmaEncode(benchmark::State& state) {
  fwimage::ByteView data = LzmaSectionData();
  fwimage::Bytes decoded = fwimage::LzmaDecompress(data, fwimage::Limits().max_decoded);
  size_t size = 0;
  for (auto _ : state) {
    size = fwimage::LzmaCompress(decoded, data).size();
  }
  state.counters["encoded_vs_original"] =
      static_cast<double>(size) / static_cast<double>(data.size());
}
BENCHMARK(BM_InsertStageLzmaEncode)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

// One verdict line; a ratio target that is missed fails the run (status 3), as the module's
// instruction targets do. The lines per second are shown: they move with the machine's load.
bool Verdict(const char* what, double value, const char* unit, bool met, const char* target) {
  std::printf("%-52s %8.2f %-9s target %-6s %s\n", what, value, unit, target, met ? "yes" : "NO");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  bool met = true;
  if (verdicts.stops_lines_per_second > 0) {
    Verdict("csr --batch, a third of the lines stopping (CPU)",
            verdicts.stops_lines_per_second / 1e6, "M lines/s",
            verdicts.stops_lines_per_second >= kTargetLinesPerSecond, ">= 1");
    met &= Verdict("csr --batch, with stops against without", verdicts.stops_ratio, "times",
                   verdicts.stops_ratio <= kTargetStopsRatio, "<= 1.3");
  }
  if (verdicts.list_ratio > 0) {
    met &= Verdict("image list of OVMF32 against UEFIExtract's report", verdicts.list_ratio,
                   "times", verdicts.list_ratio <= kTargetListRatio, "<= 0.4");
  }
  return met ? 0 : 3;
}
