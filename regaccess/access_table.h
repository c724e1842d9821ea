// SPDX-License-Identifier: Apache-2.0
// The register-access service's operation table: four rows (get address, read, write, modify)
// of three address types. The table, its operation types and the address types are public
// (earlyio/register_access.h).
#pragma once

#include "earlyio/register_access.h"
