// SPDX-License-Identifier: Apache-2.0
// Box types and the bus, device and function lookups of CSR translation.
#pragma once

#include <stdint.h>

#include "regaccess/public_names.h"  // BoxType

// `host` is the host block address (handed to FatalStop only); `topology` the address of its
// CsrTopology. Each lookup returns its number, or what the rules give after a fatal stop that
// came back.
uint32_t LookupBoxBus(uint32_t host, uint8_t socket_id, uint8_t box_type, uint8_t box_instance,
                      uint8_t functional_block, uint32_t topology);
uint32_t LookupBoxDevice(uint32_t host, uint8_t box_type, uint8_t box_instance,
                         uint8_t functional_block, uint32_t topology);
uint32_t LookupBoxFunction(uint32_t host, uint8_t box_type, uint8_t box_instance,
                           uint8_t functional_block, uint32_t topology);

constexpr uint32_t BOX_FUNCTION_COLUMNS = 8;
// The CPU type 0 plane: row = box type, column = functional block (or instance in its group).
extern const uint8_t BoxFunctionTable[BOX_TYPE_COUNT][BOX_FUNCTION_COLUMNS];
constexpr uint32_t BOX12_DEVICE_COUNT = 5;
extern const uint8_t Box12DeviceTable[BOX12_DEVICE_COUNT];
