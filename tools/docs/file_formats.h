// SPDX-License-Identifier: Apache-2.0
// The board and topology file formats as earlyio(5) gives them: each key with the form of its
// value and its meaning. What a key holds when it is left out, and the built-in topology, are
// not written here: they are read from the file readers themselves.
#pragma once

#include <string>
#include <vector>

namespace earlyio::docs {

struct FileKey {
  std::string key;       // dotted path: "cpu.cf8"; a capitalised last part stands for any name
  std::string form;      // "number with 0x", "true or false", ...
  std::string meaning;   // one or more sentences
  bool hex = false;      // a register value or address: shown in hex
  std::string left_out;  // filled by FileFormats(): the value the reader gives a missing key
  std::string built_in;  // filled for the topology: the value of the built-in topology
};

struct FileFormat {
  std::string name;     // "board", "topology"
  std::string option;   // "earlyio boot --board FILE"
  std::string summary;  // what the file describes
  std::vector<FileKey> keys;
  std::string example;  // a whole file, as the tool writes it
};

// The two formats, their defaults and examples read from the readers and writers of
// tools/input/.
std::vector<FileFormat> FileFormats();

// The leaf keys (dotted paths; arrays are leaves) of a JSON object's text, in order.
std::vector<std::string> JsonLeafKeys(const std::string& json_text);

}  // namespace earlyio::docs
