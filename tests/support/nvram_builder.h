// SPDX-License-Identifier: Apache-2.0
// Volumes the PI builder does not make, built byte by byte from the published layouts: a volume
// without extended header (so without name), and an NVRAM volume holding a variable store with
// its variables (plain or authenticated headers).
#pragma once

#include <string>
#include <vector>

#include "support/pi_builder.h"

namespace test {

// Sets the 16-bit checksum of the 0x48-byte volume header at `at` so its words sum to 0.
inline void FixVolumeChecksum(Bytes& v, size_t at = 0) {
  Put(v, at + 0x32, 0, 2);
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x48; i += 2) {
    sum = static_cast<uint16_t>(sum + (v[at + i] | v[at + i + 1] << 8));
  }
  Put(v, at + 0x32, static_cast<uint16_t>(-sum), 2);
}

// test::Volume without its extended header: a header-only pad file takes the header's place.
inline Bytes UnnamedVolume(uint64_t length, const std::vector<Bytes>& files) {
  Bytes v = Volume(G("0AAAAAAA-0000-0000-0000-000000000000"), length, files);
  Put(v, 0x34, 0, 2);
  Bytes pad = File(G("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), 0xF0, {}, 0);
  std::copy(pad.begin(), pad.end(), v.begin() + 0x48);
  FixVolumeChecksum(v);
  return v;
}

struct Var {
  std::u16string name;
  const char* vendor;
  uint32_t attributes;
  Bytes data;
  uint8_t state = 0x3F;  // added
};

// One variable: StartId 0x55AA, State, Reserved, Attributes; (authenticated: MonotonicCount,
// TimeStamp, PubKeyIndex); NameSize, DataSize, VendorGuid; the UTF-16 name with its 0; the data;
// then erased bytes up to the next 4-byte boundary.
inline Bytes Variable(const Var& v, bool authenticated) {
  size_t header = authenticated ? 0x3C : 0x20;
  size_t name_size = 2 * (v.name.size() + 1);
  Bytes b(header, 0);
  Put(b, 0, 0x55AA, 2);
  b[2] = v.state;
  Put(b, 4, v.attributes, 4);
  size_t sizes = authenticated ? 0x24 : 0x08;
  if (authenticated) {
    Put(b, 0x08, 7, 8);  // monotonic count
  }
  Put(b, sizes, name_size, 4);
  Put(b, sizes + 4, v.data.size(), 4);
  G(v.vendor).Store(&b[sizes + 8]);
  for (char16_t c : v.name) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), v.data.begin(), v.data.end());
  while (b.size() % 4 != 0) {
    b.push_back(0xFF);
  }
  return b;
}

// An NVRAM volume of `length` bytes (file system FFF12B8D-..., erase polarity 1, no extended
// header, one block map entry), its store at 0x48: signature, `store_size`, format 0x5A, state
// 0xFE, then `body` from 0x64.
inline Bytes NvramVolume(const Bytes& body, bool authenticated = true, uint32_t store_size = 0x1000,
                         uint64_t length = 0x2000) {
  Bytes v(length, 0xFF);
  std::fill(v.begin(), v.begin() + 0x48, 0);
  G("FFF12B8D-7696-4C8B-A985-2747075B4F50").Store(&v[0x10]);
  Put(v, 0x20, length, 8);
  Put(v, 0x28, 0x4856465F, 4);
  Put(v, 0x2C, 0x0004FEFF, 4);
  Put(v, 0x30, 0x48, 2);
  v[0x37] = 2;
  Put(v, 0x38, 1, 4);
  Put(v, 0x3C, length, 4);
  FixVolumeChecksum(v);
  G(authenticated ? "AAF32C78-947B-439A-A180-2E144EC37792" : "DDCF3616-3275-4164-98B6-FE85707FFE7D")
      .Store(&v[0x48]);
  Put(v, 0x58, store_size, 4);
  v[0x5C] = 0x5A;
  v[0x5D] = 0xFE;
  Put(v, 0x5E, 0, 6);
  std::copy(body.begin(), body.end(), v.begin() + 0x64);
  return v;
}

}  // namespace test
