// SPDX-License-Identifier: Apache-2.0
// Standard output and standard error with every write checked: a stream buffer over the
// descriptor that keeps the first error (a full disk, a closed descriptor, a closed pipe) and
// writes nothing after it.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

namespace earlyio {

class CheckedOutput : public std::streambuf {
 public:
  explicit CheckedOutput(int fd, size_t capacity = 1 << 16);
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // Writes what is buffered and closes the descriptor; the first error of any write or of the
  // close, as an errno value, or 0.
  int Finish();
  // Writes what is buffered and leaves the descriptor open; the first error, or 0.
  int Flush();
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool WriteAll(const char* data, size_t size);
  bool Drain();

  int fd_;
  std::vector<char> buffer_;
  int error_ = 0;
};

// Whether two descriptors lead to the same file, pipe or terminal (`2>&1`): then one buffer
// serves both, so that their lines come out in the order they were written.
bool SameDestination(int fd, int other);

// The line for a failed standard output ("earlyio csr: standard output: No space left on
// device", with the subcommand that ran), or "" for a closed pipe, which ends the program
// quietly.
std::string OutputFailure(int error);

}  // namespace earlyio
