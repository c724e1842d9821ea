// SPDX-License-Identifier: Apache-2.0
// Opening and reading the program's input files: "-" is standard input, and every failure
// names the file and the system's reason.
#pragma once

#include <stddef.h>

#include <string>

namespace earlyio {

// Board and topology files are small; anything larger is refused before it fills memory.
constexpr size_t kMaxInputFileBytes = 16u << 20;

// How a path reads in messages: "standard input" for "-".
std::string InputName(const std::string& path);

// A descriptor open for reading (0 for "-"), or an InputError "FILE: cannot be read: REASON".
// An empty path is an error.
int OpenInput(const std::string& path);

// The message of a read that failed with `error` (an errno value).
std::string ReadFailure(const std::string& path, int error);

// The whole file (at most kMaxInputFileBytes), or an InputError naming it and the reason.
std::string ReadTextFile(const std::string& path);

}  // namespace earlyio
