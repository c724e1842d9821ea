// SPDX-License-Identifier: Apache-2.0
// The register-access service's operation table: four rows (get address, read, write, modify)
// of three address types. The table, its operation types and the address types are public
// (earlyio/register_access.h; the module's names for them are in public_names.h).
#pragma once

#include "regaccess/public_names.h"
