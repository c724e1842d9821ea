// SPDX-License-Identifier: Apache-2.0
/* Register-access calls without a host block: the module finds the segment base through the
 * PCD PPI, which for this round is the test's own (test_pcd.c), put in the platform's place
 * with ReInstallPpi and taken out again afterwards. */
#include <stddef.h>

#include "config_port.h"
#include "earlyio/register_access.h"
#include "report.h"
#include "rounds.h"
#include "test_pcd.h"

#define LPC_IO_ENABLE 0x82u

static void* LocatedPcdPpi(PeiServicesPointer services) {
  void* ppi = NULL;
  (*services)->LocatePpi(services, &PCD_PPI_GUID, 0, NULL, &ppi);
  return ppi;
}

static uint32_t ReadWithoutHost(uint32_t offset, uint32_t width) {
  EarlyIoPcieAddress record = {offset, 0, 0, width << EARLYIO_ATTRIBUTE_WIDTH_SHIFT, 0};
  uint32_t value = 0;
  RegisterAccessTable.Read[EARLYIO_ADDR_PCIE](&record, &value);
  return value;
}

/* Token 10 gives a table of Length 0: the module falls back to its built-in table, whose base
 * 0 sends it to token 9. */
static void EmptyTable(uint32_t pcie_base) {
  TestSegments.Length = 0;
  TestPcdReset(pcie_base);
  ReportCheck("pcd empty table read host bridge id",
              ReadWithoutHost(CONFIG_HOST_BRIDGE, EARLYIO_WIDTH_UINT32),
              ConfigRead32(CONFIG_HOST_BRIDGE));
  ReportTruth("pcd empty table getptr called", TestPcd.GetPtrCalls != 0);
  ReportTruth("pcd empty table get64 called", TestPcd.Get64Calls != 0);

  TestPcdReset(pcie_base);
  EarlyIoPcieAddress record = {CONFIG_LPC_BRIDGE | LPC_IO_ENABLE, 0, 0,
                               EARLYIO_WIDTH_UINT16 << EARLYIO_ATTRIBUTE_WIDTH_SHIFT, 0};
  uint32_t address = 0;
  RegisterAccessTable.GetAddress[EARLYIO_ADDR_PCIE](0, 0, &record, &address);
  ReportCheck("pcd empty table get address lpc 0x82", address,
              pcie_base + (CONFIG_LPC_BRIDGE | LPC_IO_ENABLE));
}

/* Token 10 gives one entry with segment 0's base: no token 9 read is needed. */
static void OneEntryTable(uint32_t pcie_base) {
  TestSegments.Length = 16 + 16;
  TestSegments.Entry[0].BaseAddress = pcie_base;
  TestSegments.Entry[0].StartBus = 0;
  TestSegments.Entry[0].EndBus = 0xFF;
  TestPcdReset(0); /* a token 9 read would give base 0 and the wrong register */
  ReportCheck("pcd one entry read lpc 0x82",
              ReadWithoutHost(CONFIG_LPC_BRIDGE | LPC_IO_ENABLE, EARLYIO_WIDTH_UINT16),
              ConfigRead16(CONFIG_LPC_BRIDGE | LPC_IO_ENABLE));
  ReportCheck("pcd one entry getptr calls", TestPcd.GetPtrCalls, 1);
  ReportCheck("pcd one entry get64 calls", TestPcd.Get64Calls, 0);
}

void RunPcdRound(PeiServicesPointer services, uint32_t pcie_base) {
  PpiDescriptor* platform = NULL;
  void* platform_ppi = NULL;
  EarlyIoStatus status =
      (*services)->LocatePpi(services, &PCD_PPI_GUID, 0, &platform, &platform_ppi);
  ReportCheck("pcd platform ppi located", status, EARLYIO_SUCCESS);
  if (status != EARLYIO_SUCCESS) {
    return;
  }
  static PpiDescriptor test_descriptor = {PPI_DESCRIPTOR_PPI | PPI_DESCRIPTOR_TERMINATE_LIST,
                                          &PCD_PPI_GUID, NULL};
  test_descriptor.Ppi = (void*)(uintptr_t)&TestPcdPpi;
  status = (*services)->ReInstallPpi(services, platform, &test_descriptor);
  ReportCheck("pcd test ppi reinstalled", status, EARLYIO_SUCCESS);
  if (status != EARLYIO_SUCCESS) {
    return;
  }
  ReportTruth("pcd test ppi located", LocatedPcdPpi(services) == &TestPcdPpi);

  EmptyTable(pcie_base);
  uint32_t other_calls = TestPcd.OtherSlotCalls;
  uint32_t wrong_tokens = TestPcd.WrongTokens;
  uint32_t last_other = TestPcd.LastOtherSlot;
  OneEntryTable(pcie_base);
  other_calls += TestPcd.OtherSlotCalls;
  wrong_tokens += TestPcd.WrongTokens;
  if (TestPcd.OtherSlotCalls != 0) {
    last_other = TestPcd.LastOtherSlot;
  }

  status = (*services)->ReInstallPpi(services, &test_descriptor, platform);
  ReportCheck("pcd platform ppi restored", status, EARLYIO_SUCCESS);
  ReportTruth("pcd platform ppi located again", LocatedPcdPpi(services) == platform_ppi);
  ReportCheck("pcd calls into slots other than get64 and getptr", other_calls, 0);
  if (other_calls != 0) {
    ReportInfo("pcd last other slot called", last_other);
  }
  ReportCheck("pcd calls for tokens other than 9 and 10", wrong_tokens, 0);
}
