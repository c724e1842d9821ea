// SPDX-License-Identifier: Apache-2.0
// The Super I/O's configuration registers as the start-up script reaches them through the
// index/data ports: chip-level registers below 0x30, then the selected logical device's
// (Plug and Play ISA configuration layout).
#pragma once

#include <stdint.h>

// Written to the index port: two entry keys in a row enter configuration mode, the exit key
// leaves it.
constexpr uint8_t SIO_ENTRY_KEY = 0x87;
constexpr uint8_t SIO_EXIT_KEY = 0xAA;

// Chip-level registers.
constexpr uint8_t SIO_LOGICAL_DEVICE = 0x07;  // selects the logical device of 0x30 and up
constexpr uint8_t SIO_FIRST_DEVICE_REGISTER = 0x30;
// Chip-specific registers the start-up script clears bits of (bit 6 of 0x24, bit 0 of 0x2A).
constexpr uint8_t SIO_CHIP_REGISTER_24 = 0x24;
constexpr uint8_t SIO_CHIP_REGISTER_2A = 0x2A;

// Registers of the selected logical device.
constexpr uint8_t SIO_ACTIVATE = 0x30;  // bit 0: the device decodes its resources
constexpr uint8_t SIO_IO_BASE0_HIGH = 0x60;
constexpr uint8_t SIO_IO_BASE0_LOW = 0x61;
constexpr uint8_t SIO_IO_BASE1_HIGH = 0x62;
constexpr uint8_t SIO_IO_BASE1_LOW = 0x63;
constexpr uint8_t SIO_INTERRUPT0 = 0x70;  // bits 3:0: interrupt level
constexpr uint8_t SIO_INTERRUPT1 = 0x72;
constexpr uint8_t SIO_DEVICE_REGISTER_F0 = 0xF0;  // device-specific; the script sets it to 0x83
constexpr uint8_t SIO_ACTIVATE_ON = 0x01;

// The board Super I/O's logical devices, as SIO_LOGICAL_DEVICE selects them; the start-up
// script programs the keyboard controller alone.
constexpr uint8_t SIO_DEVICE_KBC = 0x05;

// Names of the registers above, for the tools that explain the script; registers not listed
// are chip- or device-specific.
struct SioRegisterName {
  uint8_t Index;
  bool DeviceRegister;  // a register of the selected logical device
  const char* Name;
};
inline constexpr SioRegisterName SIO_REGISTER_NAMES[] = {
    {SIO_LOGICAL_DEVICE, false, "logical device select"},
    {SIO_ACTIVATE, true, "activate"},
    {SIO_IO_BASE0_HIGH, true, "I/O base 0, high byte"},
    {SIO_IO_BASE0_LOW, true, "I/O base 0, low byte"},
    {SIO_IO_BASE1_HIGH, true, "I/O base 1, high byte"},
    {SIO_IO_BASE1_LOW, true, "I/O base 1, low byte"},
    {SIO_INTERRUPT0, true, "interrupt 0"},
    {SIO_INTERRUPT1, true, "interrupt 1"},
};
