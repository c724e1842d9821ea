#include "bench_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct RatioRow {
  const char* operation;
  const char* benchmark;
  const char* baseline;
  double target;  // highest ratio of the medians allowed; 0: reported only
};

constexpr RatioRow kRatioRows[] = {
    {"TranslateCsrAddress, cache hit", "TranslateCsrAddress_hit",
     "TranslateCsrAddress_hit_baseline", 1.5},
    {"CsrRead, cache hit", "CsrRead_hit", "CsrRead_hit_baseline", 1.5},
    {"  against one load (earlier baseline)", "CsrRead_hit", "CsrRead_hit_load", 0},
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
  auto at = times.find(name);
  if (at != times.end() && Summarize(at->second, summary)) {
    columns.fastest = Format("%.2f", summary->fastest);
    columns.median = Format("%.2f", summary->median);
    columns.spread = Format("%.0f%%", 100 * summary->spread);
  }
  return columns;
}

void PrintRow(const std::string& operation, const TimeColumns& time, const TimeColumns& baseline,
              const std::string& ratio, const std::string& target, const std::string& met) {
  std::printf("%-38s %8s %8s %6s   %8s %8s %6s   %6s  %-13s %s\n", operation.c_str(),
              time.fastest.c_str(), time.median.c_str(), time.spread.c_str(),
              baseline.fastest.c_str(), baseline.median.c_str(), baseline.spread.c_str(),
              ratio.c_str(), target.c_str(), met.c_str());
}

// The instruction counts of a ratio row and of its baseline, with their ratio.
void PrintInstructionRow(const InstructionCounts& instructions, const RatioRow& row) {
  auto counted = instructions.find(row.benchmark);
  auto base = instructions.find(row.baseline);
  if (counted == instructions.end() || base == instructions.end()) {
    return;
  }
  TimeColumns time;
  time.median = std::to_string(counted->second);
  TimeColumns baseline;
  baseline.median = std::to_string(base->second);
  std::string ratio =
      base->second > 0 ? Format("%.2f", double(counted->second) / double(base->second)) : "-";
  PrintRow("  instructions (callgrind)", time, baseline, ratio, "reported", "-");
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

int PrintTable(const RepetitionTimes& times, const InstructionCounts& instructions) {
  int missed = 0;
  std::printf("%-38s %8s %8s %6s   %8s %8s %6s   %6s  %-13s %s\n", "", "time", "", "", "baseline",
              "", "", "ratio", "", "");
  std::printf("%-38s %8s %8s %6s   %8s %8s %6s   %6s  %-13s %s\n", "operation", "fastest", "median",
              "spread", "fastest", "median", "spread", "median", "target", "met");
  for (const RatioRow& row : kRatioRows) {
    TimeSummary time{};
    TimeSummary base{};
    TimeColumns time_columns = Columns(times, row.benchmark, &time);
    TimeColumns base_columns = Columns(times, row.baseline, &base);
    std::string ratio = "-";
    std::string met = "-";
    std::string target =
        row.target == 0 ? std::string("information") : Format("ratio <= %.1f", row.target);
    bool measured = time_columns.median != "-" && base_columns.median != "-" && base.median > 0;
    if (measured) {
      double value = time.median / base.median;
      ratio = Format("%.2f", value);
      if (row.target != 0) {
        met = value <= row.target ? "yes" : "NO";
      }
    }
    if (row.target != 0 && met != "yes") {
      ++missed;
      met = "NO";  // missed, or not measured
    }
    PrintRow(row.operation, time_columns, base_columns, ratio, target, met);
    PrintInstructionRow(instructions, row);
  }
  for (const InstructionRow& row : kInstructionRows) {
    TimeSummary time{};
    PrintRow(row.operation, Columns(times, row.benchmark, &time), TimeColumns{}, "-", "time only",
             "-");
    auto count = instructions.find(row.instructions);
    TimeColumns counted;
    counted.median = count == instructions.end() ? "-" : std::to_string(count->second);
    std::string target = row.target == 0 ? "reported" : "<= " + std::to_string(row.target);
    std::string met = "-";
    if (row.target != 0) {
      met = count != instructions.end() && count->second <= row.target ? "yes" : "NO";
      missed += met == "yes" ? 0 : 1;
    }
    PrintRow("  instructions (callgrind)", counted, TimeColumns{}, "-", target, met);
  }
  std::printf("times in ns of CPU time per call; spread = (slowest - fastest) / median\n");
  return missed;
}
