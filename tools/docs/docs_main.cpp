// SPDX-License-Identifier: Apache-2.0
// earlyio_docs: writes earlyio(1) or the bash completion from the program's own command line,
// or earlyio(5) from its file readers.
//   earlyio_docs man OUT VERSION FIRMWARE_DIR INCLUDE_DIR PKGCONFIG_DIR DOC_DIR
//   earlyio_docs man5 OUT VERSION
//   earlyio_docs bash-completion OUT
// The pages' date is SOURCE_DATE_EPOCH's, else 0.
#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "tools/docs/bash_completion.h"
#include "tools/docs/man_page.h"

namespace {

// SOURCE_DATE_EPOCH as a UTC date, so that the page is the same from any build.
std::string SourceDate() {
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  long long seconds = epoch != nullptr ? strtoll(epoch, &end, 10) : 0;
  if (epoch != nullptr && (*epoch == '\0' || *end != '\0' || seconds < 0)) {
    throw std::runtime_error(std::string("SOURCE_DATE_EPOCH is not a time: ") + epoch);
  }
  time_t time = static_cast<time_t>(seconds);
  struct tm utc {};
  gmtime_r(&time, &utc);
  char date[32];
  strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return date;
}

int Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "earlyio_docs: " << path << " could not be written: " << strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage =
      "usage: earlyio_docs man OUT VERSION FIRMWARE_DIR INCLUDE_DIR PKGCONFIG_DIR DOC_DIR | "
      "earlyio_docs man5 OUT VERSION | earlyio_docs bash-completion OUT\n";
  if (argc < 3) {
    std::cerr << usage;
    return 2;
  }
  const std::string what = argv[1];
  try {
    if (what == "man" && argc == 8) {
      return Write(argv[2], earlyio::docs::ManPage(
                                {argv[3], SourceDate(), argv[4], argv[5], argv[6], argv[7]}));
    }
    if (what == "man5" && argc == 4) {
      return Write(argv[2],
                   earlyio::docs::FileFormatsPage({argv[3], SourceDate(), "", "", "", ""}));
    }
    if (what == "bash-completion" && argc == 3) {
      return Write(argv[2], earlyio::docs::BashCompletion());
    }
  } catch (const std::exception& e) {
    std::cerr << "earlyio_docs: " << e.what() << "\n";
    return 1;
  }
  std::cerr << usage;
  return 2;
}
