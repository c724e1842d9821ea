// SPDX-License-Identifier: Apache-2.0
// Compiled with the module in the Microsoft x64 convention: the host-convention door through
// which the counting program calls TranslateCsrAddress, which has no EFIAPI declaration.
#include "bench/count_shim_x64.h"

#include "regaccess/csr_translate.h"

EfiStatus CountTranslateCsrAddress(CsrAddress* record, uint32_t* address) {
  return TranslateCsrAddress(0, 0, record, address);
}
