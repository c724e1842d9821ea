// SPDX-License-Identifier: Apache-2.0
#include "fwimage/lzma_codec.h"

#include <lzma.h>

#include <memory>

namespace fwimage {

namespace {

constexpr uint64_t kUnknownSize = UINT64_MAX;
// liblzma gets this limit so that a header asking for a huge dictionary fails with
// LZMA_MEMLIMIT_ERROR instead of allocating it.
constexpr uint64_t kDecoderMemoryLimit = 256ull << 20;
constexpr size_t kChunk = 1 << 20;
constexpr int kPresetLevel = 6;

struct StreamEnd {
  void operator()(lzma_stream* s) const { lzma_end(s); }
};

std::string CodecMessage(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR:
      return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
      return "its dictionary needs too much memory";
    case LZMA_FORMAT_ERROR:
      return "not LZMA data";
    case LZMA_OPTIONS_ERROR:
      return "unsupported LZMA properties";
    case LZMA_DATA_ERROR:
      return "corrupt LZMA data";
    case LZMA_BUF_ERROR:
      return "LZMA data cut short";
    default:
      return "LZMA error " + std::to_string(static_cast<int>(ret));
  }
}

}  // namespace

namespace {

// Decodes `stream` into `out`, at most `max_output` bytes (one more shows that there is more):
// LZMA_STREAM_END, or the code that stopped it (LZMA_BUF_ERROR: the input ran out first).
lzma_ret Decode(ByteView stream, uint64_t max_output, Bytes& out) {
  lzma_stream raw = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_alone_decoder(&raw, kDecoderMemoryLimit);
  if (ret != LZMA_OK) {
    throw FormatError("LZMA decoder: " + CodecMessage(ret));
  }
  std::unique_ptr<lzma_stream, StreamEnd> guard(&raw);
  raw.next_in = stream.data();
  raw.avail_in = stream.size();
  while (true) {
    size_t before = out.size();
    uint64_t room = max_output - before;
    // When less than a chunk of room remains, the buffer grows to exactly one byte past
    // max_output, so output beyond the limit shows as out.size() > max_output. For example, with
    // max_output 10 and 4 bytes already out, room is 6 and chunk is 7.
    size_t chunk = room < kChunk ? static_cast<size_t>(room) + 1 : kChunk;
    out.resize(before + chunk);
    raw.next_out = out.data() + before;
    raw.avail_out = chunk;
    ret = lzma_code(&raw, LZMA_FINISH);
    // Trims the buffer to the bytes actually written, so the next round and the caller see only
    // decoded output.
    out.resize(before + (chunk - raw.avail_out));
    // LZMA_OK also returns here once the output has passed the limit, so callers must test the
    // size themselves.
    if (ret != LZMA_OK || out.size() > max_output) {
      return ret;
    }
    // No input is left and output room is unused, so the stream ended before its end. Returning
    // the cut-short code stops the loop.
    if (raw.avail_in == 0 && raw.avail_out != 0) {
      return LZMA_BUF_ERROR;
    }
  }
}

// How many bytes a stream whose header gives too small a size decodes to, read without the
// size; 0 when it does not decode to more than `size`.
uint64_t DecodesToMore(ByteView stream, uint64_t size, uint64_t max_output) {
  Bytes unsized(stream.begin(), stream.end());
  // Writes all-ones into the copy's u64 size field at offset 5, so the decoder runs to the end
  // marker or the end of input instead of stopping at the stated size.
  PutLe(&unsized[5], kUnknownSize, 8);
  Bytes out;
  lzma_ret ret = Decode(unsized, max_output, out);
  // A cut-short input still counts here, because the bytes decoded before it are real output.
  bool read = ret == LZMA_STREAM_END || ret == LZMA_BUF_ERROR || out.size() > max_output;
  return read && out.size() > size ? out.size() : 0;
}

}  // namespace

