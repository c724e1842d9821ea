// SPDX-License-Identifier: Apache-2.0
// Fixed places of the boot harness on the emulated machine. The test image is linked at
// HARNESS_IMAGE_BASE; everything else lives in plain RAM above it. Shared with the assembly
// files, so only #defines.
#pragma once

#define HARNESS_IMAGE_BASE 0x00100000
#define HARNESS_STACK_TOP 0x00200000
#define HARNESS_HOST_BLOCK 0x00300000
#define HARNESS_HOST_BLOCK_SIZE 0x00048420

// Before each call into the module the harness fills this much stack below the call with the
// pattern; the lowest word that no longer holds it shows how deep the call went.
#define HARNESS_PAINT_BYTES 4096
#define HARNESS_PAINT_PATTERN 0x5AC3E1F7

// Values the harness leaves in port 0xCF8 before a call: a register no call should select.
#define HARNESS_CF8_MARKER 0x80FEDC00

// The access width checks turn paging on with the first 4 MiB in 4 KiB pages and the guard
// page not present: an access that reaches past the top of the width page faults.
#define HARNESS_PAGE_DIRECTORY 0x00500000
#define HARNESS_PAGE_TABLE 0x00501000
#define HARNESS_WIDTH_PAGE 0x003FE000
#define HARNESS_GUARD_PAGE 0x003FF000

#define HARNESS_EXIT_PORT 0xF4
#define HARNESS_DEBUGCON_PORT 0xE9
