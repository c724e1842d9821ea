// SPDX-License-Identifier: Apache-2.0
// LZMA in the 13-byte-header "alone" format that LZMA GUID-defined sections carry: one
// properties byte (lc, lp, pb), a u32 dictionary size and the u64 uncompressed size. The codec
// is liblzma's.
#pragma once

#include <stdint.h>

#include "fwimage/bytes.h"

namespace fwimage {

constexpr uint64_t kLzmaHeaderSize = 13;

// Decodes `stream`. Throws when the data is not LZMA, is cut short, or would decode to more
// than `max_output` bytes (checked before decoding when the header gives the size).
Bytes LzmaDecompress(ByteView stream, uint64_t max_output);

// Encodes `data` with the properties and dictionary size of the header `like` (the stream being
// replaced), writing the real uncompressed size in the header and no end marker: the firmware's
// decoder takes the size from the header.
Bytes LzmaCompress(ByteView data, ByteView like);

}  // namespace fwimage
