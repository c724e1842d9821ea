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

#define HARNESS_EXIT_PORT 0xF4
#define HARNESS_DEBUGCON_PORT 0xE9
