// SPDX-License-Identifier: Apache-2.0
/* The test PEIM's rounds of checks; each reports its own lines. */
#ifndef OVMF_ROUNDS_H
#define OVMF_ROUNDS_H

#include <stdint.h>

#include "pei_interface.h"

/* The LPC bridge's decode registers as the module's entry left them, read through the ports. */
void CheckLpcBridge(void);

/* Finds EarlyIoInit in the firmware volumes by its user interface name and reports where its
 * PE32 image and entry point lie. */
void LocateEarlyIoInit(PeiServicesPointer services);

/* The memory-mapped configuration base from the host bridge's PCIEXBAR; 0 when disabled. */
uint32_t ReadPcieBase(void);

/* Register-access calls through RegisterAccessTable with a host block from AllocatePages. */
void RunHostBlockRound(PeiServicesPointer services, uint32_t pcie_base);

/* Register-access calls without a host block, against the test's PCD PPI reinstalled in
 * place of the platform's for the round. */
void RunPcdRound(PeiServicesPointer services, uint32_t pcie_base);

#endif /* OVMF_ROUNDS_H */
