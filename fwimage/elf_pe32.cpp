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

// One ELF section header in word-size-independent fields. A 32-bit file's fields are widened into
// the 64-bit members, so all later code reads both layouts the same way.
struct ElfSection {
  // The position in the section header table. Symbols, sh_link and sh_info refer to sections by
  // it, and index 0 is the null entry.
  uint32_t index = 0;
  // The name from the section name string table, or "#N" where the table gives none.
  std::string name;
  uint32_t type = 0;
  uint64_t flags = 0;
  uint64_t addr = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
  uint32_t info = 0;
  uint64_t align = 0;

  // Only sections with SHF_ALLOC take a place in the image.
  bool Loaded() const { return (flags & elf::kShfAlloc) != 0; }
  // The link address one past the section: for addr 0x1000 and size 0x200 it is 0x1200.
  uint64_t End() const { return addr + size; }
};

// The executable's word size: i386 (ELF-32, REL, PE32) or x86-64 (ELF-64, RELA, PE32+).
struct ElfFile {
  // A span over the caller's file, not a copy. The file must outlive the ElfFile, and every
  // section's offset indexes into it.
  ByteView bytes;
  // Chooses the ELF-64 field offsets, RELA entries, 64-bit fixups and the PE32+ header.
  bool x64 = false;
  std::vector<ElfSection> sections;
};

// The PE32+ optional header where it differs from PE32's: a 64-bit image base and no base of
// data, 64-bit stack and heap sizes, so its directories start 16 bytes later.
namespace pe64 {
constexpr uint16_t kMachineX64 = 0x8664;
constexpr uint16_t kFileLargeAddressAware = 0x0020;
constexpr uint64_t kOptImageBase = 24;
constexpr uint64_t kOptDirectoryCount = 108;
constexpr uint64_t kOptDirectories = 112;
// The optional header runs to the end of the data directory table, which starts at offset 112.
constexpr uint64_t kOptionalSize = kOptDirectories + pe::kDirectoryCount * pe::kDirectorySize;
constexpr uint16_t kRelocDir64 = 10;  // add the delta to the 64-bit word
}  // namespace pe64

// A PE32 section: loaded ELF sections of one kind, or of several where they share an aligned
// block, from `start` to `end` (addresses of the link).
struct Group {
  // The PE section name, taken from KindName of the group's first ELF section.
  const char* name;
  uint32_t characteristics;
  // The first section's address rounded down to the image alignment. `end` is the last joined
  // section's end, not rounded.
  uint64_t start;
  uint64_t end;
};

// 16ull << 20 is 16 MiB, that is 2^24 bytes.
constexpr uint64_t kMaxImage = 16ull << 20;  // an FFS file's size field holds no more
// The lowest section and file alignment. Any ELF section that asks for a stricter alignment raises
// it.
constexpr uint64_t kMinAlignment = 32;

// "#N" for what has no name.
std::string Numbered(uint32_t index) {
  // Index 3 gives "#3".
  std::string text = "#";
  text += std::to_string(index);
  return text;
}

std::string Addr(uint64_t value) {
  // Written with at least 8 hex digits, so 0x1000 reads as 00001000.
  return HexText(value, 8);
}

// The name at `at` in a string table, or "" where there is none.
std::string TableString(ByteView file, const ElfSection& table, uint64_t at) {
  // An offset past the table, or a table outside the file, gives "" instead of throwing, and
  // callers then fall back to numbered names.
  if (at >= table.size || table.offset > file.size() || table.size > file.size() - table.offset) {
    return "";
  }
  // The name runs to the first NUL byte or to the table's end, whichever comes first.
  ByteView text = file.subspan(table.offset + at, table.size - at);
  auto nul = std::find(text.begin(), text.end(), uint8_t{0});
  return std::string(text.begin(), nul);
}

