// SPDX-License-Identifier: Apache-2.0
#include "qemu_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ovmf_trace {

namespace {

constexpr uint32_t kConfigAddressPort = 0xCF8;
constexpr uint32_t kSioIndexPort = 0x2E;
constexpr uint32_t kSioDataPort = 0x2F;
constexpr uint32_t kDebugPort = 0x402;

// Base 0 lets stoull take 0x hex, octal or decimal; trailing characters, or any stoull exception,
// end in the same TraceError naming the line.
uint64_t Number(const std::string& text, size_t line) {
  try {
    size_t used = 0;
    uint64_t value = std::stoull(text, &used, 0);
    if (used == text.size()) {
      return value;
    }
  } catch (const std::exception&) {
  }
  throw TraceError("line " + std::to_string(line) + ": '" + text + "' is not a number");
}

// Ports the entry reaches: the configuration address and data ports, the Super I/O's two.
bool EntryPort(const QemuAccess& a) {
  // 0xCFC to 0xCFF covers byte and word accesses to parts of the data port.
  return a.address == kConfigAddressPort || (a.address >= 0xCFC && a.address <= 0xCFF) ||
         a.address == kSioIndexPort || a.address == kSioDataPort;
}

bool IsDebugByte(const QemuAccess& a) {
  return a.write && a.address == kDebugPort && a.width == 8;
}

}  // namespace

std::vector<QemuAccess> ReadQemuTrace(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    throw TraceError(path + ": cannot be read: " + std::strerror(errno));
  }
  std::vector<QemuAccess> trace;
  std::string text;
  for (size_t line = 1; std::getline(in, text); ++line) {
    // rfind at position 0 is a prefix test; any other event line is skipped.
    bool read = text.rfind("memory_region_ops_read ", 0) == 0;
    bool write = text.rfind("memory_region_ops_write ", 0) == 0;
    if (!read && !write) {
      continue;
    }
    std::istringstream words(text);
    std::string word, address, value, size, name;
    while (words >> word) {
      if (word == "addr") {
        words >> address;
      } else if (word == "value") {
        words >> value;
      } else if (word == "size") {
        words >> size;
      } else if (word == "name") {
        // The name takes the rest of the line, quotes included; they are stripped below.
        std::getline(words >> std::ws, name);
      }
    }
    // A name shorter than 2 characters could not lose its two quotes in the substr below.
    if (address.empty() || value.empty() || size.empty() || name.size() < 2) {
      throw TraceError(path + ": line " + std::to_string(line) + " is cut short: " + text);
    }
    QemuAccess access;
    access.write = write;
    access.address = static_cast<uint32_t>(Number(address, line));
    uint64_t bytes = Number(size, line);
    if (bytes != 1 && bytes != 2 && bytes != 4) {
      throw TraceError(path + ": line " + std::to_string(line) + ": size " + size);
    }
    access.width = static_cast<int>(8 * bytes);
    // The mask cuts QEMU's all-ones unclaimed reads to the width: size 2 turns 0xffffffffffffffff
    // into 0xffff.
    uint64_t mask = bytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * bytes)) - 1;
    access.value = static_cast<uint32_t>(Number(value, line) & mask);
    access.region = name.substr(1, name.size() - 2);
    access.line = line;
    trace.push_back(access);
  }
  // The final getline sets eof and fail at the end of the file; only bad marks a failed read.
  if (in.bad()) {
    throw TraceError(path + ": read failed: " + std::strerror(errno));
  }
  return trace;
}

std::string Describe(const QemuAccess& a) {
  char text[120];
  // width / 4 hex digits are printed, so 32 bits show 8 digits and 8 bits show 2.
  std::snprintf(text, sizeof text, "%-5s 0x%-8x %2d  0x%0*x  '%s' (trace line %zu)",
                a.write ? "write" : "read", a.address, a.width, a.width / 4, a.value,
                a.region.c_str(), a.line);
  return text;
}

Window EntryWindow(const std::vector<QemuAccess>& trace) {
  // The exit key after two entry keys in a row.
  size_t exit = trace.size();
  // Counts 0x87 writes on 0x2E in a row; once it reaches 2, other index writes keep it, and a
  // value other than 0x87 before that resets it to 0. For 0x87, 0x87, 0x07, 0xAA, the exit is the
  // fourth write.
  int keys = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    const QemuAccess& a = trace[i];
    if (!a.write || a.address != kSioIndexPort || a.width != 8) {
      continue;
    }
    if (keys >= 2 && a.value == 0xAA) {
      exit = i;
      break;
    }
    keys = a.value == 0x87 ? keys + 1 : (keys >= 2 ? keys : 0);
  }
  if (exit == trace.size()) {
    throw TraceError("no Super I/O exit key (0xaa on 0x2e after 0x87, 0x87) in the trace");
  }
  size_t run = exit;
  // Walks back over the unbroken run of entry-port accesses; any other access stops it.
  while (run > 0 && EntryPort(trace[run - 1])) {
    --run;
  }
  for (size_t i = run; i < exit; ++i) {
    if (!trace[i].write && trace[i].address == kConfigAddressPort && trace[i].width == 32) {
      // last is exit + 1, so the exit key itself is inside the window.
      return Window{i, exit + 1};
    }
  }
  throw TraceError("no save of 0xcf8 (a 32-bit read) before the Super I/O exit key at trace line " +
                   std::to_string(trace[exit].line));
}

std::string DebugText(const std::vector<QemuAccess>& trace) {
  std::string text;
  for (const QemuAccess& a : trace) {
    if (IsDebugByte(a)) {
      text += static_cast<char>(a.value);
    }
  }
  return text;
}

Window ReportWindow(const std::vector<QemuAccess>& trace) {
  // first starts at size so std::min takes the first debug byte; last stays 0 only when no byte
  // was found.
  Window window{trace.size(), 0};
  for (size_t i = 0; i < trace.size(); ++i) {
    if (IsDebugByte(trace[i])) {
      window.first = std::min(window.first, i);
      window.last = i + 1;
    }
  }
  if (window.last == 0) {
    throw TraceError("the test PEIM wrote nothing on the debug port 0x402 in the trace");
  }
  return window;
}

}  // namespace ovmf_trace
