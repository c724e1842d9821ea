// SPDX-License-Identifier: Apache-2.0
// Fatal-stop messages that more than one box lookup gives: one object each. The device and
// function lookups write "Box Type" in two words; the bus lookup has its own "BoxType" message.
#pragma once

inline constexpr char DEVICE_FUNCTION_BOX_TYPE_MESSAGE[] = "\nInvalid Box Type %d. \n";
inline constexpr char INVALID_DFX_INSTANCE_MESSAGE[] =
    "\nInvalid IIO DFX Box Instance Number %d. \n";
