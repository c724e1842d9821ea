// Reads a batch's JSON lines from a stream in large blocks, handing out each line with the
// readable padding after it that the JSON parser needs. Memory stays at one block (grown only
// for a line longer than a block) whatever the input's length.
#pragma once

#include <stddef.h>

#include <istream>
#include <string_view>
#include <vector>

namespace earlyio {

class BatchLines {
 public:
  explicit BatchLines(std::istream& in, size_t block = 1 << 20);

  // The next line without its "\n" (or "\r\n"); false at the end of the input. The text stays
  // valid until the next call, and at least `Padding()` readable bytes follow it.
  bool Next(std::string_view* line);
  static size_t Padding();
  // How far the line's bytes may be read, counting from its first byte.
  size_t Capacity(std::string_view line) const;
  size_t number() const { return number_; }  // 1-based number of the last line handed out

 private:
  bool Fill();

  std::istream& in_;
  std::vector<char> buffer_;
  size_t block_;
  size_t begin_ = 0;  // first unread byte
  size_t end_ = 0;    // end of the bytes read
  bool eof_ = false;
  size_t number_ = 0;
};

}  // namespace earlyio
