// SPDX-License-Identifier: Apache-2.0
// ELF executables turned into PE32 images, on arbitrary bytes. Whatever the bytes, the
// conversion either succeeds or refuses with a FormatError: any other exception, a crash or a
// read out of bounds is a finding. An image it writes must be as long as its SizeOfImage says,
// and every base relocation must name a 32-bit word inside it.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>

#include "fwimage/elf_pe32.h"
#include "fwimage/format_error.h"
#include "fwimage/pi_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void CheckImage(const fwimage::Bytes& image) {
  using namespace fwimage::pe;
  uint64_t optional = fwimage::Le32(image, kPeOffsetField) + kOptionalHeader;
  if (fwimage::Le32(image, optional + kOptSizeOfImage) != image.size()) {
    Fail("SizeOfImage differs from the image's length");
  }
  uint64_t directory = optional + kOptDirectories + kRelocDirectory * kDirectorySize;
  uint64_t at = fwimage::Le32(image, directory);
  uint64_t end = at + fwimage::Le32(image, directory + 4);
  while (at < end) {
    uint64_t page = fwimage::Le32(image, at);
    uint64_t block = fwimage::Le32(image, at + 4);
    if (block < kRelocBlockHeader || block % 4 != 0 || block > end - at) {
      Fail("a base relocation block of a wrong size");
    }
    for (uint64_t entry = at + kRelocBlockHeader; entry < at + block; entry += 2) {
      uint16_t value = fwimage::Le16(image, entry);
      if (value >> 12 == kRelocHighLow && page + (value & 0xFFF) + 4 > image.size()) {
        Fail("a base relocation names a word outside the image");
      }
    }
    at += block;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    CheckImage(fwimage::ElfToPe32(fwimage::ByteView(data, size)));
  } catch (const fwimage::FormatError&) {
  }
  return 0;
}
