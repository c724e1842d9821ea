// SPDX-License-Identifier: Apache-2.0
#include "fwimage/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fwimage {

namespace {

// Builds the one-line message "PATH: cannot be written: reason" for `what` "write" and "PATH:
// cannot be read: reason" for anything else, with the reason from strerror. A write failure throws
// WriteError and a read failure throws FormatError; since WriteError derives from FormatError, a
// caller catching FormatError receives both.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  // As the tool words every file it cannot use: the file first, then why.
  std::string message =
      path + ": cannot be " + (what == "write" ? "written" : "read") + ": " + std::strerror(error);
  if (what == "write") {
    throw WriteError(message);
  }
  throw FormatError(message);
}

// Loops because a write may take fewer bytes than asked. EINTR is retried. A write that returns 0
// is reported as ENOSPC so that it cannot loop forever. The descriptor is closed before throwing,
// so the caller must not close it again.
void WriteAll(int fd, ByteView data, const std::string& path) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      Fail("write", path, error);
    }
    done += static_cast<size_t>(n);
  }
}

// Shows the limit in whole MiB by shifting right 20 bits: the default 64 << 20 gives "64 MiB".
std::string TooLarge(const std::string& name, uint64_t max_size) {
  return name + ": larger than " + std::to_string(max_size >> 20) +
         " MiB, more than any flash image";
}

}  // namespace

// A directory is refused, and so is a regular file whose stat size already exceeds `max_size`.
// Anything else is read in 64 KiB chunks, so that a pipe or device with no known size still stops
// once more than `max_size` bytes arrive.
Bytes ReadWholeFile(const std::string& path, uint64_t max_size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Fail("read", path, errno);
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    Fail("read", path, EISDIR);
  }
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_size) {
    ::close(fd);
    throw FormatError(TooLarge(path, max_size));
  }
  Bytes data;
  uint8_t buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      int error = errno;
      ::close(fd);
      Fail("read", path, error);
    }
    if (n == 0) {
      break;
    }
    // The check comes before the append, so `data` never holds more than `max_size` bytes.
    if (data.size() + static_cast<size_t>(n) > max_size) {
      ::close(fd);
      throw FormatError(TooLarge(path, max_size));
    }
    data.insert(data.end(), buffer, buffer + n);
  }
  ::close(fd);
  return data;
}

// The final short read sets eof and fail but still reports its bytes through gcount, so they are
// appended before the loop ends. bad() then tells a real read error apart from reaching the end.
Bytes ReadWholeStream(std::istream& in, const std::string& name, uint64_t max_size) {
  Bytes data;
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    size_t n = static_cast<size_t>(in.gcount());
    if (data.size() + n > max_size) {
      throw FormatError(TooLarge(name, max_size));
    }
    data.insert(data.end(), buffer, buffer + n);
  }
  if (in.bad()) {
    throw FormatError(name + ": cannot be read");
  }
  return data;
}

// An existing path must not be a directory and must be writable; an existing device or pipe needs
// nothing more. For a regular or new file, the folder must be an existing, writable directory,
// because WriteWholeFile creates its temporary file there and renames it.
void CheckWritable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      Fail("write", path, EISDIR);
    }
    if (::access(path.c_str(), W_OK) != 0) {
      Fail("write", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
      return;  // a device or a pipe, written directly
    }
  }
  size_t slash = path.rfind('/');
  // For example, "out.bin" gives ".", "/out.bin" gives "/", and "a/b/out.bin" gives "a/b".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) {
    Fail("write", path, errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    Fail("write", path, ENOTDIR);
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    Fail("write", path, errno);
  }
}

// A device or pipe is opened and written in place, since it cannot be renamed onto. Any other path
// goes through a temporary file.
void WriteWholeFile(const std::string& path, ByteView data) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      Fail("write", path, errno);
    }
    WriteAll(fd, data, path);
    if (::close(fd) != 0) {
      Fail("write", path, errno);
    }
    return;
  }
  // The temporary sits beside the target, for example "image.bin.tmp1234", so that rename moves it
  // within one folder and the target is either replaced whole or left as it was.
  std::string temporary = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail("write", path, errno);
  }
  try {
    WriteAll(fd, data, path);
  } catch (const FormatError&) {
    ::unlink(temporary.c_str());
    throw;
  }
  // fsync runs before the rename so the data is on disk when the new name appears. A close error
  // replaces the errno only when fsync succeeded, so the first failure is the one reported.
  int synced = ::fsync(fd);
  int error = errno;
  if (::close(fd) != 0 && synced == 0) {
    synced = -1;
    error = errno;
  }
  if (synced != 0) {
    ::unlink(temporary.c_str());
    Fail("write", path, error);
  }
  // When the rename fails, the temporary is removed and the rename's errno is reported.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temporary.c_str());
    Fail("write", path, error);
  }
}

}  // namespace fwimage
