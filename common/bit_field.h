// SPDX-License-Identifier: Apache-2.0
// A register's named fields by bit range, which both encode and decode. A field may hold the
// upper bits of a value whose low bits are implied 0 (the register offset in bits 7:2 of the
// configuration address word is a multiple of 4): ValueLow says which bit of the value the
// field's low bit is. Plain constant data; the accessors are constexpr and inline to the shift
// and mask they stand for.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace regfield {

struct BitField {
  const char* Name;
  uint8_t High;  // bits High:Low of the register
  uint8_t Low;
  uint8_t ValueLow = 0;

  // The field's bits in the register.
  constexpr uint32_t Mask() const {
    return static_cast<uint32_t>((uint64_t{2} << High) - (uint64_t{1} << Low));
  }
  // The value the field holds in `word`.
  constexpr uint32_t Get(uint32_t word) const { return ((word & Mask()) >> Low) << ValueLow; }
  // `value` placed in the field; bits it cannot hold are dropped (Fits() tells).
  constexpr uint32_t Put(uint32_t value) const { return ((value >> ValueLow) << Low) & Mask(); }
  constexpr bool Fits(uint32_t value) const { return Get(Put(value)) == value; }
  // The largest value the field holds.
  constexpr uint32_t Max() const { return Get(Mask()); }
  constexpr uint32_t Bits() const { return High - Low + 1u; }
};

// A field from a mask at bit 0 and its shift, as the module's headers write them.
constexpr BitField FieldOfMask(const char* name, uint32_t mask, uint32_t shift,
                               uint32_t value_low = 0) {
  uint32_t bits = 0;
  while (bits < 32 && ((mask >> bits) & 1) != 0) {
    ++bits;
  }
  return {name, static_cast<uint8_t>(shift + bits - 1), static_cast<uint8_t>(shift),
          static_cast<uint8_t>(value_low)};
}

// A field from its mask in the register (one run of ones).
constexpr BitField FieldInPlace(const char* name, uint32_t mask, uint32_t value_low = 0) {
  uint32_t shift = 0;
  while (shift < 31 && ((mask >> shift) & 1) == 0) {
    ++shift;
  }
  return FieldOfMask(name, mask >> shift, shift, value_low);
}

// A register: its fields from low bits to high, and the bits no field names.
struct Layout {
  const char* Name;
  uint8_t Width;  // bits
  const BitField* Fields;
  size_t Count;

  constexpr const BitField* begin() const { return Fields; }
  constexpr const BitField* end() const { return Fields + Count; }
  constexpr uint32_t FieldMask() const {
    uint32_t mask = 0;
    for (const BitField& field : *this) {
      mask |= field.Mask();
    }
    return mask;
  }
  // Bits of a `Width`-bit word that belong to no field.
  constexpr uint32_t Unnamed() const {
    uint32_t all = Width >= 32 ? 0xFFFFFFFFu : (1u << Width) - 1;
    return all & ~FieldMask();
  }
  // The field named `name`, or nullptr.
  constexpr const BitField* Find(const char* name) const {
    for (const BitField& field : *this) {
      const char* a = field.Name;
      const char* b = name;
      while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
      }
      if (*a == *b) {
        return &field;
      }
    }
    return nullptr;
  }
};

template <size_t N>
constexpr Layout MakeLayout(const char* name, uint8_t width, const BitField (&fields)[N]) {
  return {name, width, fields, N};
}

// True when no two fields share a bit and every field lies within the width.
constexpr bool FieldsAreDisjoint(const Layout& layout) {
  uint32_t seen = 0;
  for (const BitField& field : layout) {
    if (field.High >= layout.Width || field.Low > field.High || (seen & field.Mask()) != 0) {
      return false;
    }
    seen |= field.Mask();
  }
  return true;
}

}  // namespace regfield
