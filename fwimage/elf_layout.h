// SPDX-License-Identifier: Apache-2.0
// The little-endian ELF layout (the System V ABI and its i386 and x86-64 supplements) as far as
// a linked i386 or x86-64 executable is read to turn it into a PE32 or PE32+ image: the file
// header, section headers, symbols and REL (i386) or RELA (x86-64) relocations, with their
// offsets and codes.
#pragma once

#include <stdint.h>

namespace fwimage::elf {

// File header (Elf32_Ehdr).
constexpr uint64_t kIdentClass = 4;          // u8: 1, 32-bit
constexpr uint64_t kIdentData = 5;           // u8: 1, little-endian
constexpr uint64_t kType = 16;               // u16
constexpr uint64_t kMachine = 18;            // u16
constexpr uint64_t kEntry = 24;              // u32, a virtual address
constexpr uint64_t kSectionHeaders = 32;     // u32 e_shoff
constexpr uint64_t kSectionHeaderSize = 46;  // u16 e_shentsize
constexpr uint64_t kSectionCount = 48;       // u16 e_shnum
constexpr uint64_t kSectionNames = 50;       // u16 e_shstrndx
constexpr uint64_t kFileHeaderSize = 52;
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kDataLittle = 1;
constexpr uint16_t kTypeRelocatable = 1;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kMachine386 = 3;

// Section header (Elf32_Shdr).
constexpr uint64_t kShName = 0;
constexpr uint64_t kShType = 4;
constexpr uint64_t kShFlags = 8;
constexpr uint64_t kShAddr = 12;
constexpr uint64_t kShOffset = 16;
constexpr uint64_t kShSize = 20;
constexpr uint64_t kShLink = 24;  // REL: its symbol table
constexpr uint64_t kShInfo = 28;  // REL: the section its entries patch
constexpr uint64_t kShAddrAlign = 32;
constexpr uint64_t kShHeaderSize = 40;
constexpr uint32_t kShtProgbits = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtRela = 4;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShtRel = 9;
constexpr uint32_t kShfWrite = 0x1;
constexpr uint32_t kShfAlloc = 0x2;
constexpr uint32_t kShfExecInstr = 0x4;
constexpr uint32_t kShfTls = 0x400;
constexpr uint16_t kShnUndef = 0;
constexpr uint16_t kShnLoReserve = 0xFF00;
constexpr uint16_t kShnAbs = 0xFFF1;

// Symbol (Elf32_Sym).
constexpr uint64_t kSymName = 0;
constexpr uint64_t kSymInfo = 12;     // u8: binding in bits 7:4
constexpr uint64_t kSymSection = 14;  // u16
constexpr uint64_t kSymSize = 16;
constexpr uint8_t kBindWeak = 2;

// REL relocation (Elf32_Rel): the place (a virtual address in an executable), and the symbol
// index in bits 31:8 of the info word with the type in bits 7:0. The addend is in the place.
constexpr uint64_t kRelOffset = 0;
constexpr uint64_t kRelInfo = 4;
constexpr uint64_t kRelSize = 8;
constexpr uint8_t kR386None = 0;
constexpr uint8_t kR386_32 = 1;    // S + A: an absolute address
constexpr uint8_t kR386Pc32 = 2;   // S + A - P
constexpr uint8_t kR386Plt32 = 4;  // L + A - P; L is S in a link without a PLT

// The 64-bit layout (ELF-64 and the x86-64 psABI): the fields an x86-64 executable is read by,
// at their Elf64 offsets. Relocations are RELA: the addend is in the entry, not in the place.
constexpr uint8_t kClass64 = 2;
constexpr uint16_t kMachineX8664 = 62;
constexpr uint64_t kEntry64 = 24;              // u64
constexpr uint64_t kSectionHeaders64 = 40;     // u64 e_shoff
constexpr uint64_t kSectionHeaderSize64 = 58;  // u16 e_shentsize
constexpr uint64_t kSectionCount64 = 60;       // u16 e_shnum
constexpr uint64_t kSectionNames64 = 62;       // u16 e_shstrndx
constexpr uint64_t kFileHeaderSize64 = 64;
constexpr uint64_t kSh64Flags = 8;       // u64
constexpr uint64_t kSh64Addr = 16;       // u64
constexpr uint64_t kSh64Offset = 24;     // u64
constexpr uint64_t kSh64Size = 32;       // u64
constexpr uint64_t kSh64Link = 40;       // u32
constexpr uint64_t kSh64Info = 44;       // u32
constexpr uint64_t kSh64AddrAlign = 48;  // u64
constexpr uint64_t kSh64HeaderSize = 64;
constexpr uint64_t kSym64Info = 4;     // u8
constexpr uint64_t kSym64Section = 6;  // u16
constexpr uint64_t kSym64Size = 24;
// Elf64_Rela: the place (u64), the info word (symbol in bits 63:32, type in bits 31:0), the
// addend (s64).
constexpr uint64_t kRela64Offset = 0;
constexpr uint64_t kRela64Info = 8;
constexpr uint64_t kRela64Size = 24;
constexpr uint32_t kRX8664None = 0;
constexpr uint32_t kRX8664_64 = 1;    // S + A: a 64-bit absolute address
constexpr uint32_t kRX8664Pc32 = 2;   // S + A - P
constexpr uint32_t kRX8664Plt32 = 4;  // L + A - P; L is S in a link without a PLT

}  // namespace fwimage::elf