ElfFile ReadHeaders(ByteView file) {
  // Only the 52-byte 32-bit header is required before the identification bytes are read. The
  // larger 64-bit header is checked once the class is known.
  if (file.size() < elf::kFileHeaderSize || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' ||
      file[3] != 'F') {
    throw FormatError("not an ELF file: no \\x7FELF header");
  }
  uint8_t word = file[elf::kIdentClass];
  if ((word != elf::kClass32 && word != elf::kClass64) ||
      file[elf::kIdentData] != elf::kDataLittle) {
    throw FormatError("not a 32-bit or 64-bit little-endian ELF file (class " +
                      std::to_string(word) + ", data " + std::to_string(file[elf::kIdentData]) +
                      ")");
  }
  const bool x64 = word == elf::kClass64;
  uint16_t machine = Le16(file, elf::kMachine);
  // The machine must match the class: i386 for 32-bit files, x86-64 for 64-bit ones.
  if (!x64 && machine != elf::kMachine386) {
    throw FormatError("ELF machine " + std::to_string(machine) + " is not i386 (3)");
  }
  if (x64 && machine != elf::kMachineX8664) {
    throw FormatError("ELF machine " + std::to_string(machine) +
                      " of a 64-bit file is not x86-64 (62)");
  }
  uint16_t type = Le16(file, elf::kType);
  // An object file is refused with a hint, since only a linked executable has final addresses.
  if (type == elf::kTypeRelocatable) {
    throw FormatError("an object file, not an executable: link it first (ld --emit-relocs)");
  }
  if (type != elf::kTypeExecutable) {
    throw FormatError("ELF type " + std::to_string(type) +
                      " is not an executable (2): link with -no-pie, without -shared");
  }
  NeedBytes(file, 0, x64 ? elf::kFileHeaderSize64 : elf::kFileHeaderSize);
  uint64_t table = x64 ? Le64(file, elf::kSectionHeaders64) : Le32(file, elf::kSectionHeaders);
  uint16_t count = Le16(file, x64 ? elf::kSectionCount64 : elf::kSectionCount);
  // An offset of 0 or a count of 0 means there is no table to read.
  if (table == 0 || count == 0) {
    throw FormatError("no section headers: the relocations are read from them");
  }
  const uint64_t header_size = x64 ? elf::kSh64HeaderSize : elf::kShHeaderSize;
  uint16_t declared = Le16(file, x64 ? elf::kSectionHeaderSize64 : elf::kSectionHeaderSize);
  // Each header is read at fixed field offsets, so only the standard entry size is accepted.
  if (declared != header_size) {
    throw FormatError("section headers of " + std::to_string(declared) + " bytes, not " +
                      std::to_string(header_size));
  }
  // The whole table must lie within the file, so a short file fails here, on the table, before any
  // entry is read.
  NeedBytes(file, table, uint64_t{count} * header_size);
  ElfFile elf_file{file, x64, std::vector<ElfSection>(count)};
  std::vector<ElfSection>& sections = elf_file.sections;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = table + uint64_t{i} * header_size;
    ElfSection& s = sections[i];
    s.index = i;
    s.type = Le32(file, at + elf::kShType);
    if (x64) {
      s.flags = Le64(file, at + elf::kSh64Flags);
      s.addr = Le64(file, at + elf::kSh64Addr);
      s.offset = Le64(file, at + elf::kSh64Offset);
      s.size = Le64(file, at + elf::kSh64Size);
      s.link = Le32(file, at + elf::kSh64Link);
      s.info = Le32(file, at + elf::kSh64Info);
      s.align = Le64(file, at + elf::kSh64AddrAlign);
    } else {
      s.flags = Le32(file, at + elf::kShFlags);
      s.addr = Le32(file, at + elf::kShAddr);
      s.offset = Le32(file, at + elf::kShOffset);
      s.size = Le32(file, at + elf::kShSize);
      s.link = Le32(file, at + elf::kShLink);
      s.info = Le32(file, at + elf::kShInfo);
      s.align = Le32(file, at + elf::kShAddrAlign);
    }
    s.name = Numbered(i);  // until the names are read
  }
  uint16_t names = Le16(file, x64 ? elf::kSectionNames64 : elf::kSectionNames);
  // An e_shstrndx outside the table leaves every section with its "#N" name.
  for (uint32_t i = 0; i < count && names < count; ++i) {
    std::string name = TableString(file, sections[names],
                                   Le32(file, table + uint64_t{i} * header_size + elf::kShName));
    if (!name.empty()) {
      sections[i].name = name;
    }
  }
  for (const ElfSection& s : sections) {
    // NOBITS sections have no bytes in the file, and index 0 is the null entry, so neither is
    // checked. Every other section must lie within the file, and the copy into the image relies on
    // this.
    if (s.type != elf::kShtNobits && s.index != 0 &&
        (s.offset > file.size() || s.size > file.size() - s.offset)) {
      throw FormatError("section " + s.name + " runs past the end of the file");
    }
  }
  return elf_file;
}

