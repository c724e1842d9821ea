// SPDX-License-Identifier: Apache-2.0
// The PI firmware storage layout (volume 3 of the PI specification): firmware volume headers,
// FFS file headers and sections, with their offsets, codes and bits. Every multi-byte field is
// little-endian.
#pragma once

#include <stdint.h>

#include "fwimage/known_guids.h"

namespace fwimage {

// Firmware volume header (EFI_FIRMWARE_VOLUME_HEADER), followed by its block map.
namespace fv {
constexpr uint64_t kFileSystemGuid = 0x10;
constexpr uint64_t kLength = 0x20;                // u64, the whole volume
constexpr uint64_t kSignature = 0x28;             // u32 "_FVH"
constexpr uint64_t kAttributes = 0x2C;            // u32
constexpr uint64_t kHeaderLength = 0x30;          // u16, header and block map
constexpr uint64_t kChecksum = 0x32;              // u16: the header's 16-bit words sum to 0
constexpr uint64_t kExtHeaderOffset = 0x34;       // u16, 0: none
constexpr uint64_t kRevision = 0x37;              // u8, 2
constexpr uint64_t kBlockMap = 0x38;              // {u32 NumBlocks, u32 Length}..., ending {0, 0}
constexpr uint32_t kSignatureValue = 0x4856465F;  // "_FVH"
constexpr uint32_t kAttribErasePolarity = 0x00000800;  // erased bytes read 0xFF
constexpr uint8_t kRevisionValue = 2;
// Extended header (EFI_FIRMWARE_VOLUME_EXT_HEADER) at kExtHeaderOffset.
constexpr uint64_t kExtName = 0x00;  // the volume's name GUID
constexpr uint64_t kExtSize = 0x10;  // u32, the extended header with its entries
constexpr uint64_t kExtHeaderMin = 0x14;
}  // namespace fv

// FFS file header (EFI_FFS_FILE_HEADER, 24 bytes; EFI_FFS_FILE_HEADER2, 32 bytes, when large).
namespace ffs {
constexpr uint64_t kName = 0x00;
constexpr uint64_t kHeaderChecksum = 0x10;  // the header's bytes, State and kDataChecksum as 0,
                                            // sum to 0
constexpr uint64_t kDataChecksum = 0x11;    // the data's bytes and this sum to 0, or 0xAA
constexpr uint64_t kType = 0x12;
constexpr uint64_t kAttributes = 0x13;
constexpr uint64_t kSize = 0x14;  // u24, header included; 0 in a large file
constexpr uint64_t kState = 0x17;
constexpr uint64_t kExtendedSize = 0x18;  // u64, large files only
constexpr uint32_t kHeaderSize = 24;
constexpr uint32_t kLargeHeaderSize = 32;
constexpr uint64_t kMaxSmallSize = 0xFFFFFF;
constexpr uint64_t kFileAlignment = 8;  // every file starts 8-aligned from the volume's start

constexpr uint8_t kAttribLargeFile = 0x01;
constexpr uint8_t kAttribDataAlignment2 = 0x02;  // the alignment codes mean 128 KiB to 16 MiB
constexpr uint8_t kAttribFixed = 0x04;
constexpr uint8_t kAttribDataAlignment = 0x38;  // bits 5:3, an alignment code
constexpr uint8_t kAttribChecksum = 0x40;       // the data checksum is a real sum
constexpr uint8_t kFixedDataChecksum = 0xAA;

// State bits, as written with erase polarity 0; a volume with polarity 1 stores them inverted.
constexpr uint8_t kStateHeaderConstruction = 0x01;
constexpr uint8_t kStateHeaderValid = 0x02;
constexpr uint8_t kStateDataValid = 0x04;
constexpr uint8_t kStateMarkedForUpdate = 0x08;
constexpr uint8_t kStateDeleted = 0x10;
constexpr uint8_t kStateHeaderInvalid = 0x20;
constexpr uint8_t kStateValidFile = kStateHeaderConstruction | kStateHeaderValid | kStateDataValid;

// File types, from the one list that the readers' names come from too.
#define FWIMAGE_FILE_TYPE(id, code, name) constexpr uint8_t kType##id = code;
#include "fwimage/file_types.def"
#undef FWIMAGE_FILE_TYPE
}  // namespace ffs

// Sections (EFI_COMMON_SECTION_HEADER, 4 bytes; EFI_COMMON_SECTION_HEADER2, 8 bytes, when the
// 24-bit size reads 0xFFFFFF). Sections start 4-aligned.
namespace section {
constexpr uint64_t kSize = 0x00;  // u24, header included
constexpr uint64_t kType = 0x03;
constexpr uint64_t kExtendedSize = 0x04;  // u32
constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kLargeHeaderSize = 8;
constexpr uint32_t kSizeInExtendedField = 0xFFFFFF;
constexpr uint64_t kAlignment = 4;

// Section types, from the one list that the readers' names come from too.
#define FWIMAGE_SECTION_TYPE(id, code, name, handler) constexpr uint8_t kType##id = code;
#include "fwimage/section_types.def"
#undef FWIMAGE_SECTION_TYPE

// GUID-defined section: after the common header, the definition GUID, u16 DataOffset (from the
// section's start) and u16 Attributes.
constexpr uint64_t kGuidedGuid = 0x00;  // from the end of the common header
constexpr uint64_t kGuidedDataOffset = 0x10;
constexpr uint64_t kGuidedAttributes = 0x12;
constexpr uint64_t kGuidedHeaderTail = 0x14;
constexpr uint16_t kGuidedProcessingRequired = 0x01;
constexpr uint16_t kGuidedAuthStatusValid = 0x02;
using fwimage::kLzmaGuid;  // the one list's, for the section's users
}  // namespace section

// Dependency expression opcodes.
namespace depex {
constexpr uint8_t kPush = 0x02;
constexpr uint8_t kAnd = 0x03;
constexpr uint8_t kTrue = 0x06;
constexpr uint8_t kEnd = 0x08;
}  // namespace depex

// The PE32 and TE image headers that a PE32 or TE section holds, as far as the volume's tools
// read them.
namespace pe {
constexpr uint64_t kPeOffsetField = 0x3C;      // e_lfanew in the MS-DOS header
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineEbc = 0x0EBC;  // EFI byte code: an interpreter runs it under any core
// COFF header, from the PE signature.
constexpr uint64_t kCoffMachine = 4;
constexpr uint64_t kCoffSections = 6;
constexpr uint64_t kCoffOptionalSize = 20;
constexpr uint64_t kOptionalHeader = 24;
// Optional header, from its start.
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint64_t kOptSectionAlignment = 32;
constexpr uint64_t kOptSizeOfImage = 56;
constexpr uint64_t kOptDirectoryCount = 92;
constexpr uint64_t kOptDirectories = 96;
constexpr uint64_t kDirectorySize = 8;
constexpr uint64_t kRelocDirectory = 5;
constexpr uint64_t kSectionHeaderSize = 40;
// TE header.
constexpr uint16_t kTeSignature = 0x5A56;  // "VZ"
constexpr uint64_t kTeMachine = 2;
constexpr uint64_t kTeSections = 4;
constexpr uint64_t kTeRelocDirectory = 24;
constexpr uint64_t kTeHeaderSize = 40;
// What a writer of a PE32 image fills in besides: the MS-DOS header's size, the COFF header's
// remaining fields, the optional header's layout fields, the section header's fields, and
// the base relocation blocks (u32 page RVA, u32 block size, u16 entries: type in bits 15:12,
// offset in the page in bits 11:0; a block's size is a multiple of 4).
constexpr uint64_t kDosHeaderSize = 0x40;
constexpr uint64_t kCoffCharacteristics = 22;
constexpr uint16_t kFileExecutableImage = 0x0002;
constexpr uint16_t kFileLineNumsStripped = 0x0004;
constexpr uint16_t kFileLocalSymsStripped = 0x0008;
constexpr uint16_t kFile32BitMachine = 0x0100;
constexpr uint16_t kFileDebugStripped = 0x0200;
constexpr uint64_t kOptSizeOfCode = 4;
constexpr uint64_t kOptSizeOfInitializedData = 8;
constexpr uint64_t kOptEntryPoint = 16;
constexpr uint64_t kOptBaseOfCode = 20;
constexpr uint64_t kOptBaseOfData = 24;
constexpr uint64_t kOptImageBase = 28;
constexpr uint64_t kOptFileAlignment = 36;
constexpr uint64_t kOptSizeOfHeaders = 60;
constexpr uint64_t kOptSubsystem = 68;
constexpr uint32_t kDirectoryCount = 16;
constexpr uint64_t kPe32OptionalSize = kOptDirectories + kDirectoryCount * kDirectorySize;
constexpr uint16_t kSubsystemEfiBootServiceDriver = 11;  // what a PEIM's image carries
constexpr uint64_t kSecVirtualSize = 8;
constexpr uint64_t kSecVirtualAddress = 12;
constexpr uint64_t kSecRawSize = 16;
constexpr uint64_t kSecRawPointer = 20;
constexpr uint64_t kSecCharacteristics = 36;
constexpr uint32_t kSecCode = 0x00000020;
constexpr uint32_t kSecInitializedData = 0x00000040;
constexpr uint32_t kSecDiscardable = 0x02000000;
constexpr uint32_t kSecExecute = 0x20000000;
constexpr uint32_t kSecRead = 0x40000000;
constexpr uint32_t kSecWrite = 0x80000000;
constexpr uint64_t kRelocBlockHeader = 8;
constexpr uint64_t kRelocPage = 0x1000;
constexpr uint16_t kRelocAbsolute = 0;  // padding
constexpr uint16_t kRelocHighLow = 3;   // add the delta to the 32-bit word
}  // namespace pe

}  // namespace fwimage
