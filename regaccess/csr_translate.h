// SPDX-License-Identifier: Apache-2.0
// CSR address translation: a CsrAddress becomes a flat address in PCI Express memory-mapped
// configuration space, with a one-entry cache of the last translated 4 KB page in the host
// block.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"
#include "platform/platform.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"

// Sets Attribute bits 11:8 from Size, then stores the register's flat address at `address`:
// from the host block's cache when it is enabled and holds this page, else through the bus,
// device and function lookups and the socket's segment base, refilling the cache. The first
// two arguments are not read. Returns 0; a record without a host block gets flat address 0 and
// EFI_INVALID_PARAMETER, and nothing beyond the record is read.
EfiStatus TranslateCsrAddress(uint32_t ignored0, uint32_t ignored1, CsrAddress* record,
                              uint32_t* address);

// TranslateCsrAddress under the operation table's get-address signature.
EfiStatus EARLYIO_API CsrGetAddress(uint32_t ignored0, uint32_t ignored1, void* record,
                                    uint32_t* address);

// The record's second word as the cache compares it: BoxInstance, SocketId, Reserved.
inline uint32_t CsrLocation(const CsrAddress* record) {
  return MakeCsrLocation(record->BoxInstance, record->SocketId, record->Reserved);
}

// A translation that missed the cache, after the width rewrite: stores the flat address that
// the lookups and the segment base give at `address`, then refills the cache in the record's
// host block. Returns 0.
EfiStatus TranslateCsrMiss(const CsrAddress* record, uint32_t* address);

// TranslateCsrAddress, inline for the CSR operations: the width rewrite and the cache test,
// with the miss out of line.
inline EfiStatus TranslateCsr(CsrAddress* record, uint32_t* address) {
  uint32_t offset = record->CsrOffset;
  uint32_t size = (offset >> CSR_SIZE_SHIFT) & CSR_SIZE_MASK;
  record->Attribute = (record->Attribute & ~(ATTRIBUTE_WIDTH_MASK << ATTRIBUTE_WIDTH_SHIFT)) |
                      size << ATTRIBUTE_WIDTH_SHIFT;

  uint32_t host = record->Host;
  if (host == 0) {
    *address = 0;
    return EFI_INVALID_PARAMETER;
  }
  uint32_t location = CsrLocation(record);
  if (MmioRead8(host + HOST_XLAT_CACHE_ENABLE) != 0 &&
      MmioRead32(host + HOST_XLAT_CACHE_KEY) == (offset & CSR_PAGE_MASK) &&
      MmioRead32(host + HOST_XLAT_CACHE_LOCATION) == location) {
    *address = MmioRead32(host + HOST_XLAT_CACHE_BASE) | (offset & CSR_REGISTER_OFFSET_MASK);
    return EFI_SUCCESS;
  }
  return TranslateCsrMiss(record, address);
}
