// SPDX-License-Identifier: Apache-2.0
// Firmware-image structures built by the tests themselves, byte by byte from the published PI
// layout (volume 3), so that the library is checked against the format and not against its
// own writer. Volumes have erase polarity 1 unless asked otherwise.
#pragma once

#include <algorithm>
#include <stdint.h>

#include <lzma.h>

#include <string>
#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"

namespace test {

using fwimage::Bytes;
using fwimage::Guid;

inline Guid G(const char* text) {
  return fwimage::KnownGuid(text);
}

inline void Put(Bytes& b, size_t at, uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    b[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Writes over `pe` (at least 0x200 bytes) the headers of a PE32 image for i386: MZ, e_lfanew
// 0x80, "PE\0\0", machine 0x014C, no sections, a 0xE0-byte optional header with the PE32 magic,
// its SectionAlignment, SizeOfImage 0x2000 and 16 data directories, the base relocation
// directory (number 5) at 0x1000, 0x0C bytes.
inline void StampPe32Headers(Bytes& pe, uint32_t section_alignment) {
  pe[0] = 'M';
  pe[1] = 'Z';
  Put(pe, 0x3C, 0x80, 4);
  Put(pe, 0x80, 0x00004550, 4);
  Put(pe, 0x84, 0x014C, 2);
  Put(pe, 0x86, 0, 2);
  Put(pe, 0x94, 0xE0, 2);
  Put(pe, 0x98, 0x10B, 2);
  Put(pe, 0x98 + 32, section_alignment, 4);
  Put(pe, 0x98 + 56, 0x2000, 4);
  Put(pe, 0x98 + 92, 16, 4);
  Put(pe, 0x98 + 96 + 5 * 8, 0x1000, 4);
  Put(pe, 0x98 + 96 + 5 * 8 + 4, 0x0C, 4);
}

inline uint32_t Le24(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16;
}

inline uint8_t Sum(const Bytes& b, size_t from, size_t to) {
  uint8_t s = 0;
  for (size_t i = from; i < to; ++i) {
    s = static_cast<uint8_t>(s + b[i]);
  }
  return s;
}

// A section: u24 size (header included), u8 type, body.
inline Bytes Section(uint8_t type, const Bytes& body) {
  Bytes s(4 + body.size());
  Put(s, 0, s.size(), 3);
  s[3] = type;
  std::copy(body.begin(), body.end(), s.begin() + 4);
  return s;
}

// Sections one after another, each 4-aligned.
inline Bytes Stream(const std::vector<Bytes>& sections) {
  Bytes out;
  for (const Bytes& s : sections) {
    out.resize((out.size() + 3) / 4 * 4, 0);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

inline Bytes Ui(const std::string& text) {
  Bytes body;
  for (char c : text) {
    body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
  }
  body.push_back(0);
  body.push_back(0);
  return Section(0x15, body);
}

// LZMA "alone": liblzma's own encoder, which writes the size as unknown and an end marker.
inline Bytes LzmaAlone(const Bytes& data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 1);
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_alone_encoder(&s, &options) != LZMA_OK) {
    return {};
  }
  Bytes out(data.size() + data.size() / 2 + 1024);
  s.next_in = data.data();
  s.avail_in = data.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret done = lzma_code(&s, LZMA_FINISH);
  out.resize(done == LZMA_STREAM_END ? out.size() - s.avail_out : 0);
  lzma_end(&s);
  return out;
}

// A GUID-defined LZMA section around a stream of sections: GUID, DataOffset 0x18, attributes
// "processing required".
inline Bytes LzmaSection(const Bytes& stream) {
  Bytes body(20, 0);
  G("EE4E5898-3914-4259-9D6E-DC7BD79403CF").Store(body.data());
  Put(body, 16, 0x18, 2);
  Put(body, 18, 0x01, 2);
  Bytes packed = LzmaAlone(stream);
  body.insert(body.end(), packed.begin(), packed.end());
  return Section(0x02, body);
}

// An FFS file: name, header checksum, data checksum (a real sum when attributes has 0x40, else
// 0xAA), type, attributes, u24 size, state (valid: 0x07, stored inverted with polarity 1).
inline Bytes File(const Guid& name, uint8_t type, const Bytes& data, uint8_t attributes = 0x40,
                  bool polarity = true) {
  Bytes f(24, 0);
  name.Store(f.data());
  f[0x12] = type;
  f[0x13] = attributes;
  Put(f, 0x14, 24 + data.size(), 3);
  f[0x10] = static_cast<uint8_t>(-Sum(f, 0, 24));
  f[0x11] = (attributes & 0x40) ? static_cast<uint8_t>(-Sum(data, 0, data.size())) : 0xAA;
  f[0x17] = polarity ? 0xF8 : 0x07;
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// A pad file whose data is `body` erased bytes.
inline Bytes Pad(size_t body) {
  return File(G("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), 0xF0, Bytes(body, 0xFF), 0);
}

// A PEIM (type 0x06, with a PEI dependency section) or another module (with a DXE one): its
// dependency is TRUE, and a user-interface section names it.
inline Bytes Module(const char* name, uint8_t type, const char* ui) {
  uint8_t depex = type == 0x06 ? 0x1B : 0x13;
  return File(G(name), type, Stream({Section(depex, {0x06, 0x08}), Ui(ui)}));
}

constexpr const char* kFfs2 = "8C8CE578-8A3D-4F1C-9935-896185C32DD3";

// A volume: header (length, "_FVH", attributes with erase polarity, header length 0x48,
// checksum, extended header at 0x48, revision 2, block map {1 block of `length`} {0, 0}),
// extended header (name, size 0x14), then the files 8-aligned from 0x60, then erased bytes.
inline Bytes Volume(const Guid& name, uint64_t length, const std::vector<Bytes>& files,
                    bool polarity = true) {
  uint8_t erased = polarity ? 0xFF : 0x00;
  Bytes v(length, erased);
  std::fill(v.begin(), v.begin() + 0x60, 0);
  G(kFfs2).Store(&v[0x10]);
  Put(v, 0x20, length, 8);
  Put(v, 0x28, 0x4856465F, 4);
  Put(v, 0x2C, polarity ? 0x0004FEFF : 0x0004F6FF, 4);
  Put(v, 0x30, 0x48, 2);
  Put(v, 0x34, 0x48, 2);
  v[0x37] = 2;
  Put(v, 0x38, 1, 4);
  Put(v, 0x3C, length, 4);
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x48; i += 2) {
    sum = static_cast<uint16_t>(sum + (v[i] | v[i + 1] << 8));
  }
  Put(v, 0x32, static_cast<uint16_t>(-sum), 2);
  name.Store(&v[0x48]);
  Put(v, 0x58, 0x14, 4);
  size_t at = 0x60;
  for (const Bytes& file : files) {
    std::copy(file.begin(), file.end(), v.begin() + at);
    at = (at + file.size() + 7) / 8 * 8;
  }
  return v;
}

// The bytes of the volume at `at` of `image`, by its length field.
inline Bytes VolumeAt(const Bytes& image, size_t at) {
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) {
    length |= static_cast<uint64_t>(image[at + 0x20 + i]) << (8 * i);
  }
  return Bytes(image.begin() + at, image.begin() + at + length);
}

}  // namespace test
