// SPDX-License-Identifier: Apache-2.0
// Segment base resolution and the get-address operation for PCI Express records.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"
#include "platform/pei_pcd.h"
#include "regaccess/host_block.h"
#include "regaccess/records.h"

// The low half of the configuration base of the record's Segment, from the record's host
// block, else the PCD-provided segment table when its Length is non-zero, else the built-in
// table. A segment the chosen source does not hold, or a base of zero in both halves, gives
// the low half of the PCI Express base token. Only Segment and Host are read.
uint32_t ResolveSegmentBase(const PcieAddress* record);

// Stores the segment base plus Offset & 0x0FFFFFFF (modulo 2^32) at `address`. The first two
// arguments are not read. Returns 0.
EfiStatus EARLYIO_API PcieGetAddress(uint32_t ignored0, uint32_t ignored1, void* record,
                                     uint32_t* address);

// The low half of a base given as its two halves; a base of zero gives the low half of the PCI
// Express base token instead.
inline uint32_t SegmentBaseOrToken(uint32_t low, uint32_t high) {
  if ((low | high) == 0) {
    return static_cast<uint32_t>(PcdRead64(PCD_TOKEN_PCIE_BASE));
  }
  return low;
}

// ResolveSegmentBase for a host block: its arrays hold segments 0 and 1 only, and any other
// segment has no base.
inline uint32_t HostSegmentBase(uint32_t host, uint32_t segment) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (segment < HOST_SEGMENT_COUNT) {
    high = HostSegmentBaseHigh(host, segment);
    low = HostSegmentBaseLow(host, segment);
  }
  return SegmentBaseOrToken(low, high);
}
