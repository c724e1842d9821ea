// Runs the benchmarks and prints one table: each operation's time beside its baseline's, the
// ratio and its target, and the instruction counts measured under callgrind.
//
//   earlyio_bench [--smoke] [--instructions=FILE] [benchmark flags]
//
// --smoke runs every benchmark for a single round and prints nothing but errors. FILE holds
// lines "name instructions" as bench/count_instructions.sh writes them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps the fastest repetition of each benchmark, in CPU time per iteration (nanoseconds).
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) {
        errors.push_back(run.benchmark_name() + ": " + run.error_message);
        continue;
      }
      if (run.run_type != Run::RT_Iteration) {
        continue;
      }
      double ns = run.GetAdjustedCPUTime();  // the benchmarks report in nanoseconds
      auto [at, fresh] = best.emplace(run.run_name.function_name, ns);
      if (!fresh) {
        at->second = std::min(at->second, ns);
      }
    }
  }
  std::map<std::string, double> best;
  std::vector<std::string> errors;
};

struct RatioRow {
  const char* operation;
  const char* benchmark;
  const char* baseline;
  double target;  // highest ratio allowed
};

constexpr RatioRow kRatioRows[] = {
    {"TranslateCsrAddress, cache hit", "TranslateCsrAddress_hit",
     "TranslateCsrAddress_hit_baseline", 1.5},
    {"CsrRead, cache hit", "CsrRead_hit", "CsrRead_hit_baseline", 2.0},
    {"PcieBlockRead, 64 double words", "PcieBlockRead_64", "PcieBlockRead_64_baseline", 1.5},
};

struct InstructionRow {
  const char* operation;
  const char* benchmark;     // timed as well, with no baseline
  const char* instructions;  // name in the instruction file
  long target;               // most instructions allowed; 0: reported only
};

constexpr InstructionRow kInstructionRows[] = {
    {"TranslateCsrAddress, cache miss", "TranslateCsrAddress_miss", "TranslateCsrAddress_miss",
     200},
    {"EarlyIoInitEntry", "EarlyIoInitEntry_plain", "EarlyIoInitEntry", 0},
};

std::map<std::string, long> ReadInstructions(const std::string& path) {
  std::map<std::string, long> counts;
  std::ifstream in(path);
  std::string name;
  long count;
  while (in >> name >> count) {
    counts[name] = count;
  }
  return counts;
}

std::string Nanoseconds(const std::map<std::string, double>& best, const char* name) {
  auto at = best.find(name);
  if (at == best.end()) {
    return "-";
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ns", at->second);
  return text;
}

void PrintRow(const std::string& operation, const std::string& time, const std::string& baseline,
              const std::string& ratio, const std::string& target, const std::string& met) {
  std::printf("%-34s %12s %12s %7s %18s %4s\n", operation.c_str(), time.c_str(), baseline.c_str(),
              ratio.c_str(), target.c_str(), met.c_str());
}

// Prints the table; returns the number of targets missed.
int PrintTable(const TableReporter& reporter, const std::map<std::string, long>& instructions) {
  int missed = 0;
  PrintRow("operation", "time", "baseline", "ratio", "target", "met");
  for (const RatioRow& row : kRatioRows) {
    auto time = reporter.best.find(row.benchmark);
    auto base = reporter.best.find(row.baseline);
    std::string ratio = "-";
    std::string met = "-";
    if (time != reporter.best.end() && base != reporter.best.end() && base->second > 0) {
      double value = time->second / base->second;
      char text[16];
      std::snprintf(text, sizeof text, "%.2f", value);
      ratio = text;
      met = value <= row.target ? "yes" : "NO";
      missed += value <= row.target ? 0 : 1;
    }
    char target[32];
    std::snprintf(target, sizeof target, "ratio <= %.1f", row.target);
    PrintRow(row.operation, Nanoseconds(reporter.best, row.benchmark),
             Nanoseconds(reporter.best, row.baseline), ratio, target, met);
  }
  for (const InstructionRow& row : kInstructionRows) {
    PrintRow(row.operation, Nanoseconds(reporter.best, row.benchmark), "-", "-", "time only", "-");
    auto count = instructions.find(row.instructions);
    std::string counted = count == instructions.end() ? "-" : std::to_string(count->second);
    std::string target = row.target == 0 ? "reported" : "<= " + std::to_string(row.target);
    std::string met = "-";
    if (row.target != 0 && count != instructions.end()) {
      met = count->second <= row.target ? "yes" : "NO";
      missed += count->second <= row.target ? 0 : 1;
    } else if (row.target != 0) {
      met = "NO";  // not measured
      ++missed;
    }
    PrintRow("  instructions (callgrind)", counted + " instr", "-", "-", target, met);
  }
  return missed;
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  std::string instruction_file;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else if (std::strncmp(argv[i], "--instructions=", 15) == 0) {
      instruction_file = argv[i] + 15;
    } else {
      args.push_back(argv[i]);
    }
  }
  // A smoke run asks for one round of each benchmark; a full run repeats each five times and
  // keeps the fastest.
  static char kSmokeTime[] = "--benchmark_min_time=0.000000001";
  static char kRepetitions[] = "--benchmark_repetitions=5";
  args.insert(args.begin() + 1, smoke ? kSmokeTime : kRepetitions);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    return 2;
  }
  TableReporter reporter;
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
  std::map<std::string, long> instructions;
  if (!instruction_file.empty()) {
    instructions = ReadInstructions(instruction_file);
  }
  int missed = PrintTable(reporter, instructions);
  std::printf(missed == 0 ? "every target met\n" : "%d target(s) missed\n", missed);
  return 0;
}
