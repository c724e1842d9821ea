// SPDX-License-Identifier: Apache-2.0
#include "fwimage/elf_pe32.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fwimage/elf_layout.h"
#include "fwimage/executable_check.h"
#include "fwimage/pi_layout.h"

namespace fwimage {

namespace {

struct ElfSection {
  uint32_t index = 0;
  std::string name;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t addr = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
  uint32_t align = 0;

  bool Loaded() const { return (flags & elf::kShfAlloc) != 0; }
  uint64_t End() const { return uint64_t{addr} + size; }
};

// A PE32 section: loaded ELF sections of one kind, or of several where they share an aligned
// block, from `start` to `end` (addresses of the link).
struct Group {
  const char* name;
  uint32_t characteristics;
  uint64_t start;
  uint64_t end;
};

constexpr uint64_t kMaxImage = 16ull << 20;  // an FFS file's size field holds no more
constexpr uint64_t kMinAlignment = 32;

// "#N" for what has no name.
std::string Numbered(uint32_t index) {
  std::string text = "#";
  text += std::to_string(index);
  return text;
}

std::string Addr(uint64_t value) {
  return HexText(value, 8);
}

// The name at `at` in a string table, or "" where there is none.
std::string TableString(ByteView file, const ElfSection& table, uint32_t at) {
  if (at >= table.size || table.offset > file.size() || table.size > file.size() - table.offset) {
    return "";
  }
  ByteView text = file.subspan(table.offset + at, table.size - at);
  auto nul = std::find(text.begin(), text.end(), uint8_t{0});
  return std::string(text.begin(), nul);
}

std::vector<ElfSection> ReadHeaders(ByteView file) {
  if (file.size() < elf::kFileHeaderSize || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' ||
      file[3] != 'F') {
    throw FormatError("not an ELF file: no \\x7FELF header");
  }
  if (file[elf::kIdentClass] != elf::kClass32 || file[elf::kIdentData] != elf::kDataLittle) {
    throw FormatError("not a 32-bit little-endian ELF file (class " +
                      std::to_string(file[elf::kIdentClass]) + ", data " +
                      std::to_string(file[elf::kIdentData]) + ")");
  }
  uint16_t machine = Le16(file, elf::kMachine);
  if (machine != elf::kMachine386) {
    throw FormatError("ELF machine " + std::to_string(machine) + " is not i386 (3)");
  }
  uint16_t type = Le16(file, elf::kType);
  if (type == elf::kTypeRelocatable) {
    throw FormatError("an object file, not an executable: link it first (ld --emit-relocs)");
  }
  if (type != elf::kTypeExecutable) {
    throw FormatError("ELF type " + std::to_string(type) +
                      " is not an executable (2): link with -no-pie, without -shared");
  }
  uint32_t table = Le32(file, elf::kSectionHeaders);
  uint16_t count = Le16(file, elf::kSectionCount);
  if (table == 0 || count == 0) {
    throw FormatError("no section headers: the relocations are read from them");
  }
  if (Le16(file, elf::kSectionHeaderSize) != elf::kShHeaderSize) {
    throw FormatError("section headers of " + std::to_string(Le16(file, elf::kSectionHeaderSize)) +
                      " bytes, not 40");
  }
  NeedBytes(file, table, uint64_t{count} * elf::kShHeaderSize);
  std::vector<ElfSection> sections(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = table + uint64_t{i} * elf::kShHeaderSize;
    ElfSection& s = sections[i];
    s.index = i;
    s.type = Le32(file, at + elf::kShType);
    s.flags = Le32(file, at + elf::kShFlags);
    s.addr = Le32(file, at + elf::kShAddr);
    s.offset = Le32(file, at + elf::kShOffset);
    s.size = Le32(file, at + elf::kShSize);
    s.link = Le32(file, at + elf::kShLink);
    s.info = Le32(file, at + elf::kShInfo);
    s.align = Le32(file, at + elf::kShAddrAlign);
    s.name = Numbered(i);  // until the names are read
  }
  uint16_t names = Le16(file, elf::kSectionNames);
  for (uint32_t i = 0; i < count && names < count; ++i) {
    std::string name = TableString(
        file, sections[names], Le32(file, table + uint64_t{i} * elf::kShHeaderSize + elf::kShName));
    if (!name.empty()) {
      sections[i].name = name;
    }
  }
  for (const ElfSection& s : sections) {
    if (s.type != elf::kShtNobits && s.index != 0 &&
        (s.offset > file.size() || s.size > file.size() - s.offset)) {
      throw FormatError("section " + s.name + " runs past the end of the file");
    }
  }
  return sections;
}

const char* KindName(uint32_t flags) {
  if (flags & elf::kShfExecInstr) {
    return ".text";
  }
  return (flags & elf::kShfWrite) ? ".data" : ".rdata";
}

uint32_t KindCharacteristics(uint32_t flags) {
  if (flags & elf::kShfExecInstr) {
    uint32_t code = pe::kSecCode | pe::kSecExecute | pe::kSecRead;
    return (flags & elf::kShfWrite) ? code | pe::kSecWrite : code;
  }
  uint32_t data = pe::kSecInitializedData | pe::kSecRead;
  return (flags & elf::kShfWrite) ? data | pe::kSecWrite : data;
}

// The loaded sections with content or room, by address; refuses those that cannot be placed.
std::vector<const ElfSection*> LoadedSections(const std::vector<ElfSection>& sections,
                                              uint64_t* alignment) {
  std::vector<const ElfSection*> loaded;
  *alignment = kMinAlignment;
  for (const ElfSection& s : sections) {
    if (!s.Loaded() || s.size == 0) {
      continue;
    }
    if (s.flags & elf::kShfTls) {
      throw FormatError("section " + s.name + " is thread-local storage, which a PEIM cannot have");
    }
    if (s.End() > (uint64_t{1} << 32)) {
      throw FormatError("section " + s.name + " at " + Addr(s.addr) +
                        " runs past the 4 GiB address space");
    }
    if ((s.align & (s.align - 1)) != 0) {
      throw FormatError("section " + s.name + " alignment " + std::to_string(s.align) +
                        " is not a power of two");
    }
    *alignment = std::max<uint64_t>(*alignment, s.align);
    loaded.push_back(&s);
  }
  if (loaded.empty()) {
    throw FormatError("no loaded section");
  }
  std::stable_sort(loaded.begin(), loaded.end(),
                   [](const ElfSection* a, const ElfSection* b) { return a->addr < b->addr; });
  for (size_t i = 1; i < loaded.size(); ++i) {
    if (loaded[i - 1]->End() > loaded[i]->addr) {
      throw FormatError("sections " + loaded[i - 1]->name + " and " + loaded[i]->name +
                        " overlap at " + Addr(loaded[i]->addr));
    }
  }
  return loaded;
}

// Joins neighbours of one kind; a section whose aligned start falls inside the previous PE32
// section joins it too, which then takes both kinds' permissions.
std::vector<Group> GroupSections(const std::vector<const ElfSection*>& loaded, uint64_t alignment) {
  std::vector<Group> groups;
  for (const ElfSection* s : loaded) {
    uint64_t start = s->addr / alignment * alignment;
    uint32_t characteristics = KindCharacteristics(s->flags);
    if (!groups.empty() && (groups.back().characteristics == characteristics ||
                            start < AlignUp(groups.back().end, alignment))) {
      groups.back().characteristics |= characteristics;
      groups.back().end = s->End();
      continue;
    }
    groups.push_back(Group{KindName(s->flags), characteristics, start, s->End()});
  }
  return groups;
}

// How a relocation's symbol is placed: at an address that moves with the image or not.
enum class SymbolPlace { kAbsolute, kImage };

SymbolPlace PlaceOfSymbol(ByteView file, const std::vector<ElfSection>& sections,
                          const ElfSection& symtab, uint32_t symbol, const std::string& where) {
  if (symbol == 0) {
    return SymbolPlace::kAbsolute;
  }
  uint64_t at = uint64_t{symtab.offset} + uint64_t{symbol} * elf::kSymSize;
  if (uint64_t{symbol} * elf::kSymSize + elf::kSymSize > symtab.size) {
    throw FormatError(where + " names symbol " + std::to_string(symbol) + ", past the end of " +
                      symtab.name);
  }
  uint16_t section = Le16(file, at + elf::kSymSection);
  std::string name;
  if (symtab.link < sections.size()) {
    name = TableString(file, sections[symtab.link], Le32(file, at + elf::kSymName));
  }
  if (name.empty()) {
    name = Numbered(symbol);
  }
  if (section == elf::kShnAbs) {
    return SymbolPlace::kAbsolute;
  }
  if (section == elf::kShnUndef) {
    if ((Le8(file, at + elf::kSymInfo) >> 4) == elf::kBindWeak) {
      return SymbolPlace::kAbsolute;  // an undefined weak symbol stays 0
    }
    throw FormatError(where + " refers to undefined symbol " + name);
  }
  if (section >= elf::kShnLoReserve || section >= sections.size() || !sections[section].Loaded()) {
    throw FormatError(where + " refers to " + name + ", which is in no loaded section");
  }
  return SymbolPlace::kImage;
}

const char* RelocationTypeName(uint8_t type) {
  static constexpr const char* kNames[] = {
      "R_386_NONE",   "R_386_32",        "R_386_PC32",     "R_386_GOT32",    "R_386_PLT32",
      "R_386_COPY",   "R_386_GLOB_DAT",  "R_386_JMP_SLOT", "R_386_RELATIVE", "R_386_GOTOFF",
      "R_386_GOTPC",  "R_386_32PLT",     nullptr,          nullptr,          "R_386_TLS_TPOFF",
      "R_386_TLS_IE", "R_386_TLS_GOTIE", "R_386_TLS_LE",   "R_386_TLS_GD",   "R_386_TLS_LDM",
      "R_386_16",     "R_386_PC16",      "R_386_8",        "R_386_PC8"};
  if (type < std::size(kNames) && kNames[type] != nullptr) {
    return kNames[type];
  }
  return type == 43 ? "R_386_GOT32X" : nullptr;
}

// The addresses (of the link) of every 32-bit word that holds an address in the image.
std::set<uint32_t> AbsoluteWords(ByteView file, const std::vector<ElfSection>& sections) {
  std::set<uint32_t> words;
  bool kept = false;
  for (const ElfSection& rel : sections) {
    if ((rel.type != elf::kShtRel && rel.type != elf::kShtRela) || rel.info >= sections.size() ||
        !sections[rel.info].Loaded()) {
      continue;  // relocations of debugging information, or none at all
    }
    const ElfSection& target = sections[rel.info];
    if (rel.type == elf::kShtRela) {
      throw FormatError("section " + rel.name + " holds RELA relocations; i386 links write REL");
    }
    if (rel.link >= sections.size() || sections[rel.link].type != elf::kShtSymtab) {
      throw FormatError("section " + rel.name + " names no symbol table (was the file stripped?)");
    }
    kept = true;
    const ElfSection& symtab = sections[rel.link];
    for (uint64_t at = 0; at + elf::kRelSize <= rel.size; at += elf::kRelSize) {
      uint32_t place = Le32(file, rel.offset + at + elf::kRelOffset);
      uint32_t info = Le32(file, rel.offset + at + elf::kRelInfo);
      auto type = static_cast<uint8_t>(info);
      std::string where = "relocation at " + Addr(place) + " in " + target.name;
      if (type == elf::kR386None) {
        continue;
      }
      if (type != elf::kR386_32 && type != elf::kR386Pc32 && type != elf::kR386Plt32) {
        const char* name = RelocationTypeName(type);
        throw FormatError(where + ": type " + std::to_string(type) +
                          (name ? std::string(" (") + name + ")" : std::string()) +
                          " cannot be converted; only R_386_32, R_386_PC32 and R_386_PLT32 can "
                          "(compile with -fno-pic)");
      }
      if (place < target.addr || uint64_t{place} + 4 > target.End() ||
          target.type == elf::kShtNobits) {
        throw FormatError(where + " patches no 4 bytes of the section's data");
      }
      SymbolPlace symbol = PlaceOfSymbol(file, sections, symtab, info >> 8, where);
      if (type == elf::kR386_32) {
        if (symbol == SymbolPlace::kImage) {
          words.insert(place);
        }
      } else if (symbol == SymbolPlace::kAbsolute) {
        throw FormatError(where +
                          " is a PC-relative reference to a fixed address, which would change "
                          "with the image's place");
      }
    }
  }
  if (!kept) {
    throw FormatError(
        "no relocations kept: link with --emit-relocs so that the image can be moved");
  }
  return words;
}

// The base relocation blocks: one per 4 KiB page, HIGHLOW entries, padded to 4 bytes.
Bytes BaseRelocations(const std::set<uint32_t>& rvas) {
  std::map<uint32_t, std::vector<uint16_t>> pages;
  for (uint32_t rva : rvas) {
    pages[rva & ~static_cast<uint32_t>(pe::kRelocPage - 1)].push_back(
        static_cast<uint16_t>(pe::kRelocHighLow << 12 | (rva & (pe::kRelocPage - 1))));
  }
  if (pages.empty()) {
    pages[0] = {};  // a directory with one empty block: a PEIM must carry one
  }
  Bytes blocks;
  for (auto& [page, entries] : pages) {
    if (entries.empty()) {
      entries = {pe::kRelocAbsolute, pe::kRelocAbsolute};
    } else if (entries.size() % 2 != 0) {
      entries.push_back(pe::kRelocAbsolute);
    }
    size_t at = blocks.size();
    blocks.resize(at + pe::kRelocBlockHeader + 2 * entries.size());
    PutLe(&blocks[at], page, 4);
    PutLe(&blocks[at + 4], pe::kRelocBlockHeader + 2 * entries.size(), 4);
    for (size_t i = 0; i < entries.size(); ++i) {
      PutLe(&blocks[at + pe::kRelocBlockHeader + 2 * i], entries[i], 2);
    }
  }
  return blocks;
}

void PutSectionHeader(Bytes& image, uint64_t at, const char* name, uint64_t rva, uint64_t size,
                      uint64_t alignment, uint32_t characteristics) {
  std::copy_n(name, std::char_traits<char>::length(name), &image[at]);
  PutLe(&image[at + pe::kSecVirtualSize], size, 4);
  PutLe(&image[at + pe::kSecVirtualAddress], rva, 4);
  PutLe(&image[at + pe::kSecRawSize], AlignUp(size, alignment), 4);
  PutLe(&image[at + pe::kSecRawPointer], rva, 4);
  PutLe(&image[at + pe::kSecCharacteristics], characteristics, 4);
}

}  // namespace

Bytes ElfToPe32(ByteView file) {
  std::vector<ElfSection> sections = ReadHeaders(file);
  uint64_t alignment = 0;
  std::vector<const ElfSection*> loaded = LoadedSections(sections, &alignment);
  std::vector<Group> groups = GroupSections(loaded, alignment);
  std::set<uint32_t> words = AbsoluteWords(file, sections);

  uint64_t pe_header = pe::kDosHeaderSize;
  uint64_t optional = pe_header + pe::kOptionalHeader;
  uint64_t section_table = optional + pe::kPe32OptionalSize;
  uint64_t headers =
      AlignUp(section_table + (groups.size() + 1) * pe::kSectionHeaderSize, alignment);
  if (groups.front().start < headers) {
    throw FormatError("section " + loaded.front()->name + " at " + Addr(loaded.front()->addr) +
                      " leaves no room below it for the PE32 headers (" + HexText(headers) +
                      " bytes): link it higher");
  }
  uint64_t base = groups.front().start - headers;
  uint64_t reloc_rva = AlignUp(groups.back().end, alignment) - base;
  std::set<uint32_t> rvas;
  for (uint32_t word : words) {
    rvas.insert(static_cast<uint32_t>(word - base));
  }
  Bytes relocs = BaseRelocations(rvas);
  uint64_t image_size = reloc_rva + AlignUp(relocs.size(), alignment);
  if (image_size > kMaxImage) {
    throw FormatError("the loaded sections span " + HexText(reloc_rva) + " bytes, from " +
                      loaded.front()->name + " to " + loaded.back()->name +
                      "; a PEIM's file holds less than 16 MiB");
  }
  if (base + image_size > (uint64_t{1} << 32)) {
    throw FormatError("the image would end past the 4 GiB address space");
  }
  uint32_t entry = Le32(file, elf::kEntry);
  auto code = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
    return (g.characteristics & pe::kSecExecute) && entry >= g.start && entry < g.end;
  });
  if (code == groups.end()) {
    throw FormatError("entry point " + Addr(entry) + " is in no code section");
  }

  Bytes image(image_size, 0);
  for (const ElfSection* s : loaded) {
    if (s->type != elf::kShtNobits) {
      std::copy_n(file.begin() + s->offset, s->size, image.begin() + (s->addr - base));
    }
  }
  std::copy(relocs.begin(), relocs.end(), image.begin() + reloc_rva);

  image[0] = 'M';
  image[1] = 'Z';
  PutLe(&image[pe::kPeOffsetField], pe_header, 4);
  PutLe(&image[pe_header], pe::kPeSignature, 4);
  PutLe(&image[pe_header + pe::kCoffMachine], pe::kMachineI386, 2);
  PutLe(&image[pe_header + pe::kCoffSections], groups.size() + 1, 2);
  PutLe(&image[pe_header + pe::kCoffOptionalSize], pe::kPe32OptionalSize, 2);
  PutLe(&image[pe_header + pe::kCoffCharacteristics],
        pe::kFileExecutableImage | pe::kFileLineNumsStripped | pe::kFileLocalSymsStripped |
            pe::kFile32BitMachine | pe::kFileDebugStripped,
        2);
  uint64_t code_size = 0;
  uint64_t data_size = AlignUp(relocs.size(), alignment);
  uint64_t base_of_code = 0;
  uint64_t base_of_data = 0;
  for (const Group& g : groups) {
    uint64_t raw = AlignUp(g.end - g.start, alignment);
    if (g.characteristics & pe::kSecCode) {
      code_size += raw;
      base_of_code = base_of_code ? base_of_code : g.start - base;
    } else {
      data_size += raw;
      base_of_data = base_of_data ? base_of_data : g.start - base;
    }
  }
  PutLe(&image[optional], pe::kPe32Magic, 2);
  PutLe(&image[optional + pe::kOptSizeOfCode], code_size, 4);
  PutLe(&image[optional + pe::kOptSizeOfInitializedData], data_size, 4);
  PutLe(&image[optional + pe::kOptEntryPoint], entry - base, 4);
  PutLe(&image[optional + pe::kOptBaseOfCode], base_of_code, 4);
  PutLe(&image[optional + pe::kOptBaseOfData], base_of_data ? base_of_data : reloc_rva, 4);
  PutLe(&image[optional + pe::kOptImageBase], base, 4);
  PutLe(&image[optional + pe::kOptSectionAlignment], alignment, 4);
  PutLe(&image[optional + pe::kOptFileAlignment], alignment, 4);
  PutLe(&image[optional + pe::kOptSizeOfImage], image_size, 4);
  PutLe(&image[optional + pe::kOptSizeOfHeaders], headers, 4);
  PutLe(&image[optional + pe::kOptSubsystem], pe::kSubsystemEfiBootServiceDriver, 2);
  PutLe(&image[optional + pe::kOptDirectoryCount], pe::kDirectoryCount, 4);
  uint64_t directory = optional + pe::kOptDirectories + pe::kRelocDirectory * pe::kDirectorySize;
  PutLe(&image[directory], reloc_rva, 4);
  PutLe(&image[directory + 4], relocs.size(), 4);
  uint64_t at = section_table;
  for (const Group& g : groups) {
    PutSectionHeader(image, at, g.name, g.start - base, g.end - g.start, alignment,
                     g.characteristics);
    at += pe::kSectionHeaderSize;
  }
  PutSectionHeader(image, at, ".reloc", reloc_rva, relocs.size(), alignment,
                   pe::kSecInitializedData | pe::kSecRead | pe::kSecDiscardable);
  CheckExecutableImage(section::kTypePe32, image, true);
  return image;
}

}  // namespace fwimage
