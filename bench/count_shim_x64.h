// SPDX-License-Identifier: Apache-2.0
// TranslateCsrAddress of the module built in the Microsoft x64 convention, called from code in
// the host's convention (bench/count_instructions.cpp); the shim's own instructions are not
// counted.
#pragma once

#include <stdint.h>

#include "platform/efi_types.h"
#include "regaccess/records.h"

extern "C" __attribute__((sysv_abi, noinline)) EfiStatus CountTranslateCsrAddress(
    CsrAddress* record, uint32_t* address);
