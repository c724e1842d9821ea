// SPDX-License-Identifier: Apache-2.0
// ELF executables turned into PE32 images, checked against the published PE/COFF layout and
// against the linker itself: the image moved to another base by its own base relocations holds
// the same bytes as the program linked at that base (objcopy's memory image of that link).
// The executables are built by the build with GCC and GNU ld (elf_fixtures/build.sh).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fwimage/elf_pe32.h"
#include "fwimage/executable_check.h"

namespace {

using fwimage::Bytes;
using fwimage::ByteView;

const std::string kFixtures = EARLYIO_ELF_FIXTURES;

Bytes Fixture(const std::string& name) {
  std::ifstream in(kFixtures + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << kFixtures << "/" << name << " is missing";
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t Get(ByteView data, size_t at, int size) {
  EXPECT_LE(at + size, data.size()) << "a field past the end at " << at;
  uint32_t value = 0;
  for (int i = 0; i < size && at + i < data.size(); ++i) {
    value |= uint32_t{data[at + i]} << (8 * i);
  }
  return value;
}

// An ELF32 section header's fields (the System V ABI's Elf32_Shdr).
struct ElfSection {
  uint32_t type, flags, addr, offset, size, header_at;
};

std::vector<ElfSection> ElfSections(ByteView elf) {
  std::vector<ElfSection> sections;
  uint32_t table = Get(elf, 32, 4);
  for (uint32_t i = 0; i < Get(elf, 48, 2); ++i) {
    size_t at = table + i * 40;
    sections.push_back({Get(elf, at + 4, 4), Get(elf, at + 8, 4), Get(elf, at + 12, 4),
                        Get(elf, at + 16, 4), Get(elf, at + 20, 4), static_cast<uint32_t>(at)});
  }
  return sections;
}

// Loaded (SHF_ALLOC) sections with a size.
std::vector<ElfSection> Loaded(ByteView elf) {
  std::vector<ElfSection> loaded;
  for (const ElfSection& s : ElfSections(elf)) {
    if ((s.flags & 2) && s.size > 0) {
      loaded.push_back(s);
    }
  }
  return loaded;
}

uint32_t LowestAddress(ByteView elf) {
  uint32_t lowest = UINT32_MAX;
  for (const ElfSection& s : Loaded(elf)) {
    lowest = std::min(lowest, s.addr);
  }
  return lowest;
}

// The PE32 headers as the published PE/COFF format lays them out.
struct PeSection {
  std::string name;
  uint32_t virtual_size, rva, raw_size, raw_at, characteristics;
};
struct Pe {
  uint32_t machine, sections, optional_size, characteristics, magic, code_size, data_size, entry,
      base_of_code, base_of_data, image_base, section_alignment, file_alignment, image_size,
      headers_size, subsystem, directories, reloc_rva, reloc_size;
  std::vector<PeSection> table;
};

Pe ReadPe(ByteView image) {
  EXPECT_EQ(Get(image, 0, 2), 0x5A4Du);  // "MZ"
  uint32_t pe = Get(image, 0x3c, 4);
  EXPECT_EQ(Get(image, pe, 4), 0x00004550u);  // "PE\0\0"
  uint32_t opt = pe + 24;
  Pe h{};
  h.machine = Get(image, pe + 4, 2);
  h.sections = Get(image, pe + 6, 2);
  h.optional_size = Get(image, pe + 20, 2);
  h.characteristics = Get(image, pe + 22, 2);
  h.magic = Get(image, opt, 2);
  h.code_size = Get(image, opt + 4, 4);
  h.data_size = Get(image, opt + 8, 4);
  h.entry = Get(image, opt + 16, 4);
  h.base_of_code = Get(image, opt + 20, 4);
  // PE32+ has no base of data, a 64-bit image base, and its directories 16 bytes further.
  const uint32_t plus = h.magic == 0x20B ? 16 : 0;
  h.base_of_data = plus ? 0 : Get(image, opt + 24, 4);
  h.image_base = plus ? Get(image, opt + 24, 4) : Get(image, opt + 28, 4);
  if (plus) {
    EXPECT_EQ(Get(image, opt + 28, 4), 0u) << "an image base above 4 GiB";
  }
  h.section_alignment = Get(image, opt + 32, 4);
  h.file_alignment = Get(image, opt + 36, 4);
  h.image_size = Get(image, opt + 56, 4);
  h.headers_size = Get(image, opt + 60, 4);
  h.subsystem = Get(image, opt + 68, 2);
  h.directories = Get(image, opt + 92 + plus, 4);
  h.reloc_rva = Get(image, opt + 96 + plus + 5 * 8, 4);
  h.reloc_size = Get(image, opt + 96 + plus + 5 * 8 + 4, 4);
  for (uint32_t i = 0; i < h.sections; ++i) {
    size_t at = opt + h.optional_size + i * 40;
    std::string name(image.begin() + at, image.begin() + at + 8);
    name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
    h.table.push_back({name, Get(image, at + 8, 4), Get(image, at + 12, 4), Get(image, at + 16, 4),
                       Get(image, at + 20, 4), Get(image, at + 36, 4)});
  }
  return h;
}

// Moves the image by `delta` as a PE loader does: HIGHLOW (3) entries add it to their 32-bit
// word, DIR64 (10) entries to their 64-bit word; ABSOLUTE (0) entries pad. Every entry is of
// `type`. Returns the number of words moved.
int Relocate(Bytes& image, const Pe& h, uint32_t delta, uint32_t type = 3) {
  int moved = 0;
  for (uint32_t at = h.reloc_rva; at < h.reloc_rva + h.reloc_size;) {
    uint32_t page = Get(image, at, 4);
    uint32_t size = Get(image, at + 4, 4);
    EXPECT_TRUE(size >= 8 && size % 4 == 0) << "block at " << at << " of " << size << " bytes";
    if (size < 8) {
      return moved;
    }
    EXPECT_EQ(page % 0x1000, 0u);
    for (uint32_t e = at + 8; e < at + size; e += 2) {
      uint32_t entry = Get(image, e, 2);
      if (entry >> 12 == 0) {
        continue;
      }
      EXPECT_EQ(entry >> 12, type) << "entry " << std::hex << entry;
      uint32_t word = page + (entry & 0xfff);
      const int bytes = type == 10 ? 8 : 4;
      uint64_t value =
          Get(image, word, 4) + (bytes == 8 ? uint64_t{Get(image, word + 4, 4)} << 32 : 0);
      value += delta;
      for (int i = 0; i < bytes; ++i) {
        image[word + i] = static_cast<uint8_t>(value >> (8 * i));
      }
      ++moved;
    }
    at += size;
  }
  return moved;
}

// A field of the file changed: `size` bytes at `at` set to `value`, and the refusal (or its start)
// that follows.
struct Edit {
  size_t at;
  uint32_t value;
  int size;
  const char* message;
};

Bytes Edited(Bytes elf, const Edit& edit) {
  for (int i = 0; i < edit.size; ++i) {
    elf[edit.at + i] = static_cast<uint8_t>(edit.value >> (8 * i));
  }
  return elf;
}

// The conversion's refusal, or "converted".
std::string Refusal(ByteView elf) {
  try {
    fwimage::ElfToPe32(elf);
  } catch (const fwimage::FormatError& e) {
    return e.what();
  }
  return "converted";
}

// As long a start of the refusal as `expected` is.
std::string RefusalStart(ByteView elf, const std::string& expected) {
  return Refusal(elf).substr(0, expected.size());
}

class ElfToPe32 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kFixtures.empty()) {
      GTEST_SKIP() << "no ELF executables to convert: the build found no GCC or GNU ld";
    }
  }
};

