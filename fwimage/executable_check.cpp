// SPDX-License-Identifier: Apache-2.0
#include "fwimage/executable_check.h"

#include "fwimage/pi_layout.h"
#include "fwimage/section.h"
#include "fwimage/section_walk.h"

namespace fwimage {

namespace {

using namespace pe;

std::string Hex4(uint32_t value) {
  return HexText(value, 4);
}

// The machines an image of PI firmware may be built for (the PE/COFF machine field).
struct Machine {
  uint16_t code;
  const char* name;
};
constexpr Machine kMachines[] = {
    {0x014C, "i386"},         {0x8664, "x64"},          {0x01C2, "ARM"},
    {0xAA64, "AArch64"},      {0x0200, "Itanium"},      {0x0EBC, "EFI byte code"},
    {0x5032, "RISC-V 32"},    {0x5064, "RISC-V 64"},    {0x5128, "RISC-V 128"},
    {0x6232, "LoongArch 32"}, {0x6264, "LoongArch 64"},
};

// Linear search over the fixed table; the pointer it returns is into the static table, so callers
// may keep it, and it is null for any code not listed.
const Machine* FindMachine(uint16_t code) {
  for (const Machine& m : kMachines) {
    if (m.code == code) {
      return &m;
    }
  }
  return nullptr;
}

void CheckMachine(uint16_t machine) {
  if (FindMachine(machine) == nullptr) {
    throw FormatError("machine " + Hex4(machine) + " is not one that PI firmware is built for");
  }
}

// Each bound is tested before the fields behind it are read, so no Le16/Le32 here reads past the
// image; failures throw a bare reason, and CheckExecutableImage puts the section kind in front.
void CheckPe32(ByteView image, bool peim) {
  if (image.size() < kPeOffsetField + 4 || image[0] != 'M' || image[1] != 'Z') {
    throw FormatError("no MS-DOS header (MZ)");
  }
  uint64_t pe = Le32(image, kPeOffsetField);
  // pe > size is tested first so that size - pe cannot wrap; the room left must reach the optional
  // header, which also covers the signature and the COFF fields read next.
  if (pe > image.size() || image.size() - pe < kOptionalHeader || Le32(image, pe) != kPeSignature) {
    throw FormatError("no PE\\0\\0 signature at " + HexText(pe));
  }
  CheckMachine(Le16(image, pe + kCoffMachine));
  uint64_t optional = pe + kOptionalHeader;
  uint64_t optional_size = Le16(image, pe + kCoffOptionalSize);
  // The optional header must reach at least the data directories and lie wholly in the image; the
  // subtraction cannot wrap because the check above put optional within the image.
  if (optional_size < kOptDirectories || image.size() - optional < optional_size) {
    throw FormatError("optional header of " + HexText(optional_size) +
                      " bytes does not fit the image");
  }
  uint16_t magic = Le16(image, optional);
  // PE32+, the 64-bit machines' format: its 64-bit image base, stack and heap sizes put the
  // directories 16 bytes further. An i386 image is PE32.
  const bool plus = magic == kPe32PlusMagic && Le16(image, pe + kCoffMachine) != kMachineI386;
  if (magic != kPe32Magic && !plus) {
    throw FormatError("optional header magic " + Hex4(magic) + " is not PE32 (0x010b)");
  }
  const uint64_t skew = plus ? 16 : 0;
  uint64_t directories = Le32(image, optional + kOptDirectoryCount + skew);
  // The directory count is a 32-bit value from the image; in 64-bit arithmetic, count times entry
  // size cannot wrap. A count that passes also guarantees that any directory entry below it lies
  // inside the optional header.
  if (kOptDirectories + skew + directories * kDirectorySize > optional_size) {
    throw FormatError(std::to_string(directories) +
                      " data directories do not fit the optional header");
  }
  uint64_t sections = Le16(image, pe + kCoffSections);
  // The 16-bit section count times the header size is likewise kept in 64 bits.
  if (optional + optional_size + sections * kSectionHeaderSize > image.size()) {
    throw FormatError(std::to_string(sections) + " section headers do not fit the image");
  }
  // Only a PEIM must carry base relocations; other images are done here.
  if (!peim) {
    return;
  }
  // The base relocation entry holds its address, then its size. When the count does not reach this
  // entry, the size counts as 0, so a missing entry and an empty one fail alike.
  uint64_t reloc = optional + kOptDirectories + skew + kRelocDirectory * kDirectorySize;
  uint64_t reloc_size = directories > kRelocDirectory ? Le32(image, reloc + 4) : 0;
  if (reloc_size == 0) {
    throw FormatError("no base relocation directory: a PEIM runs where its volume puts it");
  }
  uint64_t reloc_at = Le32(image, reloc);
  // The directory's address is a loaded-image address, so it is compared with SizeOfImage rather
  // than with the file's length.
  if (reloc_at + reloc_size > Le32(image, optional + kOptSizeOfImage)) {
    throw FormatError("base relocation directory at " + HexText(reloc_at) +
                      " runs past the image's end");
  }
}

// The TE header has a fixed size, so one length check comes before its fields are read; the
// section count is a single byte.
void CheckTe(ByteView image, bool peim) {
  if (image.size() < kTeHeaderSize || Le16(image, 0) != kTeSignature) {
    throw FormatError("no TE header (VZ)");
  }
  CheckMachine(Le16(image, kTeMachine));
  uint64_t sections = Le8(image, kTeSections);
  if (kTeHeaderSize + sections * kSectionHeaderSize > image.size()) {
    throw FormatError(std::to_string(sections) + " section headers do not fit the image");
  }
  // Only a zero size in the TE header's relocation entry is rejected; the entry's address is not
  // compared with the image.
  if (peim && Le32(image, kTeRelocDirectory + 4) == 0) {
    throw FormatError("no base relocation directory: a PEIM runs where its volume puts it");
  }
}

// The check's handlers: every PE32 and TE section, within GUID-defined sections that need no
// processing; the first that is not sound stops it.
struct CheckVisit final : SectionVisitor {
  SectionWalker& walker;
  bool peim;
  std::vector<uint16_t>& machines;

