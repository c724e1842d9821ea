#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Counts, under callgrind, the instructions of one call of each measured operation and of the
# bare work it is compared with, on the plain-memory backend, callees included, and writes them
# as "name instructions" lines. Each operation runs CALLS and then 2 * CALLS times: the
# difference, divided by CALLS, leaves out the scene's set-up and the cache's first fill.
#
#   count_instructions.sh COUNT_PROGRAM OUTPUT_FILE
set -eu
program=$1
output=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
calls=100

# total NAME OPERATION FUNCTION_PATTERN CALLS: instructions inside the function, all calls.
total() {
  valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" --collect-atstart=no \
    --toggle-collect="$3" "$program" "$2" "$4" >"$work/$1.log" 2>&1 || {
    cat "$work/$1.log" >&2
    exit 1
  }
  sum=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/$1.out")
  if [ -z "$sum" ]; then
    sum=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/$1.out")
  fi
  if [ -z "$sum" ]; then
    echo "count_instructions.sh: no total in callgrind's output for $1" >&2
    exit 1
  fi
  echo "$sum"
}

# count NAME OPERATION FUNCTION_PATTERN
count() {
  once=$(total "$1" "$2" "$3" "$calls")
  twice=$(total "$1" "$2" "$3" $((2 * calls)))
  echo "$1 $(((twice - once) / calls))"
}

{
  count TranslateCsrAddress_miss miss 'TranslateCsrAddress*'
  count EarlyIoInitEntry entry 'EarlyIoInitEntry'
  count TranslateCsrAddress_hit hit 'TranslateCsrAddress*'
  count TranslateCsrAddress_hit_baseline hit_baseline 'BaselineTranslateHit'
  count CsrRead_hit read 'CsrRead(*'
  count CsrRead_hit_baseline read_baseline 'BaselineCsrReadHit'
  count PcieBlockRead_64 block 'PcieBlockRead(*'
  count PcieBlockRead_64_baseline block_baseline 'BaselineBlockRead'
} >"$output"
cat "$output"
