// SPDX-License-Identifier: Apache-2.0
// The module's entry point, called once by the PEI Foundation.
#pragma once

#include "platform/efi_types.h"

// Opens the board's LPC windows, then configures the Super I/O keyboard controller. Neither
// argument is read; always returns EFI_SUCCESS. EFIAPI, as the PEI Foundation calls it.
extern "C" EfiStatus EARLYIO_API EarlyIoInitEntry(const void* FileHandle,
                                                  const void* const* PeiServices);