// Executable takes precedence over writable, so a writable code section is still named .text.
const char* KindName(uint32_t flags) {
  if (flags & elf::kShfExecInstr) {
    return ".text";
  }
  return (flags & elf::kShfWrite) ? ".data" : ".rdata";
}

// The four combinations are read-only data, writable data, code, and writable code. For example,
// write plus execute gives code, execute, read and write.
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
    // Sections that are not allocated, or that are empty, take no place in the image.
    if (!s.Loaded() || s.size == 0) {
      continue;
    }
    if (s.flags & elf::kShfTls) {
      throw FormatError("section " + s.name + " is thread-local storage, which a PEIM cannot have");
    }
    // A section is refused only if it ends past 2^32. One that ends exactly at 4 GiB passes.
    if (s.End() > (uint64_t{1} << 32)) {
      throw FormatError("section " + s.name + " at " + Addr(s.addr) +
                        " runs past the 4 GiB address space");
    }
    // x & (x - 1) clears the lowest set bit, so it is zero only for powers of two and for 0. An
    // alignment of 48 leaves 32 and is refused. An alignment of 0 passes and does not lower the
    // result.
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
  // A stable sort keeps header order for sections at the same address.
  std::stable_sort(loaded.begin(), loaded.end(),
                   [](const ElfSection* a, const ElfSection* b) { return a->addr < b->addr; });
  // Once sorted by address, only neighbours can overlap: an earlier section overlaps when it ends
  // past the next one's start.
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
    // With alignment 0x1000, a section at 0x1800 gets start 0x1000.
    uint64_t start = s->addr / alignment * alignment;
    uint32_t characteristics = KindCharacteristics(s->flags);
    // With alignment 0x1000, .text at 0x1000–0x1800 and read-only data at 0x1800: the data's
    // start, 0x1000, is below AlignUp(0x1800) = 0x2000, so it joins .text and the group gains
    // initialized data. Writable data at 0x2000 then starts a new group.
    if (!groups.empty() && (groups.back().characteristics == characteristics ||
                            start < AlignUp(groups.back().end, alignment))) {
      groups.back().characteristics |= characteristics;
      groups.back().end = s->End();
      continue;
    }
    // A new group is named after this section's kind and starts at its aligned address.
    groups.push_back(Group{KindName(s->flags), characteristics, start, s->End()});
  }
  return groups;
}

// How a relocation's symbol is placed: at an address that moves with the image or not.
enum class SymbolPlace { kAbsolute, kImage };

// `*what` receives the symbol for a message: its name, and for an undefined weak symbol, that.
SymbolPlace PlaceOfSymbol(const ElfFile& elf_file, const ElfSection& symtab, uint32_t symbol,
                          const std::string& where, std::string* what) {
  ByteView file = elf_file.bytes;
  const std::vector<ElfSection>& sections = elf_file.sections;
  const uint64_t entry_size = elf_file.x64 ? elf::kSym64Size : elf::kSymSize;
  // Symbol 0 is the null symbol, so the place holds a plain address that does not move with the
  // image.
  if (symbol == 0) {
    *what = "address 0 (no symbol)";
    return SymbolPlace::kAbsolute;
  }
  uint64_t at = symtab.offset + uint64_t{symbol} * entry_size;
  // Checks the entry's index against the symbol table's size before any field is read. The table's
  // own bytes were checked against the file when the headers were read.
  if (uint64_t{symbol} * entry_size + entry_size > symtab.size) {
    throw FormatError(where + " names symbol " + std::to_string(symbol) + ", past the end of " +
                      symtab.name);
  }
  uint16_t section = Le16(file, at + (elf_file.x64 ? elf::kSym64Section : elf::kSymSection));
  std::string name;
  // A symbol table's sh_link names its string table. An out-of-range link leaves the symbol with a
  // numbered name.
  if (symtab.link < sections.size()) {
    name = TableString(file, sections[symtab.link], Le32(file, at + elf::kSymName));
  }
  if (name.empty()) {
    name = Numbered(symbol);
  }
  *what = name;
  // SHN_ABS symbols have fixed values that do not move with the image.
  if (section == elf::kShnAbs) {
    return SymbolPlace::kAbsolute;
  }
  if (section == elf::kShnUndef) {
    // The binding is in the top 4 bits of st_info. An undefined weak symbol resolves to 0, a fixed
    // address.
    if ((Le8(file, at + (elf_file.x64 ? elf::kSym64Info : elf::kSymInfo)) >> 4) == elf::kBindWeak) {
      *what = name + ", an undefined weak symbol (0)";
      return SymbolPlace::kAbsolute;
    }
    throw FormatError(where + " refers to undefined symbol " + name);
  }
  // Reserved indexes other than SHN_ABS, indexes past the table, and sections that are not loaded
  // give the symbol no place in the image.
  if (section >= elf::kShnLoReserve || section >= sections.size() || !sections[section].Loaded()) {
    throw FormatError(where + " refers to " + name + ", which is in no loaded section");
  }
  return SymbolPlace::kImage;
}

