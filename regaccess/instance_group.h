// SPDX-License-Identifier: Apache-2.0
// InstanceGroupSize as the device and function rules of box types 7, 8 and 11 use it.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "regaccess/host_block.h"

// Reads InstanceGroupSize into *size. A size of 0 gives no quotient or remainder: that stops,
// and the caller returns 0 if the stop comes back.
inline bool ReadInstanceGroupSize(uint32_t host, uint32_t topology, uint32_t* size) {
  *size = TopologyInstanceGroupSize(topology);
  if (*size != 0) {
    return true;
  }
  FatalStop(host, "\nInvalid Instance Group Size %d. \n", static_cast<uint32_t>(0));
  return false;
}
