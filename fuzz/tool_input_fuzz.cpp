// SPDX-License-Identifier: Apache-2.0
// What users feed `earlyio`: the first byte picks a reader, the rest is its text.
//   0: a board file; 1: a topology file; 2: a CSR batch; 3: a PCI Express batch.
// Invariants:
//  - a file reads into a setup or fails with one InputError: one line, at most kMaxMessage
//    characters; an accepted file, written back out and read again, gives the same setup;
//  - a batch gives exactly one output line per input line, each a JSON object of at most
//    kMaxAnswer characters, and the exit status is 0, 2 or 3;
//  - nothing crashes or hangs, and memory stays within libFuzzer's limit.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "tools/input/board_file.h"
#include "tools/commands/csr_command.h"
#include "tools/vocabulary/input_error.h"
#include "tools/commands/pcie_command.h"
#include "tools/input/topology_file.h"

namespace {

constexpr size_t kMaxMessage = 300;
constexpr size_t kMaxAnswer = 1000;

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "invariant broken: %s\n%s\n", what, detail.substr(0, 2000).c_str());
  std::abort();
}

void CheckMessage(const earlyio::InputError& e) {
  std::string message = e.what();
  if (message.empty() || message.size() > kMaxMessage || message.find('\n') != std::string::npos) {
    Broken("an input error is one short line", message);
  }
}

template <typename Setup>
void FileRoundTrip(const std::string& text, Setup (*parse)(const std::string&, const std::string&),
                   std::string (*write)(const Setup&)) {
  Setup setup;
  try {
    setup = parse(text, "f.json");
  } catch (const earlyio::InputError& e) {
    CheckMessage(e);
    return;
  }
  std::string written = write(setup);
  try {
    if (!(parse(written, "f.json") == setup)) {
      Broken("an accepted file reads back the same when written out", written);
    }
  } catch (const earlyio::InputError& e) {
    Broken("a written-out file reads back", std::string(e.what()) + "\n" + written);
  }
}

template <typename Options>
void Batch(const std::string& text,
           int (*run)(const Options&, std::ostream&, std::ostream&, std::istream&)) {
  Options options;
  options.batch = std::string(1, '-');  // not a literal: g++ 12 -O3 warns falsely (-Wrestrict)
  std::ostringstream out, err;
  std::istringstream in(text);
  int status = run(options, out, err, in);
  if (status != 0 && status != 2 && status != 3) {
    Broken("a batch ends with status 0, 2 or 3", std::to_string(status));
  }
  // A blank line (spaces and tabs, before an optional carriage return; after the first line's
  // byte-order mark) asks nothing and gets no answer.
  size_t lines = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    size_t stop = end == std::string::npos ? text.size() : end;
    std::string_view line(text.data() + at, stop - at);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (at == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") {
      line.remove_prefix(3);  // the byte-order mark of the first line
    }
    lines += line.find_first_not_of(" \t") != std::string_view::npos;
    at = end == std::string::npos ? text.size() : end + 1;
  }
  size_t answers = 0;
  std::istringstream answer_lines(out.str());
  for (std::string answer; std::getline(answer_lines, answer); ++answers) {
    if (answer.size() > kMaxAnswer || !nlohmann::json::parse(answer, nullptr, false).is_object()) {
      Broken("every answer is a short JSON object", answer);
    }
  }
  if (answers != lines) {
    Broken("one answer line per input line", out.str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] & 3) {
    case 0:
      FileRoundTrip(text, earlyio::ParseBoardText, earlyio::BoardText);
      break;
    case 1:
      FileRoundTrip(text, earlyio::ParseTopologyText, earlyio::TopologyText);
      break;
    case 2:
      Batch(text, earlyio::RunCsr);
      break;
    default:
      Batch(text, earlyio::RunPcie);
      break;
  }
  return 0;
}
