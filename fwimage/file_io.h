// Reading a whole file and writing one so that it is either complete or not there: a regular
// file is written beside its final name and renamed into place; a device or a pipe (such as
// /dev/full or /dev/stdout) is written directly. Every write and the close are checked.
#pragma once

#include <string>

#include "fwimage/bytes.h"

namespace fwimage {

// An output that could not be written (as against input that could not be used).
class WriteError : public FormatError {
 public:
  using FormatError::FormatError;
};

// Throws FormatError "PATH: cannot be read: reason" (or "PATH: larger than 1 GiB").
Bytes ReadWholeFile(const std::string& path);

// Throws WriteError "PATH: cannot be written: reason", having removed its temporary file.
void WriteWholeFile(const std::string& path, ByteView data);

}  // namespace fwimage