const char* RelocationTypeName(uint8_t type) {
  // The names are used only in messages. The table is indexed by type, with nullptr for codes it
  // leaves unnamed.
  static constexpr const char* kNames[] = {
      "R_386_NONE",   "R_386_32",        "R_386_PC32",     "R_386_GOT32",    "R_386_PLT32",
      "R_386_COPY",   "R_386_GLOB_DAT",  "R_386_JMP_SLOT", "R_386_RELATIVE", "R_386_GOTOFF",
      "R_386_GOTPC",  "R_386_32PLT",     nullptr,          nullptr,          "R_386_TLS_TPOFF",
      "R_386_TLS_IE", "R_386_TLS_GOTIE", "R_386_TLS_LE",   "R_386_TLS_GD",   "R_386_TLS_LDM",
      "R_386_16",     "R_386_PC16",      "R_386_8",        "R_386_PC8"};
  if (type < std::size(kNames) && kNames[type] != nullptr) {
    return kNames[type];
  }
  // Type 43 lies past the end of the table, so it is named separately.
  return type == 43 ? "R_386_GOT32X" : nullptr;
}

const char* RelocationTypeNameX64(uint32_t type) {
  static constexpr const char* kNames[] = {
      "R_X86_64_NONE",     "R_X86_64_64",       "R_X86_64_PC32",     "R_X86_64_GOT32",
      "R_X86_64_PLT32",    "R_X86_64_COPY",     "R_X86_64_GLOB_DAT", "R_X86_64_JUMP_SLOT",
      "R_X86_64_RELATIVE", "R_X86_64_GOTPCREL", "R_X86_64_32",       "R_X86_64_32S",
      "R_X86_64_16",       "R_X86_64_PC16",     "R_X86_64_8",        "R_X86_64_PC8",
      "R_X86_64_DTPMOD64", "R_X86_64_DTPOFF64", "R_X86_64_TPOFF64",  "R_X86_64_TLSGD",
      "R_X86_64_TLSLD",    "R_X86_64_DTPOFF32", "R_X86_64_GOTTPOFF", "R_X86_64_TPOFF32",
      "R_X86_64_PC64",     "R_X86_64_GOTOFF64", "R_X86_64_GOTPC32"};
  // The table covers types 0 through 26 with no gaps. Types 41 and 42 are named after it.
  if (type < std::size(kNames)) {
    return kNames[type];
  }
  if (type == 41) {
    return "R_X86_64_GOTPCRELX";
  }
  return type == 42 ? "R_X86_64_REX_GOTPCRELX" : nullptr;
}

// One relocation as both word sizes write it.
struct Relocation {
  uint64_t place;
  uint32_t symbol;
  uint32_t type;
};

// What a relocation type asks of the image: an absolute address of `width` bytes to move with
// it (a base relocation), a PC-relative field (nothing), nothing at all, or a refusal.
enum class Fixup { kNone, kAbsolute, kRelative, kRefused };

