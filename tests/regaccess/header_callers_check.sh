#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The public header as callers include it: clashing_caller.c, which keeps EFI and platform
# names of its own, compiles as C11 and as C++17 with clang (PE32 target) and with MinGW GCC,
# warnings as errors; and in C++ a record field out of range refuses to compile in a constant
# expression, while the same call in range compiles.
#   header_callers_check.sh ROOT CLANG MINGW_CC MINGW_CXX
set -eu
root=$1
clang=$2
mingw_cc=$3
mingw_cxx=$4
caller=$root/tests/regaccess/clashing_caller.c
common="-ffreestanding -fsyntax-only -Wall -Wextra -Wpedantic -Werror -I$root/include"
clang_common="--target=i686-pc-windows-msvc -nostdlibinc $common"
status=0

compiles() {
  name=$1
  shift
  if "$@"; then
    echo "compiles: $name"
  else
    echo "FAILED: $name"
    status=1
  fi
}
# shellcheck disable=SC2086
compiles "clang C11" "$clang" $clang_common -x c -std=c11 "$caller"
# shellcheck disable=SC2086
compiles "clang C++17" "$clang" $clang_common -x c++ -std=c++17 "$caller"
# shellcheck disable=SC2086
compiles "MinGW C11" "$mingw_cc" $common -x c -std=c11 "$caller"
# shellcheck disable=SC2086
compiles "MinGW C++17" "$mingw_cxx" $common -x c++ -std=c++17 "$caller"

# constant EXPRESSION: 0 when a C++ static_assert on it compiles.
constant() {
  printf '#include "earlyio/register_access.h"\nstatic_assert(%s != 0xFFFFFFFFu, "");\n' "$1" |
    # shellcheck disable=SC2086
    "$clang" $clang_common -x c++ -std=c++17 - 2>/dev/null
}
for call in "EarlyIoMakePcieOffset(0, 32, 0, 0)" "EarlyIoMakePcieOffset(0, 0, 8, 0)" \
            "EarlyIoMakePcieOffset(0, 0, 0, 0x1000)" "EarlyIoMakeAttribute(16)" \
            "EarlyIoMakeCsrOffset(0, 0, 4, 0)" "EarlyIoMakeCsrOffset(0, 0, 0, 0x1000)"; do
  if constant "$call"; then
    echo "FAILED: $call compiles as a constant"
    status=1
  else
    echo "refused as a constant: $call"
  fi
done
for call in "EarlyIoMakePcieOffset(0, 31, 7, 0xFFF)" "EarlyIoMakeAttribute(15)" \
            "EarlyIoMakeCsrOffset(0, 0, 3, 0xFFF)"; do
  if constant "$call"; then
    echo "compiles as a constant: $call"
  else
    echo "FAILED: $call does not compile as a constant"
    status=1
  fi
done
exit $status
