// SPDX-License-Identifier: Apache-2.0
// The one walk over a stream of sections that the reader, the editor and the executable check
// share: each section goes to the visitor's handler for its content (the last column of
// section_types.def), encapsulating sections opened (a compression section's data, a
// GUID-defined section's data in place or decoded from LZMA), within the limits' depth and
// decoding budget.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>

#include "fwimage/bytes.h"
#include "fwimage/damage.h"
#include "fwimage/limits.h"
#include "fwimage/section.h"

namespace fwimage {

// An encapsulating section opened: the stream of sections within it.
struct Opened {
  ByteView stream;
  bool decoded = false;  // decoded from LZMA: `stream` views `data`
  uint64_t offset = 0;   // in place: where `stream` starts in the section
  Bytes data;
  std::optional<GuidedSection> guided;  // a GUID-defined section's header
};

class SectionVisitor {
 public:
  // Where the stream's own faults go (a section that cannot be read, nesting too deep).
  virtual Damage StreamDamage() = 0;
  // Each section as the walk reaches it; where its faults go.
  virtual Damage Begin(const SectionEntry& s) = 0;
  // A section that holds no others.
  virtual void Leaf(const SectionEntry& /*s*/, ByteView /*body*/) {}
  // An FV-image section's volume (its body). True stops the walk.
  virtual bool Volume(const SectionEntry& /*s*/, ByteView /*body*/, int /*depth*/) { return false; }
  // Whether to open an encapsulating section (`guided`: a GUID-defined section's header).
  virtual bool Enters(const SectionEntry& /*s*/, const GuidedSection* /*guided*/) { return true; }
  // An opened section's stream; the visitor walks it (at depth + 1) as it needs. True stops the
  // walk.
  virtual bool Inside(const SectionEntry& s, Opened& inner, int depth) = 0;
  // A section whose codec cannot open it, and why.
  virtual void Unread(const SectionEntry& /*s*/, const std::string& /*why*/) {}

 protected:
  ~SectionVisitor() = default;
};

// The walk's state: its limits and what it has decoded so far.
struct SectionWalker {
  Limits limits;
  uint64_t decoded = 0;  // bytes decoded from LZMA, in all

  // Walks `stream`, nested `depth` deep, handing each section to its type's handler; true when
  // the visitor stopped it.
  bool Walk(ByteView stream, int depth, SectionVisitor& visitor);
};

}  // namespace fwimage