// Only three types per word size are accepted: none, the full-width absolute address, and the two
// PC-relative calls or references.
Fixup FixupOf(bool x64, uint32_t type) {
  if (x64) {
    switch (type) {
      case elf::kRX8664None:
        return Fixup::kNone;
      case elf::kRX8664_64:
        return Fixup::kAbsolute;
      case elf::kRX8664Pc32:
      case elf::kRX8664Plt32:
        return Fixup::kRelative;
      default:
        return Fixup::kRefused;
    }
  }
  switch (type) {
    case elf::kR386None:
      return Fixup::kNone;
    case elf::kR386_32:
      return Fixup::kAbsolute;
    case elf::kR386Pc32:
    case elf::kR386Plt32:
      return Fixup::kRelative;
    default:
      return Fixup::kRefused;
  }
}

// The addresses (of the link) of every word (32-bit on i386, 64-bit on x86-64) that holds an
// address in the image.
std::set<uint64_t> AbsoluteWords(const ElfFile& elf_file) {
  ByteView file = elf_file.bytes;
  const std::vector<ElfSection>& sections = elf_file.sections;
  const bool x64 = elf_file.x64;
  std::set<uint64_t> words;
  // Becomes true once any relocation section applies to a loaded section.
  bool kept = false;
  for (const ElfSection& rel : sections) {
    if (rel.type != elf::kShtRel && rel.type != elf::kShtRela) {
      continue;
    }
    // A relocation section applies to the section its sh_info names: a loaded one, or one of
    // the link's own information (debugging, comments), whose relocations no loader applies.
    if (rel.info == 0 || rel.info >= sections.size() ||
        (!sections[rel.info].Loaded() && sections[rel.info].type != elf::kShtProgbits)) {
      // The message shows the offending section's name when sh_info indexes a real section, and
      // only the number otherwise.
      throw FormatError(
          "section " + rel.name + " names no loaded section that it applies to (" +
          (rel.info != 0 && rel.info < sections.size()
               ? "sh_info " + std::to_string(rel.info) + ": " + sections[rel.info].name
               : "sh_info " + std::to_string(rel.info)) +
          ")");
    }
    const ElfSection& target = sections[rel.info];
    if (!target.Loaded()) {
      // These sections are non-loaded PROGBITS, checked just above.
      continue;  // relocations of debugging information
    }
    // Each word size must use its own entry format, REL for i386 and RELA for x86-64, because the
    // entries are read at that format's size.
    if (!x64 && rel.type == elf::kShtRela) {
      throw FormatError("section " + rel.name + " holds RELA relocations; i386 links write REL");
    }
    if (x64 && rel.type == elf::kShtRel) {
      throw FormatError("section " + rel.name + " holds REL relocations; x86-64 links write RELA");
    }
    // sh_link must name a SHT_SYMTAB section, since each entry's symbol index points into it.
    if (rel.link >= sections.size() || sections[rel.link].type != elf::kShtSymtab) {
      throw FormatError("section " + rel.name + " names no symbol table (was the file stripped?)");
    }
    kept = true;
    const ElfSection& symtab = sections[rel.link];
    const uint64_t entry_size = x64 ? elf::kRela64Size : elf::kRelSize;
    // Reads whole entries only: bytes left over after the last full entry are ignored.
    for (uint64_t at = 0; at + entry_size <= rel.size; at += entry_size) {
      Relocation r;
      if (x64) {
        r.place = Le64(file, rel.offset + at + elf::kRela64Offset);
        uint64_t info = Le64(file, rel.offset + at + elf::kRela64Info);
        // For x86-64, info 0x0000000500000001 gives symbol 5 and type 1, which is R_X86_64_64.
        r.symbol = static_cast<uint32_t>(info >> 32);
        r.type = static_cast<uint32_t>(info);
      } else {
        r.place = Le32(file, rel.offset + at + elf::kRelOffset);
        uint32_t info = Le32(file, rel.offset + at + elf::kRelInfo);
        // For i386, info 0x00000501 gives symbol 5 and type 1, which is R_386_32.
        r.symbol = info >> 8;
        r.type = static_cast<uint8_t>(info);
      }
      std::string where = "relocation at " + Addr(r.place) + " in " + target.name;
      Fixup fixup = FixupOf(x64, r.type);
      if (fixup == Fixup::kNone) {
        continue;
      }
      if (fixup == Fixup::kRefused) {
        const char* name =
            x64 ? RelocationTypeNameX64(r.type) : RelocationTypeName(static_cast<uint8_t>(r.type));
        throw FormatError(where + ": type " + std::to_string(r.type) +
                          (name ? std::string(" (") + name + ")" : std::string()) +
                          (x64 ? " cannot be converted; only R_X86_64_64, R_X86_64_PC32 and "
                                 "R_X86_64_PLT32 can (compile with -fpie, link with -no-pie)"
                               : " cannot be converted; only R_386_32, R_386_PC32 and "
                                 "R_386_PLT32 can (compile with -fno-pic)"));
      }
      // Only an x86-64 absolute fixup patches 8 bytes. PC-relative fields, and every i386 field,
      // are 4 bytes.
      uint64_t width = fixup == Fixup::kAbsolute && x64 ? 8 : 4;
      // The patched bytes must lie inside the target section and come from the file, so a .bss
      // place is refused.
      if (r.place < target.addr || r.place + width > target.End() ||
          target.type == elf::kShtNobits) {
        throw FormatError(where + " patches no " + std::to_string(width) +
                          " bytes of the section's data");
      }
      std::string what;
      SymbolPlace symbol = PlaceOfSymbol(elf_file, symtab, r.symbol, where, &what);
      // An absolute word that points into the image must move with it, so it becomes a base
      // relocation. One that points to a fixed address does not. A PC-relative reference into the
      // image keeps its distance when the image moves, but one to a fixed address would change, so
      // it is refused.
      if (fixup == Fixup::kAbsolute) {
        if (symbol == SymbolPlace::kImage) {
          words.insert(r.place);
        }
      } else if (symbol == SymbolPlace::kAbsolute) {
        throw FormatError(where + " is a PC-relative reference to " + what +
                          ", a fixed address, which would change with the image's place");
      }
    }
  }
  // A link without --emit-relocs keeps no relocation sections for loaded code, so the image could
  // never be moved.
  if (!kept) {
    throw FormatError(
        "no relocations kept: link with --emit-relocs so that the image can be moved");
  }
  return words;
}

