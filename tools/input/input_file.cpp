// SPDX-License-Identifier: Apache-2.0
#include "tools/input/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/vocabulary/input_error.h"

namespace earlyio {

std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : Escaped(path);
}

std::string ReadFailure(const std::string& path, int error) {
  return InputName(path) + ": cannot be read: " + std::strerror(error);
}

int OpenInput(const std::string& path) {
  if (path.empty()) {
    throw InputError("an empty file name");
  }
  // Standard input is returned as it is, and ReadTextFile never closes it.
  if (path == "-") {
    return STDIN_FILENO;
  }
  int fd;
  // A signal interrupting open (EINTR) retries the call instead of reporting a failure.
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    throw InputError(ReadFailure(path, errno));
  }
  return fd;
}

std::string ReadTextFile(const std::string& path) {
  int fd = OpenInput(path);
  std::string text;
  // Reads 64 KiB blocks until end of file, retrying reads a signal interrupted.
  char block[1 << 16];
  int error = 0;
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      error = errno;
      break;
    }
    if (got == 0) {
      break;
    }
    // The size is checked before appending, so the string never exceeds the limit; recording EFBIG
    // instead of throwing lets the descriptor be closed first.
    if (text.size() + static_cast<size_t>(got) > kMaxInputFileBytes) {
      error = EFBIG;
      break;
    }
    text.append(block, static_cast<size_t>(got));
  }
  if (fd != STDIN_FILENO) {
    close(fd);
  }
  if (error == EFBIG) {
    // The shift turns the byte limit into MiB: 16 for the 16 MiB limit.
    throw InputError(InputName(path) + ": larger than " + std::to_string(kMaxInputFileBytes >> 20) +
                     " MiB");
  }
  if (error != 0) {
    throw InputError(ReadFailure(path, error));
  }
  return text;
}

}  // namespace earlyio
