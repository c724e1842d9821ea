/* Where the PEI core found and ran EarlyIoInit: the PE32 section of the PEIM file whose user
 * interface section reads "EarlyIoInit". */
#include <stddef.h>

#include "port_io.h"
#include "report.h"
#include "rounds.h"

/* PE32 header fields, from the image's first byte. */
#define DOS_NEW_HEADER 0x3Cu
#define PE_ENTRY_POINT 40u       /* signature 4 + file header 20 + 16 */
#define PE_SECTION_ALIGNMENT 56u /* signature 4 + file header 20 + 32 */

static int IsEarlyIoInit(const uint16_t* name) {
  static const char wanted[] = "EarlyIoInit";
  for (size_t i = 0; i < sizeof wanted; ++i) {
    if (name[i] != (uint16_t)wanted[i]) {
      return 0;
    }
  }
  return 1;
}

void LocateEarlyIoInit(PeiServicesPointer services) {
  const PeiServices* table = *services;
  for (uint32_t instance = 0;; ++instance) {
    void* volume = NULL;
    if (table->FfsFindNextVolume(services, instance, &volume) != EFI_SUCCESS) {
      break;
    }
    void* file = NULL;
    while (table->FfsFindNextFile(services, FILE_TYPE_PEIM, volume, &file) == EFI_SUCCESS) {
      void* name = NULL;
      if (table->FfsFindSectionData(services, SECTION_USER_INTERFACE, file, &name) != EFI_SUCCESS ||
          !IsEarlyIoInit((const uint16_t*)name)) {
        continue;
      }
      ReportTruth("earlyio found in a firmware volume", 1);
      void* image = NULL;
      EfiStatus status = table->FfsFindSectionData(services, SECTION_PE32, file, &image);
      ReportCheck("earlyio pe32 section found", status, EFI_SUCCESS);
      if (status != EFI_SUCCESS) {
        return;
      }
      uint32_t base = (uint32_t)(uintptr_t)image;
      uint32_t pe = base + Load32(base + DOS_NEW_HEADER);
      uint32_t alignment = Load32(pe + PE_SECTION_ALIGNMENT);
      ReportInfo("earlyio volume", (uint32_t)(uintptr_t)volume);
      ReportInfo("earlyio ffs file", (uint32_t)(uintptr_t)file);
      ReportInfo("earlyio pe32 image", base);
      ReportInfo("earlyio entry point", base + Load32(pe + PE_ENTRY_POINT));
      ReportInfo("earlyio section alignment", alignment);
      ReportTruth("earlyio image on its section alignment",
                  alignment != 0 && base % alignment == 0);
      return;
    }
  }
  ReportTruth("earlyio found in a firmware volume", 0);
}
