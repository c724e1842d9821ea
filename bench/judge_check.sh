#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Checks how earlyio_bench judges instruction counts, without timing anything: the `CsrRead` hit
# at its target of 62 instructions is met, one more is a NO and exit status 3, and a judged row
# missing from the counts is a NO as well.
#
#   judge_check.sh BENCH_PROGRAM
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# judge NAME EXPECTED_STATUS ROW_PATTERN: runs the judge on $work/NAME and checks its exit status
# and that one line of the table matches ROW_PATTERN. X64 counts, when $work/NAME.x64 exists,
# are given with --instructions-x64.
judge() {
  status=0
  x64=
  if [ -f "$work/$1.x64" ]; then
    x64=--instructions-x64=$work/$1.x64
  fi
  "$program" --benchmark_filter='^$' --instructions="$work/$1" $x64 >"$work/$1.out" \
    2>/dev/null || status=$?
  if [ "$status" -ne "$2" ]; then
    echo "judge_check.sh: $1: exit status $status, expected $2" >&2
    cat "$work/$1.out" >&2
    exit 1
  fi
  if ! grep -Eq "$3" "$work/$1.out"; then
    echo "judge_check.sh: $1: no line matches: $3" >&2
    cat "$work/$1.out" >&2
    exit 1
  fi
}

# The counts callgrind gave when the targets were set.
cat >"$work/measured" <<'COUNTS'
TranslateCsrAddress_miss 196
EarlyIoInitEntry 1174
TranslateCsrAddress_hit 40
TranslateCsrAddress_hit_baseline 35
CsrRead_hit 62
CsrRead_hit_baseline 39
PcieBlockRead_64 570
PcieBlockRead_64_baseline 452
COUNTS
sed 's/^CsrRead_hit 62$/CsrRead_hit 63/' "$work/measured" >"$work/over"
grep -v '^PcieBlockRead_64 ' "$work/measured" >"$work/missing"

judge measured 0 '^CsrRead, cache hit .* 62 +39 +<= 62 +yes$'
judge over 3 '^CsrRead, cache hit .* 63 +39 +<= 62 +NO$'
judge over 3 '^1 target\(s\) missed$'
judge missing 3 '^PcieBlockRead, 64 double words .* - +452 +<= 570 +NO$'

# The X64 column: each row's X64 count and its difference from the row's count, over the
# target without a NO; a row the X64 file lacks shows a dash.
cp "$work/measured" "$work/x64"
sed -e 's/^CsrRead_hit 62$/CsrRead_hit 68/' \
  -e 's/^TranslateCsrAddress_miss 196$/TranslateCsrAddress_miss 186/' -e '/^EarlyIoInitEntry /d' \
  "$work/measured" >"$work/x64.x64"
judge x64 0 '^CsrRead, cache hit .* 62 +39 +<= 62 +yes +68 \(\+9\.7%\)$'
judge x64 0 '^TranslateCsrAddress, cache miss .* 196 +- +<= 196 +yes +186 \(-5\.1%\)$'
judge x64 0 '^EarlyIoInitEntry .* 1174 +- +- +- +-$'
judge x64 0 '^every target met$'
