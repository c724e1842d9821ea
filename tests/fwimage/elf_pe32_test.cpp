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
  h.base_of_data = Get(image, opt + 24, 4);
  h.image_base = Get(image, opt + 28, 4);
  h.section_alignment = Get(image, opt + 32, 4);
  h.file_alignment = Get(image, opt + 36, 4);
  h.image_size = Get(image, opt + 56, 4);
  h.headers_size = Get(image, opt + 60, 4);
  h.subsystem = Get(image, opt + 68, 2);
  h.directories = Get(image, opt + 92, 4);
  h.reloc_rva = Get(image, opt + 96 + 5 * 8, 4);
  h.reloc_size = Get(image, opt + 96 + 5 * 8 + 4, 4);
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
// word; ABSOLUTE (0) entries pad. Returns the number of words moved.
int Relocate(Bytes& image, const Pe& h, uint32_t delta) {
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
      EXPECT_EQ(entry >> 12, 3u) << "entry " << std::hex << entry;
      uint32_t word = page + (entry & 0xfff);
      uint32_t value = Get(image, word, 4) + delta;
      for (int i = 0; i < 4; ++i) {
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
       "relocation at 0x08049001 in .text is a PC-relative reference to a fixed address, which "
       "would change with the image's place"},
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
      {4, 2, 1, "not a 32-bit little-endian ELF file (class 2, data 1)"},
      {5, 2, 1, "not a 32-bit little-endian ELF file (class 1, data 2)"},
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

}  // namespace
