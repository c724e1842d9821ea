// SPDX-License-Identifier: Apache-2.0
// earlyio(1), written in roff from the program's own command line: every subcommand and
// option with its help text, the exit status table, and examples that the command line is
// checked to accept.
#pragma once

#include <string>
#include <vector>

namespace earlyio::docs {

struct ManPageFacts {
  std::string version;        // "0.1.0"
  std::string date;           // "2026-12-14", from SOURCE_DATE_EPOCH
  std::string firmware_dir;   // where the i686 images and the libraries are installed
  std::string include_dir;    // where <earlyio/register_access.h> is installed
  std::string pkgconfig_dir;  // where the pkg-config files are installed
  std::string doc_dir;        // the documentation's folder, /usr/share/doc in a package
};

// One example of the EXAMPLES section: the command line (words after `earlyio`) and what it
// does.
struct Example {
  std::vector<std::string> args;
  std::string text;
};

std::vector<Example> Examples(const std::string& firmware_dir);

// The page of the program's command line (BuildApplication's, with `facts.version`); an example
// that the command line refuses throws std::runtime_error with the parser's message.
std::string ManPage(const ManPageFacts& facts);

// earlyio(5): the board and topology file formats (file_formats.h), their keys, the values
// keys left out take and the built-in topology, read from the file readers.
std::string FileFormatsPage(const ManPageFacts& facts);

// `text` as roff text: backslashes, hyphens and characters outside ASCII escaped, and no
// line starting with a control character.
std::string RoffText(const std::string& text);

}  // namespace earlyio::docs
