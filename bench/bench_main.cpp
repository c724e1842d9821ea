// SPDX-License-Identifier: Apache-2.0
// Runs the benchmarks and prints one table (bench_table.h): each operation's fastest and median
// repetition with their spread, beside its baseline's, the ratio of the medians, and the
// instruction counts measured under callgrind with their targets.
//
//   earlyio_bench [--smoke] [--instructions=FILE] [--instructions-x64=FILE] [benchmark flags]
//
// --smoke runs every benchmark for a single round and prints nothing but errors. FILE holds
// lines "name instructions" as bench/count_instructions.sh writes them; without it the targets
// are not judged. --instructions-x64 gives the counts of the X64 build
// (earlyio_count_instructions_x64), shown in a column of their own and not judged.
//
// Exit status: 0 every target met (or none judged), 1 a benchmark failed or the table could not
// be written, 2 bad arguments or an unreadable FILE, 3 a target missed.
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_table.h"

namespace {

constexpr int kExitTargetMissed = 3;

// Keeps every repetition of each benchmark, in CPU time per iteration (nanoseconds).
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    cpus = context.cpu_info.num_cpus;
    return true;
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        errors.push_back(run.benchmark_name() + ": " + run.error_message);
        continue;
      }
      if (run.run_type != Run::RT_Iteration) {
        continue;
      }
      // The benchmarks report in nanoseconds.
      times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
    }
  }
  int cpus = 0;
  RepetitionTimes times;
  std::vector<std::string> errors;
};

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  std::string instruction_file;
  std::string x64_file;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else if (std::strncmp(argv[i], "--instructions=", 15) == 0) {
      instruction_file = argv[i] + 15;
    } else if (std::strncmp(argv[i], "--instructions-x64=", 19) == 0) {
      x64_file = argv[i] + 19;
    } else {
      args.push_back(argv[i]);
    }
  }
  InstructionCounts instructions;
  std::string error;
  if (!instruction_file.empty() &&
      !ReadInstructionCounts(instruction_file, &instructions, &error)) {
    std::fprintf(stderr, "earlyio_bench: cannot read %s: %s\n", instruction_file.c_str(),
                 error.c_str());
    return 2;
  }
  InstructionCounts x64;
  if (!x64_file.empty() && !ReadInstructionCounts(x64_file, &x64, &error)) {
    std::fprintf(stderr, "earlyio_bench: cannot read %s: %s\n", x64_file.c_str(), error.c_str());
    return 2;
  }
  // A smoke run asks for one round of each benchmark. A full run repeats each eleven times,
  // the repetitions of all benchmarks shuffled together so that a burst of load on a shared
  // machine falls on operations and baselines alike; the table compares medians.
  static char kSmokeTime[] = "--benchmark_min_time=0.000000001";
  static char kRepetitions[] = "--benchmark_repetitions=11";
  static char kRepetitionTime[] = "--benchmark_min_time=0.2";
  static char kInterleave[] = "--benchmark_enable_random_interleaving=true";
  if (smoke) {
    args.insert(args.begin() + 1, kSmokeTime);
  } else {
    args.insert(args.begin() + 1, {kRepetitions, kRepetitionTime, kInterleave});
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 2;
  }
  TableReporter reporter;
  std::string load_at_start = LoadAverage();
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& error : reporter.errors) {
    std::fprintf(stderr, "benchmark failed: %s\n", error.c_str());
  }
  if (!reporter.errors.empty()) {
    return 1;
  }
  if (smoke) {
    return 0;
  }
  std::printf("%s\n", MachineLine(reporter.cpus).c_str());
  std::printf("load average (1 min): %s at the start, %s at the end\n", load_at_start.c_str(),
              LoadAverage().c_str());
  int missed = PrintTable(reporter.times, instruction_file.empty() ? nullptr : &instructions,
                          x64_file.empty() ? nullptr : &x64);
  if (!instruction_file.empty()) {
    std::printf(missed == 0 ? "every target met\n" : "%d target(s) missed\n", missed);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "earlyio_bench: cannot write the table: %s\n", std::strerror(errno));
    return 1;
  }
  return missed == 0 ? 0 : kExitTargetMissed;
}