TEST_F(ElfToPe32, HeadersAndSectionsFollowThePublishedLayout) {
  for (const char* name : {"low.elf", "packed_low.elf"}) {
    SCOPED_TRACE(name);
    Bytes elf = Fixture(name);
    Bytes image = fwimage::ElfToPe32(elf);
    Pe h = ReadPe(image);
    EXPECT_EQ(h.machine, 0x014Cu);
    // An executable image for a 32-bit machine, its relocations not stripped, not a DLL.
    EXPECT_EQ(h.characteristics & 0x2103, 0x0102u);
    EXPECT_EQ(h.optional_size, 224u);
    EXPECT_EQ(h.magic, 0x010Bu);
    EXPECT_EQ(h.subsystem, 11u);  // EFI boot service driver
    EXPECT_EQ(h.directories, 16u);
    EXPECT_EQ(h.section_alignment, 32u);
    EXPECT_EQ(h.file_alignment, 32u);
    EXPECT_EQ(h.image_size, image.size());  // runs in place: the file is the memory image
    EXPECT_EQ(h.entry, Get(elf, 24, 4) - h.image_base);
    ASSERT_FALSE(h.table.empty());
    EXPECT_EQ(h.table.back().name, ".reloc");
    // Initialized data, read, discardable: never code or executable.
    EXPECT_EQ(h.table.back().characteristics, 0x42000040u);
    EXPECT_EQ(h.table.back().rva, h.reloc_rva);
    EXPECT_GT(h.reloc_size, 8u);
    uint32_t end = h.headers_size;
    bool entry_in_code = false;
    for (const PeSection& s : h.table) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(s.raw_at, s.rva);
      EXPECT_EQ(s.rva % 32, 0u);
      EXPECT_EQ(s.raw_size % 32, 0u);
      EXPECT_GE(s.raw_size, s.virtual_size);
      EXPECT_GE(s.rva, end) << "overlaps what comes before it";
      // Code or initialized data, with memory permissions and (.reloc) discardable: no other
      // flag, such as uninitialized data, whose bytes a loader would not take from the file.
      EXPECT_EQ(s.characteristics & ~0xE2000060u, 0u) << std::hex << s.characteristics;
      EXPECT_NE(s.characteristics & 0x60, 0u);
      end = s.rva + s.raw_size;
      entry_in_code |= h.entry >= s.rva && h.entry < s.rva + s.virtual_size &&
                       (s.characteristics & 0x20000020) == 0x20000020;  // code, execute
    }
    EXPECT_EQ(end, h.image_size);
    // The optional header's sums and bases of code and initialized data.
    uint32_t code = 0, data = 0, first_code = 0, first_data = 0;
    for (const PeSection& s : h.table) {
      bool is_code = s.characteristics & 0x20;
      (is_code ? code : data) += s.raw_size;
      uint32_t& first = is_code ? first_code : first_data;
      first = first ? first : s.rva;
    }
    EXPECT_EQ(h.code_size, code);
    EXPECT_EQ(h.data_size, data);
    EXPECT_EQ(h.base_of_code, first_code);
    EXPECT_EQ(h.base_of_data, first_data);
    EXPECT_TRUE(entry_in_code);
    // Every loaded ELF section lies at its address less the image base, in a PE32 section
    // that lets it be read, run or written as the ELF section may be.
    for (const ElfSection& s : Loaded(elf)) {
      SCOPED_TRACE(::testing::Message() << "ELF section at 0x" << std::hex << s.addr);
      uint32_t rva = s.addr - h.image_base;
      auto in = std::find_if(h.table.begin(), h.table.end(), [&](const PeSection& p) {
        return rva >= p.rva && rva + s.size <= p.rva + p.virtual_size;
      });
      ASSERT_NE(in, h.table.end());
      EXPECT_TRUE(in->characteristics & 0x40000000);                           // read
      EXPECT_EQ((in->characteristics & 0x20000000) != 0, (s.flags & 4) != 0);  // execute
      if (s.flags & 1) {
        EXPECT_TRUE(in->characteristics & 0x80000000);  // write
      }
      Bytes expected = s.type == 8 ? Bytes(s.size, 0)  // NOBITS
                                   : Bytes(elf.begin() + s.offset, elf.begin() + s.offset + s.size);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin() + rva));
    }
    // The image passes the checks every PEIM's PE32 passes before it goes into a volume.
    fwimage::CheckExecutableImage(0x10, image, true);
  }
}

