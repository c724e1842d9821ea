// SPDX-License-Identifier: Apache-2.0
/* q35 leaves the LPC bridge's I/O enable at 0x0005 and the decode and generic ranges at 0; the
 * module's entry opens the Super I/O configuration ports and the keyboard controller
 * (enable bits 13 and 12) and one generic window of four ports at 0x0A00. */
#include "config_port.h"
#include "report.h"
#include "rounds.h"

#define LPC_ID 0x00u
#define LPC_IO_DECODE 0x80u
#define LPC_IO_ENABLE 0x82u
#define LPC_GEN_RANGE 0x84u /* four 32-bit ranges */

void CheckLpcBridge(void) {
  ReportCheck("lpc bridge id", ConfigRead32(CONFIG_LPC_BRIDGE | LPC_ID), 0x29188086u);
  ReportCheck("lpc io decode 0x80", ConfigRead16(CONFIG_LPC_BRIDGE | LPC_IO_DECODE), 0x0000u);
  ReportCheck("lpc io enable 0x82", ConfigRead16(CONFIG_LPC_BRIDGE | LPC_IO_ENABLE), 0x1405u);
  ReportCheck("lpc gen range 0 0x84", ConfigRead32(CONFIG_LPC_BRIDGE | LPC_GEN_RANGE), 0x00000A01u);
  ReportCheck("lpc gen range 1 0x88", ConfigRead32(CONFIG_LPC_BRIDGE | (LPC_GEN_RANGE + 4)), 0);
  ReportCheck("lpc gen range 2 0x8c", ConfigRead32(CONFIG_LPC_BRIDGE | (LPC_GEN_RANGE + 8)), 0);
  ReportCheck("lpc gen range 3 0x90", ConfigRead32(CONFIG_LPC_BRIDGE | (LPC_GEN_RANGE + 12)), 0);
}
