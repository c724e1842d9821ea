// Fatal-stop messages that more than one box lookup gives: one object each.
#pragma once

inline constexpr char kInvalidBoxTypeMessage[] = "\nInvalid Box Type %d. \n";
inline constexpr char kInvalidDfxInstanceMessage[] = "\nInvalid IIO DFX Box Instance Number %d. \n";
