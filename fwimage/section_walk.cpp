// SPDX-License-Identifier: Apache-2.0
#include "fwimage/section_walk.h"

#include "fwimage/known_guids.h"
#include "fwimage/lzma_codec.h"
#include "fwimage/pi_layout.h"

namespace fwimage {

namespace {

// Compression section (EFI_COMPRESSION_SECTION): u32 uncompressed length, u8 compression type.
constexpr uint64_t kCompressionTail = 5;
constexpr uint8_t kNotCompressed = 0;
constexpr uint8_t kStandardCompression = 1;

// Bundles one section's context for its handler: `damage` comes from `visitor.Begin(s)`, so this
// section's faults go there. Each handler returns true only to stop the whole walk.
struct Step {
  SectionWalker& walker;
  ByteView stream;
  const SectionEntry& s;
  int depth;
  Damage damage;
  SectionVisitor& visitor;

  // An empty optional gives false without calling the visitor; otherwise `Inside` decides whether
  // the walk stops.
  bool Into(std::optional<Opened> inner) { return inner && visitor.Inside(s, *inner, depth); }
};

// The handlers, one for each kind the section types list names.
bool Leaf(Step& step) {
  // A leaf never stops the walk.
  step.visitor.Leaf(step.s, step.s.Body(step.stream));
  return false;
}

bool Volume(Step& step) {
  return step.visitor.Volume(step.s, step.s.Body(step.stream), step.depth);
}

bool Compression(Step& step) {
  // The visitor is asked before the body is read, with no guided header; declining skips the
  // section without marking a fault.
  if (!step.visitor.Enters(step.s, nullptr)) {
    return false;
  }
  ByteView body = step.s.Body(step.stream);
  if (body.size() < kCompressionTail) {
    step.damage.Mark("compression section header truncated");
    return false;
  }
  // Example: a 0x25-byte body whose length field is 0x20 gives a 0x20-byte inner stream; the
  // mismatch is only marked, and the stream is still opened.
  uint64_t length = Le32(body, 0);
  uint8_t type = body[4];
  if (type == kStandardCompression) {
    step.visitor.Unread(step.s, "its codec, standard (EFI) compression, is not supported");
    return false;
  }
  if (type != kNotCompressed) {
    step.damage.Mark("compression type " + std::to_string(type) + " is not known");
    return false;
  }
  Opened inner;
  inner.stream = body.subspan(kCompressionTail);
  // Counted from the section's start: its header plus the five-byte tail.
  inner.offset = step.s.header_size + kCompressionTail;
  if (length != inner.stream.size()) {
    step.damage.Mark("holds " + HexText(inner.stream.size()) + " bytes, not the " +
                     HexText(length) + " its header gives");
  }
  return step.Into(std::move(inner));
}

bool GuidDefined(Step& step) {
  GuidedSection g;
  try {
    // A header that cannot be read becomes this section's damage; the walk goes on to the next
    // section.
    g = ReadGuidedSection(step.stream, step.s);
  } catch (const FormatError& e) {
    step.damage.Mark(e.what());
    return false;
  }
  if (!step.visitor.Enters(step.s, &g)) {
    return false;
  }
  Opened inner;
  inner.guided = g;
  inner.offset = g.data_offset;
  // `data_offset` counts from the start of the whole section, header included.
  ByteView data = step.s.Whole(step.stream).subspan(g.data_offset);
  if (g.guid == KnownGuid(kLzmaGuid)) {
    SectionWalker& walker = step.walker;
    try {
      // The decoder gets only what is left of the walker's decoding budget; `decoded` grows with
      // each LZMA section this walker opens.
      inner.data = LzmaDecompress(data, walker.limits.max_decoded - walker.decoded);
    } catch (const FormatError& e) {
      step.damage.Mark(e.what());
      return false;
    }
    walker.decoded += inner.data.size();
    inner.decoded = true;
    // Decoded bytes have no place in the section, so the offset restarts at 0.
    inner.offset = 0;
    inner.stream = inner.data;
  } else if ((g.attributes & section::kGuidedProcessingRequired) == 0) {
    inner.stream = data;
  } else {
    std::string codec = CodecName(g.guid);
    step.visitor.Unread(step.s, "its codec " + g.guid.Text() +
                                    (codec.empty() ? "" : " (" + codec + ")") +
                                    " is not supported");
    return false;
  }
  return step.Into(std::move(inner));
}

bool Handle(Step& step) {
  switch (step.s.type) {
// Each entry of section_types.def becomes a case calling its named handler; unlisted types fall to
// `Leaf`.
#define FWIMAGE_SECTION_TYPE(id, code, name, handler) \
  case section::kType##id:                            \
    return handler(step);
#include "fwimage/section_types.def"
#undef FWIMAGE_SECTION_TYPE
    default:
      return Leaf(step);
  }
}

}  // namespace

bool SectionWalker::Walk(ByteView stream, int depth, SectionVisitor& visitor) {
  Damage damage = visitor.StreamDamage();
  // A depth equal to `max_depth` is still walked; only deeper nesting is refused.
  if (depth > limits.max_depth) {
    damage.Mark("sections nest deeper than " + std::to_string(limits.max_depth) + " levels");
    return false;
  }
  for (const SectionEntry& s : ReadSections(stream, damage)) {
    Step step{*this, stream, s, depth, visitor.Begin(s), visitor};
    // The first handler that returns true ends the walk, and the remaining sections are not
    // visited.
    if (Handle(step)) {
      return true;
    }
  }
  return false;
}

}  // namespace fwimage
