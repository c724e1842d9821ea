// SPDX-License-Identifier: Apache-2.0
/* Where the PEI core found and ran EarlyIoInit: the PEIM file whose user interface section reads
 * "EarlyIoInit", found by walking each firmware volume the core knows (FFS headers as published,
 * every length checked against its container), and its PE32 section. The core's own file search
 * must find it too after it ran: that search stops at a file whose data checksum no longer
 * holds, as it would once the core has relocated the image where it lies. */
#include <stddef.h>

#include "port_io.h"
#include "report.h"
#include "rounds.h"

/* Firmware volume header and FFS file and section headers. */
#define FV_LENGTH 0x20u
#define FV_SIGNATURE 0x28u /* "_FVH" */
#define FV_HEADER_LENGTH 0x30u
#define FV_EXT_HEADER_OFFSET 0x34u
#define FV_EXT_HEADER_SIZE 0x10u
#define FILE_HEADER_BYTES 24u
#define FILE_CHECKSUM 17u
#define FILE_TYPE 18u
#define FILE_ATTRIBUTES 19u
#define FILE_SIZE 20u
#define FILE_ATTRIBUTE_LARGE 0x01u
#define FILE_ATTRIBUTE_CHECKSUM 0x40u
#define SECTION_HEADER_BYTES 4u

/* PE32 header fields, from the image's first byte. */
#define DOS_NEW_HEADER 0x3Cu
#define PE_ENTRY_POINT 40u       /* signature 4 + file header 20 + 16 */
#define PE_IMAGE_BASE 52u        /* signature 4 + file header 20 + 28 */
#define PE_SECTION_ALIGNMENT 56u /* signature 4 + file header 20 + 32 */

