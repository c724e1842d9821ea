// SPDX-License-Identifier: Apache-2.0
// x86-64 backend: the IDT register image, and the calls into the PEI services and the PCD PPI,
// whose tables hold 8-byte pointers and whose functions take the UEFI calling convention of
// X64 (EFIAPI). The pointers the module keeps are 32-bit: the services pointer, the services
// table and the PPI lie below 4 GiB, where every PEI of this width places them.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

#ifndef X64_ACCESS
#define X64_ACCESS static inline __attribute__((always_inline))
#define X64_EFIAPI __attribute__((ms_abi))
#endif

// The services pointer is the 8-byte word just below the IDT base; the module reads its low
// half (little-endian, the lower address).
constexpr uint32_t PEI_SERVICES_POINTER_SIZE = 8;

// SIDT in long mode stores 10 bytes: 16-bit limit, 64-bit base. The IDT lies below 4 GiB: the
// image keeps the limit and the base's low half.
struct [[gnu::packed]] IdtrImage64 {
  uint16_t Limit;
  uint64_t Base;
};

X64_ACCESS void ReadIdtr(IdtrImage* image) {
  IdtrImage64 idtr;
  __asm__ __volatile__("sidt %0" : "=m"(idtr) : : "memory");
  image->Limit = idtr.Limit;
  image->BaseLow = static_cast<uint16_t>(idtr.Base);
  image->BaseHigh = static_cast<uint16_t>(idtr.Base >> 16);
}

// PEI services table: 24-byte header, then InstallPpi, ReInstallPpi, LocatePpi, 8 bytes each.
constexpr uint32_t PEI_SERVICES_LOCATE_PPI = 24 + 2 * 8;
// PCD PPI: SetSku, Get8, Get16, Get32, Get64, GetPtr, 8 bytes each.
constexpr uint32_t PCD_PPI_GET64 = 4 * 8;
constexpr uint32_t PCD_PPI_GET_PTR = 5 * 8;

typedef EfiStatus(X64_EFIAPI* PeiLocatePpiFunction)(const void* services, const EfiGuid* guid,
                                                    uint64_t instance, void** descriptor,
                                                    void** ppi);
typedef uint64_t(X64_EFIAPI* PcdGet64Function)(uint64_t token);
typedef void*(X64_EFIAPI* PcdGetPtrFunction)(uint64_t token);

X64_ACCESS uint64_t LoadPointer(uint32_t address) {
  return *reinterpret_cast<const uint64_t*>(static_cast<uintptr_t>(address));
}

// The PPI comes back as an 8-byte pointer; the module keeps its low half.
X64_ACCESS EfiStatus PeiLocatePpi(uint32_t services_pointer, const EfiGuid* guid, uint32_t instance,
                                  void** descriptor, uint32_t* ppi) {
  uint64_t table = LoadPointer(services_pointer);
  uint64_t entry =
      *reinterpret_cast<const uint64_t*>(static_cast<uintptr_t>(table + PEI_SERVICES_LOCATE_PPI));
  void* found = reinterpret_cast<void*>(static_cast<uintptr_t>(*ppi));
  EfiStatus status = reinterpret_cast<PeiLocatePpiFunction>(static_cast<uintptr_t>(entry))(
      reinterpret_cast<const void*>(static_cast<uintptr_t>(services_pointer)), guid, instance,
      descriptor, &found);
  *ppi = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found));
  return status;
}
X64_ACCESS uint64_t PcdPpiGet64(uint32_t ppi, uint32_t token) {
  uint64_t entry = LoadPointer(ppi + PCD_PPI_GET64);
  return reinterpret_cast<PcdGet64Function>(static_cast<uintptr_t>(entry))(token);
}

// Sets a one-byte flag and waits for as long as it is non-zero: only a debugger that clears
// the flag lets it return.
void FatalStop(uint32_t host, const char* format, ...);

inline constexpr char PCD_POINTER_ABOVE_4G_MESSAGE[] = "\nPcd token %d points above 4 GiB. \n";

// A pointer the module cannot hold (at or above 4 GiB) stops, naming the token; if a debugger
// lets the stop return, the read answers 0.
X64_ACCESS uint32_t PcdPpiGetPtr(uint32_t ppi, uint32_t token) {
  uint64_t entry = LoadPointer(ppi + PCD_PPI_GET_PTR);
  uintptr_t pointer =
      reinterpret_cast<uintptr_t>(reinterpret_cast<PcdGetPtrFunction>(entry)(token));
  if (pointer > UINT32_MAX) {
    FatalStop(0, PCD_POINTER_ABOVE_4G_MESSAGE, token);
    return 0;
  }
  return static_cast<uint32_t>(pointer);
}
