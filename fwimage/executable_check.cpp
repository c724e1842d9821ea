#include "fwimage/executable_check.h"

#include "fwimage/pi_layout.h"
#include "fwimage/section.h"

namespace fwimage {

namespace {

using namespace pe;

std::string Hex4(uint32_t value) {
  return HexText(value, 4);
}

void CheckMachine(uint16_t machine) {
  if (machine != kMachineI386) {
    throw FormatError("machine " + Hex4(machine) + " is not i386 (0x014c)");
  }
}

void CheckPe32(ByteView image, bool peim) {
  if (image.size() < kPeOffsetField + 4 || image[0] != 'M' || image[1] != 'Z') {
    throw FormatError("no MS-DOS header (MZ)");
  }
  uint64_t pe = Le32(image, kPeOffsetField);
  if (pe > image.size() || image.size() - pe < kOptionalHeader || Le32(image, pe) != kPeSignature) {
    throw FormatError("no PE\\0\\0 signature at " + HexText(pe));
  }
  CheckMachine(Le16(image, pe + kCoffMachine));
  uint64_t optional = pe + kOptionalHeader;
  uint64_t optional_size = Le16(image, pe + kCoffOptionalSize);
  if (optional_size < kOptDirectories || image.size() - optional < optional_size) {
    throw FormatError("optional header of " + HexText(optional_size) +
                      " bytes does not fit the image");
  }
  uint16_t magic = Le16(image, optional);
  if (magic != kPe32Magic) {
    throw FormatError("optional header magic " + Hex4(magic) + " is not PE32 (0x010b)");
  }
  uint64_t directories = Le32(image, optional + kOptDirectoryCount);
  if (kOptDirectories + directories * kDirectorySize > optional_size) {
    throw FormatError(std::to_string(directories) +
                      " data directories do not fit the optional header");
  }
  uint64_t sections = Le16(image, pe + kCoffSections);
  if (optional + optional_size + sections * kSectionHeaderSize > image.size()) {
    throw FormatError(std::to_string(sections) + " section headers do not fit the image");
  }
  if (!peim) {
    return;
  }
  uint64_t reloc = optional + kOptDirectories + kRelocDirectory * kDirectorySize;
  uint64_t reloc_size = directories > kRelocDirectory ? Le32(image, reloc + 4) : 0;
  if (reloc_size == 0) {
    throw FormatError("no base relocation directory: a PEIM runs where its volume puts it");
  }
  uint64_t reloc_at = Le32(image, reloc);
  if (reloc_at + reloc_size > Le32(image, optional + kOptSizeOfImage)) {
    throw FormatError("base relocation directory at " + HexText(reloc_at) +
                      " runs past the image's end");
  }
}

void CheckTe(ByteView image, bool peim) {
  if (image.size() < kTeHeaderSize || Le16(image, 0) != kTeSignature) {
    throw FormatError("no TE header (VZ)");
  }
  CheckMachine(Le16(image, kTeMachine));
  uint64_t sections = Le8(image, kTeSections);
  if (kTeHeaderSize + sections * kSectionHeaderSize > image.size()) {
    throw FormatError(std::to_string(sections) + " section headers do not fit the image");
  }
  if (peim && Le32(image, kTeRelocDirectory + 4) == 0) {
    throw FormatError("no base relocation directory: a PEIM runs where its volume puts it");
  }
}

void Walk(ByteView stream, bool peim, int depth) {
  for (const SectionEntry& s : ReadSections(stream)) {
    if (s.type == section::kTypePe32 || s.type == section::kTypeTe) {
      CheckExecutableImage(s.type, s.Body(stream), peim);
    } else if (s.type == section::kTypeGuidDefined && depth < 8) {
      GuidedSection g = ReadGuidedSection(stream, s);
      if ((g.attributes & section::kGuidedProcessingRequired) == 0) {
        Walk(s.Whole(stream).subspan(g.data_offset), peim, depth + 1);
      }
    }
  }
}

}  // namespace

void CheckExecutableImage(uint8_t section_type, ByteView image, bool peim) {
  bool pe32 = section_type == section::kTypePe32;
  try {
    pe32 ? CheckPe32(image, peim) : CheckTe(image, peim);
  } catch (const FormatError& e) {
    throw FormatError(std::string(pe32 ? "PE32" : "TE") + " section: " + e.what());
  }
}

void CheckExecutableSections(ByteView file_data, bool peim) {
  Walk(file_data, peim, 0);
}

}  // namespace fwimage
