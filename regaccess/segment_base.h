// Segment base resolution and the get-address operation for PCI Express records.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"
#include "regaccess/records.h"

// The low half of the configuration base of the record's Segment, from the record's host
// block, else the PCD-provided segment table when its Length is non-zero, else the built-in
// table. A segment the chosen source does not hold, or a base of zero in both halves, gives
// the low half of the PCI Express base token. Only Segment and Host are read.
uint32_t ResolveSegmentBase(const PcieAddress* record);

// Stores the segment base plus Offset & 0x0FFFFFFF (modulo 2^32) at `address`. The first two
// arguments are not read. Returns 0.
EfiStatus PcieGetAddress(uint32_t ignored0, uint32_t ignored1, void* record, uint32_t* address);
