// SPDX-License-Identifier: Apache-2.0
// Reading a whole file and writing one so that it is either complete or not there: a regular
// file is written beside its final name and renamed into place; a device or a pipe (such as
// /dev/full or /dev/stdout) is written directly. Every write and the close are checked.
#pragma once

#include <istream>
#include <string>

#include "fwimage/bytes.h"

namespace fwimage {

// An output that could not be written (as against input that could not be used).
class WriteError : public FormatError {
 public:
  using FormatError::FormatError;
};

// No flash image is larger: a larger input is refused before it is read whole.
constexpr uint64_t kMaxImageFileSize = 64ull << 20;

// Throws FormatError "PATH: cannot be read: reason" (or "PATH: larger than 64 MiB, more than
// any flash image"), having read at most `max_size` + 1 bytes of it.
Bytes ReadWholeFile(const std::string& path, uint64_t max_size = kMaxImageFileSize);
// The same from a stream (standard input), named `name` in messages.
Bytes ReadWholeStream(std::istream& in, const std::string& name,
                      uint64_t max_size = kMaxImageFileSize);

// Throws WriteError "PATH: cannot be written: reason" when `path` could not be written: its
// folder is missing or not writable, or it is a folder. Checked before any work is done.
void CheckWritable(const std::string& path);

// Throws WriteError "PATH: cannot be written: reason", having removed its temporary file.
void WriteWholeFile(const std::string& path, ByteView data);

}  // namespace fwimage
