#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs each fuzz target of the sanitized clang build (BUILD: its fuzz/ folder) for a number of
# seconds: first its regression inputs, then libFuzzer from the committed seed corpus and the
# build's own growing corpus.
# Each target runs on one core, so FUZZ_JOBS of them (default: the machine's cores) run at once.
# A finding fails the run, with the input saved under BUILD/findings/TARGET/.
#
#   run_fuzzers.sh BUILD SECONDS [TARGET...]     (SECONDS 0: no limit)
set -eu
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=${*:-"csr_translate_fuzz pcie_access_fuzz lpc_decode_fuzz fwimage_fuzz elf_pe32_fuzz"}
# The tool's input readers run as well when no target is named.
[ $# -gt 0 ] || targets="$targets tool_input_fuzz"

# One target: its regression inputs, then libFuzzer; one line of result, status 1 on a finding.
run_one() {
  target=$1
  binary=$build/$target
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  log=$build/logs/$target.log
  mkdir -p "$corpus" "$findings" "$build/logs"
  regressions=$here/regressions/$target
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$binary" "$regressions"/* >"$log" 2>&1 || {
      cat "$log" >&2
      echo "$target: a regression input fails" >&2
      return 1
    }
  fi
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" "$corpus" "$here/corpus/$target" >"$log" 2>&1; then
    summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 | sed 's/^#\([0-9]*\)[[:space:]]*DONE[[:space:]]*/\1 runs, /')
    echo "$target: ${seconds}s, ${summary:-done}, no finding"
  else
    tail -n 40 "$log" >&2
    echo "$target: FINDING, input saved in $findings/ (log: $log)" >&2
    return 1
  fi
}

jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 1)}
running=""
failed=0
for target in $targets; do
  run_one "$target" &
  running="$running $!"
  set -- $running
  if [ $# -ge "$jobs" ]; then
    wait "$1" || failed=1
    shift
    running="$*"
  fi
done
for pid in $running; do
  wait "$pid" || failed=1
done
exit $failed