Bytes LzmaDecompress(ByteView stream, uint64_t max_output) {
  if (stream.size() < kLzmaHeaderSize) {
    throw FormatError("LZMA data truncated: " + std::to_string(stream.size()) + " bytes");
  }
  uint64_t size = Le64(stream, 5);
  // The all-ones value means the header gives no size, so only a stated size can be rejected
  // before any decoding.
  if (size != kUnknownSize && size > max_output) {
    throw FormatError("LZMA data would decode to " + HexText(size) + " bytes, more than the " +
                      HexText(max_output) + " allowed");
  }
  Bytes out;
  if (size != kUnknownSize) {
    // Room for the last chunk past the end too, so that the buffer is never copied to a larger one.
    out.reserve(size + kChunk);
  }
  lzma_ret ret = Decode(stream, max_output, out);
  // LZMA_OK reaches this point only when the output passed max_output, and the check below turns
  // that into an error.
  if (ret != LZMA_STREAM_END && ret != LZMA_OK) {
    // Data that decodes past the size its header gives is intact: the size is wrong.
    uint64_t more = ret == LZMA_DATA_ERROR && size != kUnknownSize
                        ? DecodesToMore(stream, size, max_output)
                        : 0;
    if (more != 0) {
      throw FormatError("LZMA header gives size " + HexText(size) + " but the data decodes to " +
                        (more > max_output ? "more than " + HexText(max_output) : HexText(more)) +
                        " bytes");
    }
    throw FormatError("LZMA section: " + CodecMessage(ret));
  }
  if (out.size() > max_output) {
    throw FormatError("LZMA data decodes to more than the " + HexText(max_output) +
                      " bytes allowed");
  }
  return out;
}

Bytes LzmaCompress(ByteView data, ByteView like) {
  if (like.size() < kLzmaHeaderSize) {
    throw FormatError("LZMA data truncated");
  }
  uint8_t props = like[0];
  // The byte packs (pb*5 + lp)*9 + lc, so its 225 valid values are 0 to 224. For example, 0x5D
  // (93) gives lc 3, lp 0 and pb 2.
  if (props >= 9 * 5 * 5) {
    throw FormatError("LZMA properties byte " + HexText(props) + " is not valid");
  }
  lzma_options_lzma options;
  // The preset fills the remaining encoder options. lc, lp, pb and the dictionary size from `like`
  // then override its values.
  if (lzma_lzma_preset(&options, kPresetLevel)) {
    throw FormatError("LZMA encoder: no preset");
  }
  options.lc = props % 9;
  options.lp = (props / 9) % 5;
  options.pb = props / 45;
  options.dict_size = Le32(like, 1);
  // A dictionary size below liblzma's minimum is raised to that minimum, and the header written
  // below carries the raised value.
  if (options.dict_size < LZMA_DICT_SIZE_MIN) {
    options.dict_size = LZMA_DICT_SIZE_MIN;
  }
  options.ext_flags = 0;  // no end marker
  // LZMA1EXT takes the uncompressed size as two 32-bit halves. With ext_flags 0 it writes no end
  // marker, so decoders rely on the header's size.
  options.ext_size_low = static_cast<uint32_t>(data.size());
  options.ext_size_high = static_cast<uint32_t>(static_cast<uint64_t>(data.size()) >> 32);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream raw = LZMA_STREAM_INIT;
  lzma_ret ret = lzma_raw_encoder(&raw, filters);
  if (ret != LZMA_OK) {
    throw FormatError("LZMA encoder: " + CodecMessage(ret));
  }
  std::unique_ptr<lzma_stream, StreamEnd> guard(&raw);
  // The raw encoder writes no header, so the 13-byte header (properties, dictionary size, real
  // size) is built here before the encoded data.
  Bytes out(kLzmaHeaderSize, 0);
  out[0] = props;
  PutLe(&out[1], options.dict_size, 4);
  PutLe(&out[5], data.size(), 8);
  raw.next_in = data.data();
  raw.avail_in = data.size();
  while (true) {
    size_t before = out.size();
    out.resize(before + kChunk);
    raw.next_out = out.data() + before;
    raw.avail_out = kChunk;
    ret = lzma_code(&raw, LZMA_FINISH);
    out.resize(before + (kChunk - raw.avail_out));
    // Under LZMA_FINISH, lzma_code returns LZMA_STREAM_END only after all input is encoded and
    // flushed. Until then each round appends at most one chunk.
    if (ret == LZMA_STREAM_END) {
      break;
    }
    if (ret != LZMA_OK) {
      throw FormatError("LZMA encoder: " + CodecMessage(ret));
    }
  }
  return out;
}

}  // namespace fwimage
