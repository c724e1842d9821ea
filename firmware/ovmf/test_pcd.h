// SPDX-License-Identifier: Apache-2.0
/* The test's own PCD PPI: it answers token 9 (the PCI Express base) through Get64 and token 10
 * (a segment table) through GetPtr, and counts every call, so a round can tell which slots and
 * tokens the module used. */
#ifndef OVMF_TEST_PCD_H
#define OVMF_TEST_PCD_H

#include <stdint.h>

#include "pei_interface.h"

#define TEST_TOKEN_PCIE_BASE 9u
#define TEST_TOKEN_SEGMENT_TABLE 10u

/* The segment table token 10 points at: the ACPI MCFG layout, a 16-byte header then 16-byte
 * allocation entries (base, segment, start bus, end bus). */
typedef struct TestSegmentEntry {
  uint64_t BaseAddress;
  uint16_t Segment;
  uint8_t StartBus;
  uint8_t EndBus;
  uint32_t Reserved;
} TestSegmentEntry;

typedef struct TestSegmentTable {
  char Signature[4];
  uint32_t Length; /* 16 + 16 * entries; 0: no table */
  uint8_t HeaderBytes[8];
  TestSegmentEntry Entry[2];
} TestSegmentTable;
EARLYIO_STATIC_ASSERT(sizeof(TestSegmentTable) == 48);

typedef struct TestPcdCounts {
  uint32_t Get64Calls;
  uint32_t GetPtrCalls;
  uint32_t WrongTokens;    /* Get64 or GetPtr asked for any other token */
  uint32_t OtherSlotCalls; /* any slot but Get64 and GetPtr */
  uint32_t LastOtherSlot;  /* its index in the PPI */
} TestPcdCounts;

extern const PcdPpi TestPcdPpi;
extern TestPcdCounts TestPcd;
extern TestSegmentTable TestSegments;

/* Clears the counts; Get64(9) answers `pcie_base` from now on. */
void TestPcdReset(uint64_t pcie_base);

#endif /* OVMF_TEST_PCD_H */
