// SPDX-License-Identifier: Apache-2.0
#include "bench_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// One row of the table. A row with a target is judged on its instruction count, which does not
// move with the machine or its load; the times and their ratio are shown as information.
struct Row {
  const char* operation;
  const char* benchmark;         // timed benchmark
  const char* baseline;          // timed baseline, or nullptr
  const char* counted;           // name in the instruction file, or nullptr
  const char* counted_baseline;  // the baseline's name there, or nullptr
  long target;                   // most instructions allowed; 0: reported only
};

// The targets are the counts callgrind measured when they were set (g++ 12.2.0, -O2, valgrind
// 3.19; bench/README.md): a change that adds an instruction to a judged path shows as NO.
constexpr Row kRows[] = {
    {"TranslateCsrAddress, cache hit", "TranslateCsrAddress_hit",
     "TranslateCsrAddress_hit_baseline", "TranslateCsrAddress_hit",
     "TranslateCsrAddress_hit_baseline", 40},
    {"CsrRead, cache hit", "CsrRead_hit", "CsrRead_hit_baseline", "CsrRead_hit",
     "CsrRead_hit_baseline", 62},
    {"  against one load (earlier baseline)", "CsrRead_hit", "CsrRead_hit_load", nullptr, nullptr,
     0},
    {"PcieBlockRead, 64 double words", "PcieBlockRead_64", "PcieBlockRead_64_baseline",
     "PcieBlockRead_64", "PcieBlockRead_64_baseline", 570},
    {"TranslateCsrAddress, cache miss", "TranslateCsrAddress_miss", nullptr,
     "TranslateCsrAddress_miss", nullptr, 196},
    {"EarlyIoInitEntry", "EarlyIoInitEntry_plain", nullptr, "EarlyIoInitEntry", nullptr, 0},
};

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The fastest, median and spread columns of one benchmark, or dashes.
struct TimeColumns {
  std::string fastest = "-";
  std::string median = "-";
  std::string spread = "-";
};

TimeColumns Columns(const RepetitionTimes& times, const char* name, TimeSummary* summary) {
  TimeColumns columns;
  if (name == nullptr) {
    return columns;
  }
  auto at = times.find(name);
  if (at != times.end() && Summarize(at->second, summary)) {
    columns.fastest = Format("%.2f", summary->fastest);
    columns.median = Format("%.2f", summary->median);
    columns.spread = Format("%.0f%%", 100 * summary->spread);
  }
  return columns;
}

// The count under `name`, or -1 when there is none.
long Count(const InstructionCounts& instructions, const char* name) {
  if (name == nullptr) {
    return -1;
  }
  auto at = instructions.find(name);
  return at == instructions.end() ? -1 : at->second;
}

std::string CountText(long count) {
  return count < 0 ? "-" : std::to_string(count);
}

// `x64`, the X64 build's count and its difference from the host count, is printed only when
// there are X64 counts (empty otherwise).
void PrintLine(const std::string& operation, const TimeColumns& time, const TimeColumns& baseline,
               const std::string& ratio, const std::string& counted,
               const std::string& counted_baseline, const std::string& target,
               const std::string& met, const std::string& x64) {
  std::printf("%-38s %8s %8s %6s   %8s %8s %6s   %6s   %6s %6s   %-8s %s", operation.c_str(),
              time.fastest.c_str(), time.median.c_str(), time.spread.c_str(),
              baseline.fastest.c_str(), baseline.median.c_str(), baseline.spread.c_str(),
              ratio.c_str(), counted.c_str(), counted_baseline.c_str(), target.c_str(),
              met.c_str());
  if (!x64.empty()) {
    std::printf("%*s%s", met.size() < 10 ? static_cast<int>(10 - met.size()) : 1, "", x64.c_str());
  }
  std::printf("\n");
}

// The X64 column of a row: its count and how far it is from the host count, in percent.
std::string X64Text(long counted, long x64) {
  if (x64 < 0) {
    return "-";
  }
  std::string text = std::to_string(x64);
  if (counted > 0) {
    text += Format(" (%+.1f%%)",
                   100.0 * static_cast<double>(x64 - counted) / static_cast<double>(counted));
  }
  return text;
}

}  // namespace

