// SPDX-License-Identifier: Apache-2.0
// Keys that several JSON answers share, written the same way in each.
#pragma once

#include <stdint.h>

#include "tools/vocabulary/json_out.h"

namespace earlyio {

// `, "bus": B, "device": D, "function": F`: where a configuration access lands.
inline void WriteBusDeviceFunction(JsonOut& json, uint32_t bus, uint32_t device,
                                   uint32_t function) {
  json.Raw(", \"bus\": ").Uint(bus);
  json.Raw(", \"device\": ").Uint(device);
  json.Raw(", \"function\": ").Uint(function);
}

}  // namespace earlyio
