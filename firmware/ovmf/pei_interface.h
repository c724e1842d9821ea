// SPDX-License-Identifier: Apache-2.0
/* The parts of the PEI interface that the test PEIM uses, declared from the published layouts:
 * GUIDs, PPI descriptors, the PEI services table and the PCD PPI. IA-32: every pointer and
 * UINTN is 32 bits, every service uses the C calling convention. */
#ifndef OVMF_PEI_INTERFACE_H
#define OVMF_PEI_INTERFACE_H

#include <stdint.h>

#include "earlyio/register_access.h"

typedef struct PeiGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} PeiGuid;

/* Flags of a PPI descriptor. */
#define PPI_DESCRIPTOR_PPI 0x00000010u
#define PPI_DESCRIPTOR_TERMINATE_LIST 0x80000000u

typedef struct PpiDescriptor {
  uint32_t Flags;
  const PeiGuid* Guid;
  void* Ppi;
} PpiDescriptor;

struct PeiServices;
typedef const struct PeiServices* const* PeiServicesPointer;

typedef EarlyIoStatus (*PeiReInstallPpi)(PeiServicesPointer services, const PpiDescriptor* old_ppi,
                                         const PpiDescriptor* new_ppi);
typedef EarlyIoStatus (*PeiLocatePpi)(PeiServicesPointer services, const PeiGuid* guid,
                                      uint32_t instance, PpiDescriptor** descriptor, void** ppi);
typedef EarlyIoStatus (*PeiAllocatePages)(PeiServicesPointer services, uint32_t memory_type,
                                          uint32_t pages, uint64_t* memory);
typedef EarlyIoStatus (*PeiFfsFindNextVolume)(PeiServicesPointer services, uint32_t instance,
                                              void** volume);
typedef EarlyIoStatus (*PeiFfsFindNextFile)(PeiServicesPointer services, uint8_t file_type,
                                            void* volume, void** file);
typedef EarlyIoStatus (*PeiFfsFindSectionData)(PeiServicesPointer services, uint8_t section_type,
                                               void* file, void** data);
typedef void (*PeiUnusedService)(void);

/* The PEI services table: a 24-byte table header, then the services in this order. */
typedef struct PeiServices {
  uint8_t Header[24];
  PeiUnusedService InstallPpi;
  PeiReInstallPpi ReInstallPpi;
  PeiLocatePpi LocatePpi;
  PeiUnusedService NotifyPpi;
  PeiUnusedService GetBootMode;
  PeiUnusedService SetBootMode;
  PeiUnusedService GetHobList;
  PeiUnusedService CreateHob;
  PeiFfsFindNextVolume FfsFindNextVolume;
  PeiFfsFindNextFile FfsFindNextFile;
  PeiFfsFindSectionData FfsFindSectionData;
  PeiUnusedService InstallPeiMemory;
  PeiAllocatePages AllocatePages;
} PeiServices;

/* Memory type of the host block's pages: boot services data. */
#define MEMORY_BOOT_SERVICES_DATA 4u
#define PAGE_SIZE 4096u

/* FFS file and section types. */
#define FILE_TYPE_PEIM 0x06u
#define SECTION_PE32 0x10u
#define SECTION_USER_INTERFACE 0x15u
#define SECTION_RAW 0x19u

/* The PCD PPI, slot by slot as published: the token-number services, then the
 * token-space (Ex) services, the setters, and the callbacks. */
typedef void (*PcdSetSku)(uint32_t sku);
typedef uint8_t (*PcdGet8)(uint32_t token);
typedef uint16_t (*PcdGet16)(uint32_t token);
typedef uint32_t (*PcdGet32)(uint32_t token);
typedef uint64_t (*PcdGet64)(uint32_t token);
typedef void* (*PcdGetPtr)(uint32_t token);
typedef uint8_t (*PcdGetBool)(uint32_t token);
typedef uint32_t (*PcdGetSize)(uint32_t token);
typedef void (*PcdOtherService)(void); /* any slot a caller of this PPI must not use here */

typedef struct PcdPpi {
  PcdSetSku SetSku;
  PcdGet8 Get8;
  PcdGet16 Get16;
  PcdGet32 Get32;
  PcdGet64 Get64;
  PcdGetPtr GetPtr;
  PcdGetBool GetBool;
  PcdGetSize GetSize;
  PcdOtherService Get8Ex;
  PcdOtherService Get16Ex;
  PcdOtherService Get32Ex;
  PcdOtherService Get64Ex;
  PcdOtherService GetPtrEx;
  PcdOtherService GetBoolEx;
  PcdOtherService GetSizeEx;
  PcdOtherService Set8;
  PcdOtherService Set16;
  PcdOtherService Set32;
  PcdOtherService Set64;
  PcdOtherService SetPtr;
  PcdOtherService SetBool;
  PcdOtherService Set8Ex;
  PcdOtherService Set16Ex;
  PcdOtherService Set32Ex;
  PcdOtherService Set64Ex;
  PcdOtherService SetPtrEx;
  PcdOtherService SetBoolEx;
  PcdOtherService CallbackOnSet;
  PcdOtherService CancelCallback;
  PcdOtherService GetNextToken;
  PcdOtherService GetNextTokenSpace;
} PcdPpi;
EARLYIO_STATIC_ASSERT(sizeof(PcdPpi) == 31 * sizeof(PcdOtherService)); /* 31 slots, no padding */

/* 06E81C58-4AD7-44BC-8390-F10265F72480 */
extern const PeiGuid PCD_PPI_GUID;

#endif /* OVMF_PEI_INTERFACE_H */