// The base relocation blocks: one per 4 KiB page, entries of `type` (HIGHLOW, DIR64), padded to
// 4 bytes.
Bytes BaseRelocations(const std::set<uint32_t>& rvas, uint16_t type) {
  // Using std::map orders the blocks by page. Because the set of RVAs is ordered, the entries
  // within each page are ascending too.
  std::map<uint32_t, std::vector<uint16_t>> pages;
  for (uint32_t rva : rvas) {
    // RVA 0x2345 goes to page 0x2000, with 0x345 in its entry's low 12 bits and the type in the
    // top 4 bits.
    pages[rva & ~static_cast<uint32_t>(pe::kRelocPage - 1)].push_back(
        static_cast<uint16_t>(type << 12 | (rva & (pe::kRelocPage - 1))));
  }
  if (pages.empty()) {
    pages[0] = {};  // a directory with one empty block: a PEIM must carry one
  }
  Bytes blocks;
  for (auto& [page, entries] : pages) {
    if (entries.empty()) {
      // An empty block is filled with two padding entries rather than being left with a bare
      // header.
      entries = {pe::kRelocAbsolute, pe::kRelocAbsolute};
    } else if (entries.size() % 2 != 0) {
      // An odd count gets one padding entry, so each block's size is a multiple of 4.
      entries.push_back(pe::kRelocAbsolute);
    }
    size_t at = blocks.size();
    // A block is its header plus 2 bytes per entry, and that same total is written as the block's
    // size.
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
  // The name is copied without its NUL. Every name used here is at most 6 characters long, and the
  // image is zero-filled, so the 8-byte name field ends in zeros.
  std::copy_n(name, std::char_traits<char>::length(name), &image[at]);
  PutLe(&image[at + pe::kSecVirtualSize], size, 4);
  PutLe(&image[at + pe::kSecVirtualAddress], rva, 4);
  // The raw size is the virtual size rounded up to the image alignment.
  PutLe(&image[at + pe::kSecRawSize], AlignUp(size, alignment), 4);
  // File alignment equals section alignment and the image is laid out as it is loaded, so each
  // section's file offset is its RVA.
  PutLe(&image[at + pe::kSecRawPointer], rva, 4);
  PutLe(&image[at + pe::kSecCharacteristics], characteristics, 4);
}

}  // namespace