TEST_F(ElfToPe32, MovedByItsRelocationsItEqualsTheLinkAtTheNewBase) {
  struct Case {
    const char* low;
    const char* high;
    const char* high_memory;
  };
  for (const Case& c : {Case{"low.elf", "high.elf", "high.bin"},
                        Case{"packed_low.elf", "packed_high.elf", "packed_high.bin"}}) {
    SCOPED_TRACE(c.low);
    Bytes low = Fixture(c.low);
    Bytes high = Fixture(c.high);
    Bytes memory = Fixture(c.high_memory);
    uint32_t delta = LowestAddress(high) - LowestAddress(low);
    Bytes image = fwimage::ElfToPe32(low);
    Pe h = ReadPe(image);
    // readelf lists 15 R_386_32 relocations: all but the two of the fixed address and the two
    // of the missing weak symbol move.
    EXPECT_EQ(Relocate(image, h, delta), 11);
    uint32_t rva = LowestAddress(high) - (h.image_base + delta);
    ASSERT_LE(rva + memory.size(), image.size());
    EXPECT_TRUE(std::equal(memory.begin(), memory.end(), image.begin() + rva))
        << "the moved image differs from the program linked at 0x" << std::hex
        << LowestAddress(high);
    // Converted at its own base, the second link lays out the same image there.
    EXPECT_EQ(ReadPe(fwimage::ElfToPe32(high)).image_base, h.image_base + delta);
  }
}