static uint8_t Byte(uint32_t address) {
  return *(volatile const uint8_t*)(uintptr_t)address;
}
static uint32_t Size24(uint32_t address) {
  return Byte(address) | (uint32_t)Byte(address + 1) << 8 | (uint32_t)Byte(address + 2) << 16;
}
static uint32_t Align(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

/* The data of the first section of `type` in the file's sections [start, end); 0 if none. */
static uint32_t FindSection(uint32_t start, uint32_t end, uint8_t type, uint32_t* data_end) {
  for (uint32_t section = start; section + SECTION_HEADER_BYTES <= end;) {
    uint32_t size = Size24(section);
    if (size < SECTION_HEADER_BYTES || size == 0xFFFFFF || size > end - section) {
      return 0;
    }
    if (Byte(section + 3) == type) {
      *data_end = section + size;
      return section + SECTION_HEADER_BYTES;
    }
    section = Align(section + size, 4);
  }
  return 0;
}

static int IsEarlyIoInit(uint32_t name, uint32_t end) {
  static const char wanted[] = "EarlyIoInit";
  if (end - name < 2 * sizeof wanted) {
    return 0;
  }
  for (size_t i = 0; i < sizeof wanted; ++i) {
    if (Byte(name + 2 * i) != (uint8_t)wanted[i] || Byte(name + 2 * i + 1) != 0) {
      return 0;
    }
  }
  return 1;
}

/* What a volume holds for the test: EarlyIoInit's FFS header and the PEI apriori file's list
 * of names (its RAW section), each 0 when absent. */
typedef struct VolumeFinds {
  uint32_t EarlyIoInit;
  uint32_t AprioriList;
  uint32_t AprioriEnd;
} VolumeFinds;

/* The PEI apriori file's name, 1B45CC0A-156A-428A-AF62-49864DA0E6E6, in its byte order. */
static const uint8_t APRIORI_NAME[16] = {0x0A, 0xCC, 0x45, 0x1B, 0x6A, 0x15, 0x8A, 0x42,
                                         0xAF, 0x62, 0x49, 0x86, 0x4D, 0xA0, 0xE6, 0xE6};

static int SameName(uint32_t a, uint32_t b) {
  for (uint32_t i = 0; i < 16; ++i) {
    if (Byte(a + i) != Byte(b + i)) {
      return 0;
    }
  }
  return 1;
}

/* Walks the volume at `volume` up to its free space. */
static VolumeFinds WalkVolume(uint32_t volume) {
  VolumeFinds finds = {0, 0, 0};
  if (Load32(volume + FV_SIGNATURE) != 0x4856465Fu || Load32(volume + FV_LENGTH + 4) != 0) {
    return finds;
  }
  uint32_t length = Load32(volume + FV_LENGTH);
  uint32_t ext = Byte(volume + FV_EXT_HEADER_OFFSET) | Byte(volume + FV_EXT_HEADER_OFFSET + 1) << 8;
  uint32_t first = Byte(volume + FV_HEADER_LENGTH) | Byte(volume + FV_HEADER_LENGTH + 1) << 8;
  if (ext != 0 && ext + FV_EXT_HEADER_SIZE + 4 <= length) {
    first = ext + Load32(volume + ext + FV_EXT_HEADER_SIZE);
  }
  for (uint32_t offset = Align(first, 8); offset + FILE_HEADER_BYTES <= length;) {
    uint32_t file = volume + offset;
    uint32_t size = Size24(file + FILE_SIZE);
    if ((Load32(file) == 0xFFFFFFFFu && size == 0xFFFFFF) ||
        (Byte(file + FILE_ATTRIBUTES) & FILE_ATTRIBUTE_LARGE) != 0 || size < FILE_HEADER_BYTES ||
        size > length - offset) {
      break; /* free space, or a file this walk does not read */
    }
    uint32_t end = 0;
    uint32_t name = 0;
    if (Byte(file + FILE_TYPE) == FILE_TYPE_PEIM) {
      name = FindSection(file + FILE_HEADER_BYTES, file + size, SECTION_USER_INTERFACE, &end);
      if (name != 0 && IsEarlyIoInit(name, end) && finds.EarlyIoInit == 0) {
        finds.EarlyIoInit = file;
      }
    } else if (SameName(file, (uint32_t)(uintptr_t)APRIORI_NAME)) {
      finds.AprioriList = FindSection(file + FILE_HEADER_BYTES, file + size, SECTION_RAW, &end);
      finds.AprioriEnd = end;
    }
    offset = Align(offset + size, 8);
  }
  return finds;
}

/* Whether the apriori list [list, end) names `file`, and so the core ran it before any other
 * PEIM of the volume: before the PEIM that installs memory. */
static int InAprioriList(uint32_t list, uint32_t end, uint32_t file) {
  for (; list != 0 && list + 16 <= end; list += 16) {
    if (SameName(list, file)) {
      return 1;
    }
  }
  return 0;
}

/* Whether the core's own file search, PEIM by PEIM, reaches `wanted` in `volume`. */
static int CoreSearchFinds(PeiServicesPointer services, void* volume, uint32_t wanted) {
  void* file = NULL;
  while ((*services)->FfsFindNextFile(services, FILE_TYPE_PEIM, volume, &file) == EARLYIO_SUCCESS) {
    if ((uint32_t)(uintptr_t)file == wanted) {
      return 1;
    }
  }
  return 0;
}

/* The file's data with its checksum byte sums to 0 (mod 256). */
static uint32_t DataChecksumHolds(uint32_t file) {
  uint8_t sum = Byte(file + FILE_CHECKSUM);
  uint32_t size = Size24(file + FILE_SIZE);
  for (uint32_t offset = FILE_HEADER_BYTES; offset < size; ++offset) {
    sum = (uint8_t)(sum + Byte(file + offset));
  }
  return sum == 0;
}

static void ReportImage(uint32_t file) {
  uint32_t end = 0;
  uint32_t image =
      FindSection(file + FILE_HEADER_BYTES, file + Size24(file + FILE_SIZE), SECTION_PE32, &end);
  ReportTruth("earlyio pe32 section found", image != 0);
  if (image == 0) {
    return;
  }
  uint32_t pe = image + Load32(image + DOS_NEW_HEADER);
  uint32_t alignment = Load32(pe + PE_SECTION_ALIGNMENT);
  ReportInfo("earlyio ffs file", file);
  ReportInfo("earlyio ffs attributes", Byte(file + FILE_ATTRIBUTES));
  if ((Byte(file + FILE_ATTRIBUTES) & FILE_ATTRIBUTE_CHECKSUM) != 0) {
    ReportInfo("earlyio ffs data checksum holds", DataChecksumHolds(file));
  }
  ReportInfo("earlyio pe32 image", image);
  ReportInfo("earlyio entry point", image + Load32(pe + PE_ENTRY_POINT));
  /* The core's PE32 loader records the base it relocated the image to in the header. */
  ReportCheck("earlyio relocated where it lies (ran in place)", Load32(pe + PE_IMAGE_BASE), image);
  ReportInfo("earlyio section alignment", alignment);
  ReportTruth("earlyio image on its section alignment", alignment != 0 && image % alignment == 0);
}

void LocateEarlyIoInit(PeiServicesPointer services) {
  for (uint32_t instance = 0;; ++instance) {
    void* volume = NULL;
    if ((*services)->FfsFindNextVolume(services, instance, &volume) != EARLYIO_SUCCESS) {
      break;
    }
    VolumeFinds finds = WalkVolume((uint32_t)(uintptr_t)volume);
    uint32_t file = finds.EarlyIoInit;
    if (file != 0) {
      ReportTruth("earlyio found in a firmware volume", 1);
      ReportTruth("earlyio named in the pei apriori file",
                  InAprioriList(finds.AprioriList, finds.AprioriEnd, file));
      ReportInfo("earlyio volume", (uint32_t)(uintptr_t)volume);
      ReportTruth("earlyio found by the pei core's file search after it ran",
                  CoreSearchFinds(services, volume, file));
      ReportImage(file);
      return;
    }
  }
  ReportTruth("earlyio found in a firmware volume", 0);
}
