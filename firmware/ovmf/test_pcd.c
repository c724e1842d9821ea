// SPDX-License-Identifier: Apache-2.0
#include "test_pcd.h"

#include <stddef.h>

// TestPcd holds the counts a round reads after its calls. TestSegments is the table GetPtr(10)
// hands out, and nothing here fills it.
TestPcdCounts TestPcd;
TestSegmentTable TestSegments;
// Set only by TestPcdReset and returned by TestGet64 for token 9.
static uint64_t PcieBase;

// Copying a zeroed local clears all five counts, LastOtherSlot included, so a round that calls
// this first sees only its own calls.
void TestPcdReset(uint64_t pcie_base) {
  TestPcdCounts zero = {0, 0, 0, 0, 0};
  TestPcd = zero;
  PcieBase = pcie_base;
}

static uint64_t TestGet64(uint32_t token) {
  ++TestPcd.Get64Calls;
  // Any token but 9 answers 0 and counts as a wrong token, so a caller asking for the wrong token
  // gets no base.
  if (token != TEST_TOKEN_PCIE_BASE) {
    ++TestPcd.WrongTokens;
    return 0;
  }
  return PcieBase;
}

static void* TestGetPtr(uint32_t token) {
  ++TestPcd.GetPtrCalls;
  // Any token but 10 answers NULL rather than the table, and is counted the same way.
  if (token != TEST_TOKEN_SEGMENT_TABLE) {
    ++TestPcd.WrongTokens;
    return NULL;
  }
  return &TestSegments;
}

static void OtherSlot(uint32_t slot) {
  // Each stray call overwrites LastOtherSlot, so only the most recent slot index survives;
  // OtherSlotCalls keeps the total.
  ++TestPcd.OtherSlotCalls;
  TestPcd.LastOtherSlot = slot;
}

/* One stub per slot that must stay unused; the caller pops its own arguments, so a stub with
 * none serves every signature. Its result (0 in EDX:EAX) answers any return type. */
#define OTHER_SLOT(name)                               \
  static uint64_t Other##name(void) {                  \
    OtherSlot((uint32_t)(offsetof(PcdPpi, name) / 4)); \
    return 0;                                          \
  }
// The slot index is the member's byte offset divided by 4, one per 4-byte function pointer: SetSku
// at offset 0 reports 0, and Get8 at offset 4 reports 1.
OTHER_SLOT(SetSku)
OTHER_SLOT(Get8)
OTHER_SLOT(Get16)
OTHER_SLOT(Get32)
OTHER_SLOT(GetBool)
OTHER_SLOT(GetSize)
OTHER_SLOT(Get8Ex)
OTHER_SLOT(Get16Ex)
OTHER_SLOT(Get32Ex)
OTHER_SLOT(Get64Ex)
OTHER_SLOT(GetPtrEx)
OTHER_SLOT(GetBoolEx)
OTHER_SLOT(GetSizeEx)
OTHER_SLOT(Set8)
OTHER_SLOT(Set16)
OTHER_SLOT(Set32)
OTHER_SLOT(Set64)
OTHER_SLOT(SetPtr)
OTHER_SLOT(SetBool)
OTHER_SLOT(Set8Ex)
OTHER_SLOT(Set16Ex)
OTHER_SLOT(Set32Ex)
OTHER_SLOT(Set64Ex)
OTHER_SLOT(SetPtrEx)
OTHER_SLOT(SetBoolEx)
OTHER_SLOT(CallbackOnSet)
OTHER_SLOT(CancelCallback)
OTHER_SLOT(GetNextToken)
OTHER_SLOT(GetNextTokenSpace)

#define SLOT(type, name) (type)(void (*)(void)) Other##name

const PcdPpi TestPcdPpi = {
    SLOT(PcdSetSku, SetSku),
    SLOT(PcdGet8, Get8),
    SLOT(PcdGet16, Get16),
    SLOT(PcdGet32, Get32),
    TestGet64,
    TestGetPtr,
    SLOT(PcdGetBool, GetBool),
    SLOT(PcdGetSize, GetSize),
    SLOT(PcdOtherService, Get8Ex),
    SLOT(PcdOtherService, Get16Ex),
    SLOT(PcdOtherService, Get32Ex),
    SLOT(PcdOtherService, Get64Ex),
    SLOT(PcdOtherService, GetPtrEx),
    SLOT(PcdOtherService, GetBoolEx),
    SLOT(PcdOtherService, GetSizeEx),
    SLOT(PcdOtherService, Set8),
    SLOT(PcdOtherService, Set16),
    SLOT(PcdOtherService, Set32),
    SLOT(PcdOtherService, Set64),
    SLOT(PcdOtherService, SetPtr),
    SLOT(PcdOtherService, SetBool),
    SLOT(PcdOtherService, Set8Ex),
    SLOT(PcdOtherService, Set16Ex),
    SLOT(PcdOtherService, Set32Ex),
    SLOT(PcdOtherService, Set64Ex),
    SLOT(PcdOtherService, SetPtrEx),
    SLOT(PcdOtherService, SetBoolEx),
    SLOT(PcdOtherService, CallbackOnSet),
    SLOT(PcdOtherService, CancelCallback),
    SLOT(PcdOtherService, GetNextToken),
    SLOT(PcdOtherService, GetNextTokenSpace),
};