Bytes ElfToPe32(ByteView file) {
  ElfFile elf_file = ReadHeaders(file);
  const bool x64 = elf_file.x64;
  const std::vector<ElfSection>& sections = elf_file.sections;
  uint64_t alignment = 0;
  // Also sets `alignment`, which is used for the grouping and for every size below.
  std::vector<const ElfSection*> loaded = LoadedSections(sections, &alignment);
  std::vector<Group> groups = GroupSections(loaded, alignment);
  // The file is checked in full before a single byte of the image is written.
  std::set<uint64_t> words = AbsoluteWords(elf_file);

  uint64_t pe_header = pe::kDosHeaderSize;
  uint64_t optional = pe_header + pe::kOptionalHeader;
  uint64_t optional_size = x64 ? pe64::kOptionalSize : pe::kPe32OptionalSize;
  uint64_t section_table = optional + optional_size;
  // The +1 leaves room for the .reloc section header. The headers are rounded up to the alignment,
  // so with alignment 0x1000 they take 0x1000 bytes.
  uint64_t headers =
      AlignUp(section_table + (groups.size() + 1) * pe::kSectionHeaderSize, alignment);
  // `groups` is never empty here, because LoadedSections refuses a file with no loaded section.
  if (groups.front().start < headers) {
    throw FormatError("section " + loaded.front()->name + " at " + Addr(loaded.front()->addr) +
                      " leaves no room below it for the PE32 headers (" + HexText(headers) +
                      " bytes): link it higher");
  }
  // The base is chosen so that the headers fill RVAs 0 up to `headers` and the first group follows
  // them directly. With the first group at 0x401000 and 0x1000 bytes of headers, the base is
  // 0x400000.
  uint64_t base = groups.front().start - headers;
  // The .reloc section goes right after the last group, at the next aligned RVA.
  uint64_t reloc_rva = AlignUp(groups.back().end, alignment) - base;
  std::set<uint32_t> rvas;
  for (uint64_t word : words) {
    // Each word lies inside a loaded section, at or above the base and below 4 GiB, so its RVA
    // fits in 32 bits.
    rvas.insert(static_cast<uint32_t>(word - base));
  }
  Bytes relocs = BaseRelocations(rvas, x64 ? pe64::kRelocDir64 : pe::kRelocHighLow);
  // The image ends after the .reloc section, which is rounded up to the alignment.
  uint64_t image_size = reloc_rva + AlignUp(relocs.size(), alignment);
  if (image_size > kMaxImage) {
    throw FormatError("the loaded sections span " + HexText(reloc_rva) + " bytes, from " +
                      loaded.front()->name + " to " + loaded.back()->name +
                      "; a PEIM's file holds less than 16 MiB");
  }
  // The .reloc section can carry the image's end past 4 GiB even though every section ended below
  // it.
  if (base + image_size > (uint64_t{1} << 32)) {
    throw FormatError("the image would end past the 4 GiB address space");
  }
  uint64_t entry = x64 ? Le64(file, elf::kEntry64) : Le32(file, elf::kEntry);
  // The entry point must lie inside an executable group, between its start and its end.
  auto code = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
    return (g.characteristics & pe::kSecExecute) && entry >= g.start && entry < g.end;
  });
  if (code == groups.end()) {
    throw FormatError("entry point " + Addr(entry) + " is in no code section");
  }

  // The image starts zero-filled, so .bss, the gaps between sections and all padding stay zero.
  Bytes image(image_size, 0);
  for (const ElfSection* s : loaded) {
    if (s->type != elf::kShtNobits) {
      // Each section is copied to its link address minus the base. NOBITS sections have no file
      // bytes to copy.
      std::copy_n(file.begin() + s->offset, s->size, image.begin() + (s->addr - base));
    }
  }
  std::copy(relocs.begin(), relocs.end(), image.begin() + reloc_rva);

  // The DOS header holds only the MZ signature and the offset of the PE header.
  image[0] = 'M';
  image[1] = 'Z';
  PutLe(&image[pe::kPeOffsetField], pe_header, 4);
  PutLe(&image[pe_header], pe::kPeSignature, 4);
  PutLe(&image[pe_header + pe::kCoffMachine], x64 ? pe64::kMachineX64 : pe::kMachineI386, 2);
  // The section count is the groups plus .reloc.
  PutLe(&image[pe_header + pe::kCoffSections], groups.size() + 1, 2);
  PutLe(&image[pe_header + pe::kCoffOptionalSize], optional_size, 2);
  PutLe(&image[pe_header + pe::kCoffCharacteristics],
        pe::kFileExecutableImage | pe::kFileLineNumsStripped | pe::kFileLocalSymsStripped |
            (x64 ? pe64::kFileLargeAddressAware : pe::kFile32BitMachine) | pe::kFileDebugStripped,
        2);
  uint64_t code_size = 0;
  // Initialized data starts with the .reloc section's aligned size, since .reloc is data too.
  uint64_t data_size = AlignUp(relocs.size(), alignment);
  uint64_t base_of_code = 0;
  uint64_t base_of_data = 0;
  for (const Group& g : groups) {
    uint64_t raw = AlignUp(g.end - g.start, alignment);
    if (g.characteristics & pe::kSecCode) {
      code_size += raw;
      // A group's RVA is never 0, because the headers come first, so 0 means "not set yet" and the
      // first code group's RVA is kept.
      base_of_code = base_of_code ? base_of_code : g.start - base;
    } else {
      data_size += raw;
      base_of_data = base_of_data ? base_of_data : g.start - base;
    }
  }
  PutLe(&image[optional], x64 ? pe::kPe32PlusMagic : pe::kPe32Magic, 2);
  PutLe(&image[optional + pe::kOptSizeOfCode], code_size, 4);
  PutLe(&image[optional + pe::kOptSizeOfInitializedData], data_size, 4);
  PutLe(&image[optional + pe::kOptEntryPoint], entry - base, 4);
  PutLe(&image[optional + pe::kOptBaseOfCode], base_of_code, 4);
  if (x64) {
    PutLe(&image[optional + pe64::kOptImageBase], base, 8);
  } else {
    // With no data group, PE32's BaseOfData points at .reloc, the only data section.
    PutLe(&image[optional + pe::kOptBaseOfData], base_of_data ? base_of_data : reloc_rva, 4);
    PutLe(&image[optional + pe::kOptImageBase], base, 4);
  }
  PutLe(&image[optional + pe::kOptSectionAlignment], alignment, 4);
  PutLe(&image[optional + pe::kOptFileAlignment], alignment, 4);
  PutLe(&image[optional + pe::kOptSizeOfImage], image_size, 4);
  // SizeOfHeaders is the aligned header size, which is also the first group's RVA.
  PutLe(&image[optional + pe::kOptSizeOfHeaders], headers, 4);
  PutLe(&image[optional + pe::kOptSubsystem], pe::kSubsystemEfiBootServiceDriver, 2);
  PutLe(&image[optional + (x64 ? pe64::kOptDirectoryCount : pe::kOptDirectoryCount)],
        pe::kDirectoryCount, 4);
  // The base relocation entry sits at its index within the directory table, which PE32+ places 16
  // bytes later than PE32 does.
  uint64_t directory = optional + (x64 ? pe64::kOptDirectories : pe::kOptDirectories) +
                       pe::kRelocDirectory * pe::kDirectorySize;
  PutLe(&image[directory], reloc_rva, 4);
  PutLe(&image[directory + 4], relocs.size(), 4);
  uint64_t at = section_table;
  for (const Group& g : groups) {
    PutSectionHeader(image, at, g.name, g.start - base, g.end - g.start, alignment,
                     g.characteristics);
    at += pe::kSectionHeaderSize;
  }
  // .reloc is marked discardable: it is needed only to apply the fixups, not once the image is
  // running.
  PutSectionHeader(image, at, ".reloc", reloc_rva, relocs.size(), alignment,
                   pe::kSecInitializedData | pe::kSecRead | pe::kSecDiscardable);
  // The finished image goes through the PE32-section executable check before it is returned.
  CheckExecutableImage(section::kTypePe32, image, true);
  return image;
}

}  // namespace fwimage
