// SPDX-License-Identifier: Apache-2.0
// The public header's record encoders as a C caller gets them (compiled as C11), for the
// record encoding tests.
#include "earlyio/register_access.h"

uint32_t CPcieOffset(uint8_t bus, uint32_t device, uint32_t function, uint32_t register_offset);
uint32_t CAttribute(uint32_t width_code);
uint32_t CCsrOffset(uint8_t box_type, uint8_t functional_block, uint32_t size_code,
                    uint32_t register_offset);
uint32_t CCsrLocation(uint8_t box_instance, uint8_t socket_id, uint16_t reserved);

uint32_t CPcieOffset(uint8_t bus, uint32_t device, uint32_t function, uint32_t register_offset) {
  return EarlyIoMakePcieOffset(bus, device, function, register_offset);
}
uint32_t CAttribute(uint32_t width_code) {
  return EarlyIoMakeAttribute(width_code);
}
uint32_t CCsrOffset(uint8_t box_type, uint8_t functional_block, uint32_t size_code,
                    uint32_t register_offset) {
  return EarlyIoMakeCsrOffset(box_type, functional_block, size_code, register_offset);
}
uint32_t CCsrLocation(uint8_t box_instance, uint8_t socket_id, uint16_t reserved) {
  return EarlyIoMakeCsrLocation(box_instance, socket_id, reserved);
}