  CheckVisit(SectionWalker& w, bool p, std::vector<uint16_t>& m)
      : walker(w), peim(p), machines(m) {}

  Damage StreamDamage() override { return Damage::Stop(); }
  Damage Begin(const SectionEntry&) override { return Damage::Stop(); }
  // The machine is read only after the check passed, so the headers reach it and the 0 fallback of
  // ExecutableMachine never lands in the list.
  void Leaf(const SectionEntry& s, ByteView body) override {
    if (s.type == section::kTypePe32 || s.type == section::kTypeTe) {
      CheckExecutableImage(s.type, body, peim);
      machines.push_back(ExecutableMachine(s.type, body));
    }
  }
  // Other encapsulations (g null) and sections that need processing stay closed, so images inside
  // them are not checked.
  bool Enters(const SectionEntry&, const GuidedSection* g) override {
    return g != nullptr && (g->attributes & section::kGuidedProcessingRequired) == 0;
  }
  bool Inside(const SectionEntry&, Opened& inner, int depth) override {
    // Recursing through the same walker with depth + 1 lets the walker's limits bound the nesting.
    walker.Walk(inner.stream, depth + 1, *this);
    return false;
  }
};

}  // namespace

// Only FormatError is caught, to prefix "PE32 section: " or "TE section: "; any type other than
// PE32 is checked as TE.
void CheckExecutableImage(uint8_t section_type, ByteView image, bool peim) {
  bool pe32 = section_type == section::kTypePe32;
  try {
    pe32 ? CheckPe32(image, peim) : CheckTe(image, peim);
  } catch (const FormatError& e) {
    throw FormatError(std::string(pe32 ? "PE32" : "TE") + " section: " + e.what());
  }
}

// The visitor appends as each image passes, so the list follows walk order; the first failed check
// throws and nothing is returned.
std::vector<uint16_t> CheckExecutableSections(ByteView file_data, bool peim, const Limits& limits) {
  std::vector<uint16_t> machines;
  SectionWalker walker{limits};
  CheckVisit visit(walker, peim, machines);
  walker.Walk(file_data, 0, visit);
  return machines;
}

// These are the same first bounds checks as CheckPe32 and CheckTe, but they answer 0 instead of
// throwing, so the function can be asked of an image that was never checked.
uint16_t ExecutableMachine(uint8_t section_type, ByteView image) {
  if (section_type == section::kTypeTe) {
    return image.size() >= kTeHeaderSize && Le16(image, 0) == kTeSignature ? Le16(image, kTeMachine)
                                                                           : 0;
  }
  if (image.size() < kPeOffsetField + 4 || image[0] != 'M' || image[1] != 'Z') {
    return 0;
  }
  uint64_t pe = Le32(image, kPeOffsetField);
  if (pe > image.size() || image.size() - pe < kOptionalHeader || Le32(image, pe) != kPeSignature) {
    return 0;
  }
  return Le16(image, pe + kCoffMachine);
}

std::string MachineName(uint16_t machine) {
  const Machine* m = FindMachine(machine);
  return m != nullptr ? Hex4(machine) + " (" + m->name + ")" : Hex4(machine);
}

}  // namespace fwimage