bool Summarize(const std::vector<double>& times, TimeSummary* summary) {
  if (times.empty()) {
    return false;
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  size_t middle = sorted.size() / 2;
  double median =
      sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  summary->fastest = sorted.front();
  summary->median = median;
  summary->spread = median > 0 ? (sorted.back() - sorted.front()) / median : 0;
  return true;
}

bool ReadInstructionCounts(const std::string& path, InstructionCounts* counts, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = std::strerror(errno);
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream fields(line);
    std::string name;
    long count = 0;
    std::string rest;
    if (!(fields >> name >> count) || fields >> rest) {
      *error = "line " + std::to_string(number) + " is not \"name instructions\"";
      return false;
    }
    (*counts)[name] = count;
  }
  if (in.bad()) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

std::string MachineLine(int cpus) {
  std::string model = "unknown CPU";
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      model = line.substr(line.find(':') + 1);
      model.erase(0, model.find_first_not_of(" \t"));
      break;
    }
  }
#ifdef __clang__
  const char* compiler = __VERSION__;
#else
  const char* compiler = "g++ " __VERSION__;
#endif
  return "CPU: " + model + ", " + std::to_string(cpus) + " CPUs; compiler: " + compiler;
}

std::string LoadAverage() {
  std::ifstream loadavg("/proc/loadavg");
  double one_minute = 0;
  return loadavg >> one_minute ? Format("%.2f", one_minute) : "unknown";
}

int PrintTable(const RepetitionTimes& times, const InstructionCounts* instructions,
               const InstructionCounts* x64) {
  int missed = 0;
  PrintLine("", {"time", "", ""}, {"baseline", "", ""}, "ratio", "instructions", "", "", "",
            x64 == nullptr ? "" : "X64 build");
  PrintLine("operation", {"fastest", "median", "spread"}, {"fastest", "median", "spread"}, "median",
            "op", "base", "target", "met", x64 == nullptr ? "" : "op (against op)");
  for (const Row& row : kRows) {
    TimeSummary time{};
    TimeSummary base{};
    TimeColumns time_columns = Columns(times, row.benchmark, &time);
    TimeColumns base_columns = Columns(times, row.baseline, &base);
    std::string ratio = "-";
    if (time_columns.median != "-" && base_columns.median != "-" && base.median > 0) {
      ratio = Format("%.2f", time.median / base.median);
    }
    long counted = instructions == nullptr ? -1 : Count(*instructions, row.counted);
    long counted_baseline =
        instructions == nullptr ? -1 : Count(*instructions, row.counted_baseline);
    std::string target = "-";
    std::string met = "-";
    if (row.target != 0) {
      target = "<= " + std::to_string(row.target);
      if (instructions == nullptr) {
        met = "not judged";
      } else if (counted >= 0 && counted <= row.target) {
        met = "yes";
      } else {
        met = "NO";  // over the target, or not counted
        ++missed;
      }
    }
    std::string x64_text;
    if (x64 != nullptr) {
      x64_text = X64Text(counted, Count(*x64, row.counted));
    }
    PrintLine(row.operation, time_columns, base_columns, ratio, CountText(counted),
              CountText(counted_baseline), target, met, x64_text);
  }
  std::printf(
      "times in ns of CPU time per call, shown as information; spread = (slowest - fastest) / "
      "median\n"
      "instructions per call under callgrind, callees included; a row with a target is met on its "
      "count\n"
      "targets: the counts measured when they were set (g++ 12.2.0 -O2, valgrind 3.19; "
      "bench/README.md)\n");
  if (x64 != nullptr) {
    std::printf(
        "X64 build: the same operations with the whole module in the Microsoft x64 convention "
        "(-mabi=ms), shown, not judged\n");
  }
  if (instructions == nullptr) {
    std::printf("targets not judged: no instruction counts given (--instructions=FILE)\n");
  }
  return missed;
}