TEST_F(ElfToPe32, RefusesWhatItCannotConvertAndSaysWhy) {
  struct Case {
    const char* file;
    const char* message;
  };
  const Case cases[] = {
      {"fixture.o", "an object file, not an executable: link it first (ld --emit-relocs)"},
      {"no_relocs.elf",
       "no relocations kept: link with --emit-relocs so that the image can be moved"},
      {"pic.elf",
       "relocation at 0x08049006 in .text: type 10 (R_386_GOTPC) cannot be converted; only "
       "R_386_32, R_386_PC32 and R_386_PLT32 can (compile with -fno-pic)"},
      {"word16.elf", "relocation at 0x00001001 in .data: type 20 (R_386_16) cannot be converted"},
      {"pc_fixed.elf",
       "relocation at 0x08049001 in .text is a PC-relative reference to fixture_fixed, a fixed "
       "address, which would change with the image's place"},
      {"undefined.elf", "relocation at 0x0804a000 in .data refers to undefined symbol nowhere"},
      {"tls.elf", "section .tbss is thread-local storage, which a PEIM cannot have"},
      {"too_low.elf",
       "section .text at 0x00000040 leaves no room below it for the PE32 headers (0x1e0 bytes): "
       "link it higher"},
      {"entry_in_data.elf", "entry point 0x0804c170 is in no code section"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(RefusalStart(Fixture(c.file), c.message), c.message);
  }
}

TEST_F(ElfToPe32, RefusesFilesThatAreNotI386Executables) {
  const Edit edits[] = {
      {0, 0x7e, 1, "not an ELF file: no \\x7FELF header"},
      {4, 3, 1, "not a 32-bit or 64-bit little-endian ELF file (class 3, data 1)"},
      {5, 2, 1, "not a 32-bit or 64-bit little-endian ELF file (class 1, data 2)"},
      {4, 2, 1, "ELF machine 3 of a 64-bit file is not x86-64 (62)"},
      {18, 62, 2, "ELF machine 62 is not i386 (3)"},
      {16, 3, 2, "ELF type 3 is not an executable (2): link with -no-pie, without -shared"},
      {48, 0, 2, "no section headers: the relocations are read from them"},
      {46, 64, 2, "section headers of 64 bytes, not 40"},
      {32, 0xffffff00, 4, "truncated: a field at offset 4294967040 runs past the end"},
  };
  Bytes elf = Fixture("low.elf");
  for (const Edit& e : edits) {
    EXPECT_EQ(Refusal(Edited(elf, e)), e.message);
  }
  // Cut short inside the section table.
  EXPECT_EQ(RefusalStart(ByteView(elf).first(elf.size() - 8), "truncated: "), "truncated: ");
}

TEST_F(ElfToPe32, RefusesSectionsItCannotPlace) {
  Bytes elf = Fixture("low.elf");
  std::vector<ElfSection> loaded = Loaded(elf);  // .text, .rodata, .data, .bss
  ASSERT_EQ(loaded.size(), 4u);
  uint32_t rel_text = 0;
  for (const ElfSection& s : ElfSections(elf)) {
    rel_text = rel_text ? rel_text : (s.type == 9 ? s.header_at : 0);  // SHT_REL
  }
  // Section header fields: sh_type at 4, sh_addr at 12, sh_addralign at 32.
  const Edit edits[] = {
      {loaded[1].header_at + 12, loaded[0].addr + 8, 4, "sections .text and .rodata overlap at 0x"},
      {loaded[3].header_at + 12, loaded[2].addr + 0x1000000, 4,
       // .bss moved to end at 0x0904b044: 0x0904b060 on the 32-byte alignment, less the image
       // base, 0x08048e20 (.text's 0x08049000 less the headers' 0x1e0 bytes).
       "the loaded sections span 0x1002240 bytes, from .text to .bss; a PEIM's file holds less "
       "than 16 MiB"},
      {loaded[2].header_at + 32, 24, 4, "section .data alignment 24 is not a power of two"},
      {loaded[3].header_at + 12, 0xfffffffe, 4, "section .bss at 0xfffffffe runs past the 4 GiB"},
      {rel_text + 4, 4, 4, "section .rel.text holds RELA relocations; i386 links write REL"},
  };
  for (const Edit& e : edits) {
    EXPECT_EQ(RefusalStart(Edited(elf, e), e.message), e.message);
  }
}

// A relocation section applies to the section its sh_info names. .rel.data made to name no
// section, none (0), or the symbol table must be refused by name: its 13 pointers in .data
// would otherwise go unmoved.
TEST_F(ElfToPe32, RelocationSectionNamingNoLoadedSectionIsRefusedByName) {
  Bytes elf = Fixture("low.elf");
  std::vector<ElfSection> sections = ElfSections(elf);
  uint32_t data = 0, symtab = 0, rel_data = 0;
  for (uint32_t i = 0; i < sections.size(); ++i) {
    data = sections[i].type == 1 && (sections[i].flags & 3) == 3 ? i : data;  // PROGBITS, WA
    symtab = sections[i].type == 2 ? i : symtab;
  }
  for (const ElfSection& s : sections) {
    rel_data = s.type == 9 && Get(elf, s.header_at + 28, 4) == data ? s.header_at : rel_data;
  }
  ASSERT_NE(data, 0u);
  ASSERT_NE(rel_data, 0u);
  const std::string refused = "section .rel.data names no loaded section that it applies to";
  const Edit edits[] = {
      {rel_data + 28, 0x999, 4, "sh_info 2457)"},
      {rel_data + 28, 0, 4, "sh_info 0)"},
      {rel_data + 28, symtab, 4, ": .symtab)"},
  };
  for (const Edit& e : edits) {
    std::string said = Refusal(Edited(elf, e));
    EXPECT_EQ(said.substr(0, refused.size()), refused);
    EXPECT_TRUE(said.ends_with(e.message)) << said;
  }
}

// A guarded call of a missing weak function calls address 0 relative to the code: refused, and
// the symbol named.
TEST_F(ElfToPe32, PcRelativeReferenceToAMissingWeakFunctionNamesIt) {
  std::string said = Refusal(Fixture("weak_call.elf"));
  EXPECT_NE(said.find(" in .text is a PC-relative reference to weak_missing, an undefined weak "
                      "symbol (0), a fixed address, which would change with the image's place"),
            std::string::npos)
      << said;
}

// .bss takes no room in the ELF file; in the image it is zeros at its place, as a loader that
// runs the file in place needs.
TEST_F(ElfToPe32, ALargeBssConvertsToZerosInTheImage) {
  Bytes elf = Fixture("big_bss.elf");
  ASSERT_LT(elf.size(), 64u * 1024);
  Bytes image = fwimage::ElfToPe32(elf);
  Pe h = ReadPe(image);
  std::vector<ElfSection> loaded = Loaded(elf);
  ASSERT_FALSE(loaded.empty());
  const ElfSection& bss = loaded.back();
  ASSERT_EQ(bss.type, 8u);  // NOBITS
  ASSERT_EQ(bss.size, 1u << 20);
  uint32_t rva = bss.addr - h.image_base;
  ASSERT_LE(rva + bss.size, image.size());
  EXPECT_TRUE(std::all_of(image.begin() + rva, image.begin() + rva + bss.size,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(h.image_size, image.size());
}

// Debugging sections are not loaded: their relocations make no base relocation, and the image
// of a -g build is the image of the same build without -g, byte for byte.
TEST_F(ElfToPe32, DebugSectionsRelocationsMakeNoBaseRelocation) {
  Bytes debug = Fixture("debug.elf");
  bool debug_relocations = false;
  for (const ElfSection& s : ElfSections(debug)) {
    debug_relocations |=
        s.type == 9 && !(ElfSections(debug)[Get(debug, s.header_at + 28, 4)].flags & 2);
  }
  ASSERT_TRUE(debug_relocations) << "the -g build has no relocations of debugging sections";
  EXPECT_EQ(fwimage::ElfToPe32(debug), fwimage::ElfToPe32(Fixture("low.elf")));
}

// The image's alignment is its most aligned section's (256, .rodata), not the last section's.
TEST_F(ElfToPe32, SectionAlignmentIsTheLargestSectionAlignment) {
  Bytes image = fwimage::ElfToPe32(Fixture("aligned.elf"));
  Pe h = ReadPe(image);
  EXPECT_EQ(h.section_alignment, 256u);
  EXPECT_EQ(h.file_alignment, 256u);
  for (const PeSection& s : h.table) {
    EXPECT_EQ(s.rva % 256, 0u) << s.name;
  }
}

// In a link without a procedure linkage table a call through R_386_PLT32 is a PC-relative call,
// as with R_386_PC32: the two images are the same bytes.
TEST_F(ElfToPe32, Plt32ConvertsAsPc32Does) {
  Bytes plt32 = fwimage::ElfToPe32(Fixture("plt32.elf"));
  Bytes pc32 = fwimage::ElfToPe32(Fixture("pc32.elf"));
  EXPECT_EQ(plt32, pc32);
  Pe h = ReadPe(plt32);
  EXPECT_EQ(Relocate(plt32, h, 0x1000), 1);  // the movl of Callee's address alone
}

// x86-64: a PE32+ for machine 0x8664 whose DIR64 base relocations move it as the linker would
// have placed it.
TEST_F(ElfToPe32, X8664ExecutableBecomesAPe32PlusThatItsRelocationsMove) {
  Bytes low = Fixture("low64.elf");
  Bytes high = Fixture("high64.elf");
  Bytes memory = Fixture("high64.bin");
  Bytes image = fwimage::ElfToPe32(low);
  Pe h = ReadPe(image);
  EXPECT_EQ(h.machine, 0x8664u);
  EXPECT_EQ(h.magic, 0x20Bu);
  EXPECT_EQ(h.optional_size, 240u);
  // An executable image, large-address aware, not for a 32-bit machine, not a DLL.
  EXPECT_EQ(h.characteristics & 0x2123, 0x0022u);
  EXPECT_EQ(h.subsystem, 11u);
  EXPECT_EQ(h.directories, 16u);
  EXPECT_EQ(h.image_size, image.size());
  EXPECT_EQ(h.table.back().name, ".reloc");
  EXPECT_EQ(h.table.back().characteristics, 0x42000040u);
  EXPECT_EQ(h.entry, Get(low, 24, 4) - h.image_base);
  fwimage::CheckExecutableImage(0x10, image, true);
  // Between two large-model links: 17 R_X86_64_64, of which two name the fixed address and
  // two the missing weak symbol.
  uint32_t low_base = 0xFFFFFFFF, high_base = 0xFFFFFFFF;
  for (Bytes* elf : {&low, &high}) {
    uint32_t table = Get(*elf, 40, 4);
    for (uint32_t i = 0; i < Get(*elf, 60, 2); ++i) {
      size_t at = table + i * 64;
      if (Get(*elf, at + 8, 4) & 2 && Get(*elf, at + 32, 4) != 0) {  // SHF_ALLOC, a size
        uint32_t& lowest = elf == &low ? low_base : high_base;
        lowest = std::min(lowest, Get(*elf, at + 16, 4));
      }
    }
  }
  uint32_t delta = high_base - low_base;
  EXPECT_EQ(Relocate(image, h, delta, 10), 13);
  uint32_t rva = high_base - (h.image_base + delta);
  ASSERT_LE(rva + memory.size(), image.size());
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), image.begin() + rva));
}

