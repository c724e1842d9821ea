// SPDX-License-Identifier: Apache-2.0
/* The test PEIM: dispatched after memory is installed, it reports on the debug port what the
 * module's entry left on the LPC bridge, where the PEI services pointer lies, and rounds of
 * calls through RegisterAccessTable (linked from the register-access library) with the real
 * PEI services. It always returns success: the boot goes on, and the report is judged from
 * outside. */
#include "config_port.h"
#include "earlyio/register_access.h"
#include "pei_interface.h"
#include "port_io.h"
#include "report.h"
#include "rounds.h"

const PeiGuid PCD_PPI_GUID = {
    0x06E81C58, 0x4AD7, 0x44BC, {0x83, 0x90, 0xF1, 0x02, 0x65, 0xF7, 0x24, 0x80}};

#define HOST_BRIDGE_PCIEXBAR 0x60u /* enable bit 0, length bits 2:1, base above */

uint32_t ReadPcieBase(void) {
  uint32_t low = ConfigRead32(CONFIG_HOST_BRIDGE | HOST_BRIDGE_PCIEXBAR);
  uint32_t high = ConfigRead32(CONFIG_HOST_BRIDGE | (HOST_BRIDGE_PCIEXBAR + 4));
  static const uint32_t base_mask[4] = {0xF0000000u, 0xF8000000u, 0xFC000000u, 0};
  ReportInfo("pciexbar", low);
  ReportTruth("pciexbar enabled below 4 GiB", (low & 1) != 0 && high == 0);
  return (low & 1) != 0 ? low & base_mask[(low >> 1) & 3] : 0;
}

EarlyIoStatus TestPeimEntry(const void* file, PeiServicesPointer services);

EarlyIoStatus TestPeimEntry(const void* file, PeiServicesPointer services) {
  ReportInfo("test peim file", (uint32_t)(uintptr_t)file);
  CheckLpcBridge();
  ReportCheck("pei services pointer below the idt", Load32(IdtBase() - 4),
              (uint32_t)(uintptr_t)services);
  LocateEarlyIoInit(services);
  uint32_t pcie_base = ReadPcieBase();
  if (pcie_base != 0) {
    RunHostBlockRound(services, pcie_base);
    RunPcdRound(services, pcie_base);
  }
  ReportEnd();
  return EARLYIO_SUCCESS;
}
