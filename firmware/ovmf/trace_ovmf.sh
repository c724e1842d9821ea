#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Holds QEMU's own trace of EarlyIoInit under OVMF32 against the simulated board:
#   trace_ovmf.sh boot QEMU CODE VARS OUTDIR COMPARE EARLYIO [SECONDS]
#       boots the image on q35 with QEMU's trace of every port and memory-mapped register
#       access on, stops QEMU as soon as the test PEIM's report has ended (the trace grows by
#       megabytes a second; SECONDS, default 120, bounds the boot), then compares
#   trace_ovmf.sh compare OUTDIR COMPARE EARLYIO    compares the trace of an earlier boot
#   trace_ovmf.sh refuses OUTDIR COMPARE EARLYIO    the comparison refuses changed copies of it
# COMPARE is ovmf_trace_compare, EARLYIO the earlyio program. OUTDIR keeps trace.log (the trace
# without the ACPI timer's reads, which are nearly all of it), debugcon.log, board.json (the
# state the entry began on, from the trace) and sim.json (`earlyio boot` on that board).
set -u
. "$(dirname "$0")/qemu_ovmf.sh"

# The entry's port accesses against `earlyio boot` on the board the trace shows, and the test
# PEIM's memory-mapped configuration accesses against its rounds on the simulated board.
compare() {
  local out=$1 trace=$2 compare=$3 earlyio=$4 status=0
  "$compare" board "$trace" "$out/board.json" || return 2
  "$earlyio" boot --board "$out/board.json" --trace --json >"$out/sim.json" || return 2
  "$compare" entry "$trace" "$out/sim.json" || status=1
  "$compare" rounds "$trace" || status=1
  return $status
}

report_ended() {
  grep -q 'ovmf end: .* failed' "$1/debugcon.log" 2>/dev/null
}

boot() {
  local qemu=$1 code=$2 vars=$3 out=$4 seconds=$5
  rm -f "$out/qemu_trace.log" "$out/trace.log"
  ovmf_start "$qemu" "$code" "$vars" "$out" -serial null \
    -trace 'memory_region_ops_*' -trace 'pci_cfg_*' -D "$out/qemu_trace.log" || exit 2
  if ovmf_wait "$seconds" report_ended "$out"; then
    sleep 0.2 # the line's last byte
  else
    echo "the test PEIM's report did not end within $seconds s"
  fi
  # If QEMU has to be killed, what the comparison needs was written long before: the trace goes
  # on growing after the report.
  ovmf_stop
  echo "traced boot to the test PEIM's last line: $(ovmf_ms) ms," \
    "$(wc -c <"$out/qemu_trace.log") bytes of trace"
  grep -v "name 'acpi-tmr'" "$out/qemu_trace.log" >"$out/trace.log" || exit 2
  rm -f "$out/qemu_trace.log"
}

# Each change alone must make the comparison find a difference (status 1, not 2): a value the
# entry wrote, an access the entry left out, a 16-bit store of the rounds split into two byte
# stores, a read of the rounds made twice, and the rounds cut short (their last access dropped,
# so that QEMU's side is the first part of the simulated board's).
refuses() {
  local out=$1 compare=$2 earlyio=$3 status=0 n=0 change last
  # The rounds' last access: the last memory-mapped configuration access before the test
  # PEIM's last byte on 0x402.
  last=$(awk "/name 'pcie-mmcfg-mmio'/ { mmcfg = NR }
              /^memory_region_ops_write.* addr 0x402 / { last = mmcfg }
              END { print last }" "$out/trace.log")
  for change in \
    '0,/write.* addr 0xcfe value 0x1405 size 2/s//write cpu 0 addr 0xcfe value 0x1404 size 2/' \
    '0,/write.* addr 0x2f value 0x5 size 1 .*/{//d}' \
    "s/^\(memory_region_ops_write.* addr 0x\)\(b00f803c\) value 0xaa size 2\(.*\)/\1\2 value 0xaa size 1\3\n\1b00f803d value 0x0 size 1\3/" \
    '0,/read.* addr 0xb00f8082 value 0x1405 size 2 .*/{//p}' \
    "${last:-0}d"; do
    n=$((n + 1))
    mkdir -p "$out/changed$n"
    sed "$change" "$out/trace.log" >"$out/changed$n/trace.log" || return 2
    if cmp -s "$out/trace.log" "$out/changed$n/trace.log"; then
      echo "the change '$change' left the trace as it was"; status=1
      continue
    fi
    compare "$out/changed$n" "$out/changed$n/trace.log" "$compare" "$earlyio" \
      >"$out/changed$n/compare.log" 2>&1
    if [ $? -ne 1 ]; then
      echo "the comparison did not find the change '$change':"
      cat "$out/changed$n/compare.log"; status=1
    fi
  done
  [ $status -eq 0 ] && echo "the comparison found each of the $n changed traces"
  return $status
}

# QEMU ends with this script, however the script ends.
case ${1:-} in
  boot)
    shift
    boot "$1" "$2" "$3" "$4" "${7:-120}"
    compare "$4" "$4/trace.log" "$5" "$6" ;;
  compare) compare "$2" "$2/trace.log" "$3" "$4" ;;
  refuses) refuses "$2" "$3" "$4" ;;
  *) echo "usage: $0 boot QEMU CODE VARS OUTDIR COMPARE EARLYIO [SECONDS]" \
          "| compare OUTDIR COMPARE EARLYIO | refuses OUTDIR COMPARE EARLYIO" >&2
     exit 2 ;;
esac
