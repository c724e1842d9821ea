#!/bin/sh
# Counts, under callgrind, the instructions of one cache-missing TranslateCsrAddress and of one
# EarlyIoInitEntry on the plain-memory backend, callees included, and writes them as
# "name instructions" lines.
#
#   count_instructions.sh COUNT_PROGRAM OUTPUT_FILE
set -eu
program=$1
output=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
calls=100

# count NAME OPERATION FUNCTION_PATTERN
count() {
  valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" --collect-atstart=no \
    --toggle-collect="$3" "$program" "$2" "$calls" >"$work/$1.log" 2>&1 || {
    cat "$work/$1.log" >&2
    exit 1
  }
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/$1.out")
  if [ -z "$total" ]; then
    total=$(sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$work/$1.out")
  fi
  echo "$1 $((total / calls))"
}

{
  count TranslateCsrAddress_miss miss 'TranslateCsrAddress*'
  count EarlyIoInitEntry entry 'EarlyIoInitEntry'
} >"$output"
cat "$output"
