// SPDX-License-Identifier: Apache-2.0
// Opening and closing the LPC bridge's legacy I/O windows for board devices.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"

// Opens the window of a device kind at base (base 0 closes it); the selector is read only
// for serial ports (0 = first, other = second). Rewrites LPC_IO_DECODE and then LPC_IO_ENABLE,
// each followed by its mirror. EFI_UNSUPPORTED, with no access made, for a kind or base
// without a window; EFI_OUT_OF_RESOURCES when a generic window was needed and none was free
// (the two registers are still rewritten).
EfiStatus ProgramLpcDecode(uint32_t device_kind, uint16_t base, uint8_t selector);

// Takes the first generic range register, by index, that is free or already holds base,
// and makes it a four-port window at base. EFI_OUT_OF_RESOURCES, writing nothing, when all
// four are in use for other bases.
EfiStatus ClaimGenericIoRange(uint16_t base);
