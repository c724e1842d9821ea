// SPDX-License-Identifier: Apache-2.0
// The table that `make bench` prints: for every timed benchmark the fastest and the median
// repetition and their spread, each operation's median beside its baseline's with their ratio,
// and the instruction counts measured under callgrind, on which the targets are judged.
#pragma once

#include <map>
#include <string>
#include <vector>

// CPU time per iteration of each repetition, in nanoseconds, by benchmark name.
using RepetitionTimes = std::map<std::string, std::vector<double>>;
// Instructions per call, by the names count_instructions.sh writes.
using InstructionCounts = std::map<std::string, long>;

struct TimeSummary {
  double fastest;
  double median;
  double spread;  // (slowest - fastest) / median
};

// The summary of one benchmark's repetitions; false when it has none.
bool Summarize(const std::vector<double>& times, TimeSummary* summary);

// Reads lines "name instructions"; false, with the reason in `error`, for a file that cannot be
// read or a line of another form.
bool ReadInstructionCounts(const std::string& path, InstructionCounts* counts, std::string* error);

// The machine the figures come from: the CPU model and count, and the compiler.
std::string MachineLine(int cpus);
// The one-minute load average, or "unknown".
std::string LoadAverage();

// Prints the table to standard output; returns the number of targets missed. A row with a target
// is met when its instruction count is at most the target; one without a count misses. With no
// counts (`instructions` null) the targets are shown but not judged. `x64`, when not null, holds
// the counts of the module built in the Microsoft x64 convention: a last column shows each
// beside the row's count, not judged.
int PrintTable(const RepetitionTimes& times, const InstructionCounts* instructions,
               const InstructionCounts* x64);
