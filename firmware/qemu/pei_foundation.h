// SPDX-License-Identifier: Apache-2.0
// The harness's stand-in for the PEI Foundation: an IDT with the PEI services pointer in the 4
// bytes below its base, a services table whose LocatePpi knows only the PCD PPI, and a PCD PPI
// that answers token 9 (configuration base) and token 10 (segment table). Both tables are laid
// out here as published, every slot filled: a call through any slot but LocatePpi, Get64 and
// GetPtr is reported and counted.
#pragma once

#include <stdint.h>

// Counts of the calls the module made into the services and the PPI.
struct PeiCallCounts {
  uint32_t LocatePpi;
  uint32_t LocatePpiFound;
  uint32_t LocatePpiOddArguments;  // services pointer, instance or descriptor not as passed
  uint32_t Get64;
  uint32_t GetPtr;
  uint32_t Unexpected;         // a token other than 9 to Get64 or 10 to GetPtr
  uint32_t ServicesWrongSlot;  // a call through any other slot of the services table
  uint32_t PcdWrongSlot;       // a call through any other slot of the PCD PPI
};
extern PeiCallCounts PeiCalls;

// The writable segment table that token 10 points to: header and eight entries.
struct PcdSegmentTable {
  uint32_t Signature;
  uint32_t Length;
  uint8_t HeaderBytes[4];
  uint32_t Reserved;
  struct {
    uint32_t BaseLow;
    uint32_t BaseHigh;
    uint16_t Segment;
    uint8_t StartBus;
    uint8_t EndBus;
    uint32_t Reserved;
  } Entries[8];
};
extern PcdSegmentTable PcdSegments;

// Loads the IDT (every vector reports an exception and stops) with the services pointer below
// it, and makes token 9 answer `pcie_base`.
void InstallPeiFoundation(uint64_t pcie_base);

// The word below the IDT base, as the module finds it.
uint32_t PeiServicesPointer();
uint32_t PeiCallTotal();