TEST_F(ElfToPe32, X8664RelocationsNoBaseRelocationExpressesAreRefusedByType) {
  const std::string only =
      " cannot be converted; only R_X86_64_64, R_X86_64_PC32 and R_X86_64_PLT32 can (compile "
      "with -fpie, link with -no-pie)";
  struct Case {
    const char* file;
    std::string type;
  };
  for (const Case& c : {Case{"abs32_64.elf", ": type 10 (R_X86_64_32)"},
                        Case{"gotpcrel64.elf", ": type 42 (R_X86_64_REX_GOTPCRELX)"}}) {
    SCOPED_TRACE(c.file);
    std::string said = Refusal(Fixture(c.file));
    EXPECT_TRUE(said.starts_with("relocation at 0x0040")) << said;
    EXPECT_TRUE(said.ends_with(c.type + only)) << said;
  }
  // REL sections belong to i386 links.
  Bytes low = Fixture("low64.elf");
  uint32_t table = Get(low, 40, 4);
  for (uint32_t i = 0; i < Get(low, 60, 2); ++i) {
    if (Get(low, table + i * 64 + 4, 4) == 4) {  // SHT_RELA
      std::string said = Refusal(Edited(low, {table + i * 64 + 4, 9, 4, ""}));
      EXPECT_TRUE(said.ends_with(" holds REL relocations; x86-64 links write RELA")) << said;
      break;
    }
  }
}

}  // namespace
