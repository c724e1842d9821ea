// CSR address translation: a CsrAddress becomes a flat address in PCI Express memory-mapped
// configuration space, with a one-entry cache of the last translated 4 KB page in the host
// block.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"
#include "regaccess/records.h"

// Sets Attribute bits 11:8 from Size, then stores the register's flat address at `address`:
// from the host block's cache when it is enabled and holds this page, else through the bus,
// device and function lookups and the socket's segment base, refilling the cache. The first
// two arguments are not read. Returns 0; a record without a host block gets flat address 0 and
// EFI_INVALID_PARAMETER, and nothing beyond the record is read.
EfiStatus TranslateCsrAddress(uint32_t ignored0, uint32_t ignored1, CsrAddress* record,
                              uint32_t* address);

// TranslateCsrAddress under the operation table's get-address signature.
EfiStatus CsrGetAddress(uint32_t ignored0, uint32_t ignored1, void* record, uint32_t* address);

// Puts the bus, device and function of the record's box into bits 27:12 of out's Offset (the
// lookups run once each, in that order) and the socket into out's Segment. `topology` is the
// physical address of the host block's CsrTopology. Every other bit and field of out is kept.
void ComposeCsrPcieOffset(const CsrAddress* record, uint32_t topology, PcieAddress* out);
