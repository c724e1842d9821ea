#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Holds QEMU's own trace of EarlyIoInit under OVMF32 against the simulated board:
#   trace_ovmf.sh boot QEMU CODE VARS OUTDIR COMPARE EARLYIO [SECONDS]
#       boots the image on q35 with QEMU's trace of every port and memory-mapped register
#       access on, stops QEMU as soon as the test PEIM's report has ended (the trace grows by
#       megabytes a second; SECONDS, default 120, bounds the boot), then compares
#   trace_ovmf.sh compare OUTDIR COMPARE EARLYIO    compares the trace of an earlier boot
#   trace_ovmf.sh refuses OUTDIR COMPARE EARLYIO    the comparison refuses changed copies of it
#   trace_ovmf.sh boot64 QEMU CODE VARS OUTDIR COMPARE EARLYIO [SECONDS]
#       the same for EarlyIoInitX64 in the 64-bit OVMF_CODE.fd, beside the X64 example PEIM:
#       QEMU is stopped once the example has said "done"; the entry's port accesses are
#       compared, its effects checked on the LPC bridge (QEMU's own record of configuration
#       writes to ICH9-LPC) and the Super I/O (the registers the script wrote), and the
#       example's report (q35's IDs through the service as through port 0xCF8)
#   trace_ovmf.sh refuses64 OUTDIR COMPARE EARLYIO  that comparison and check refuse changed copies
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

# The entry's effects, against the values the board needs: QEMU's last configuration write of
# each LPC bridge register up to the Super I/O exit key (I/O enable: Super I/O at 0x2E, the
# keyboard controller and the serial ports as they were; generic range 0: 0x0A00, four ports;
# I/O decode written back unchanged), and the Super I/O registers the script wrote while
# logical device 5 was selected (the keyboard controller at 0x60 and 0x64, interrupts 1 and
# 12, activated).
effects() {
  local trace=$1
  awk '
    /^pci_cfg_write ICH9-LPC / { lpc[$4] = $6 }
    /^memory_region_ops_write .* addr 0x2e value / {
      index_value = $9
      if (index_value == "0xaa" && entered) { exit }
      if (index_value == "0x87") { entered = 1 }
    }
    /^memory_region_ops_write .* addr 0x2f value / {
      if (index_value == "0x7") { device = $9 } else if (device == "0x5") { sio[index_value] = $9 }
    }
    function expect(what, seen, wanted) {
      if (seen != wanted) { printf "%s is %s, expected %s\n", what, seen == "" ? "not written" : seen, wanted; bad = 1 }
    }
    END {
      expect("LPC I/O decode (0x80)", lpc["@0x80"], "0x0")
      expect("LPC I/O enable (0x82)", lpc["@0x82"], "0x1405")
      expect("LPC generic range 0 (0x84)", lpc["@0x84"], "0xa01")
      expect("Super I/O device 5 I/O base 0 high (0x60)", sio["0x60"], "0x0")
      expect("Super I/O device 5 I/O base 0 low (0x61)", sio["0x61"], "0x60")
      expect("Super I/O device 5 I/O base 1 high (0x62)", sio["0x62"], "0x0")
      expect("Super I/O device 5 I/O base 1 low (0x63)", sio["0x63"], "0x64")
      expect("Super I/O device 5 interrupt 0 (0x70)", sio["0x70"], "0x1")
      expect("Super I/O device 5 interrupt 1 (0x72)", sio["0x72"], "0xc")
      expect("Super I/O device 5 activate (0x30)", sio["0x30"], "0x1")
      if (!bad) { print "entry effects: LPC bridge and Super I/O as the board needs them" }
      exit bad
    }' "$trace"
}

example64_done() {
  grep -aq '^example peim (clang x64): done$' "$1/debugcon.log" 2>/dev/null
}

# The X64 example's report: q35's LPC bridge (0x29188086) and host bridge (0x29C08086) IDs read
# through RegisterAccessTable (PCI Express, then CSR) as through port 0xCF8, and its return.
example64() {
  local log=$1 status=0 line
  for line in \
    'lpc bridge ids through the service 0x29188086' 'lpc bridge ids through port 0xcf8 0x29188086' \
    'host bridge ids as a csr 0x29c08086' 'host bridge ids through port 0xcf8 0x29c08086' 'done'; do
    if ! grep -aqxF -- "example peim (clang x64): $line" "$log" 2>/dev/null; then
      echo "missing from the X64 example's report: '$line'"; status=1
    fi
  done
  [ $status -eq 0 ] && echo "X64 example PEIM: q35's IDs through the service as through port 0xCF8"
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

# boot64 QEMU CODE VARS OUT SECONDS: the 64-bit machine, traced until the entry has run.
boot64() {
  local qemu=$1 code=$2 vars=$3 out=$4 seconds=$5
  rm -f "$out/qemu_trace.log" "$out/trace.log"
  OVMF_MACHINE="-machine q35" ovmf_start "$qemu" "$code" "$vars" "$out" -serial null \
    -trace 'memory_region_ops_*' -trace 'pci_cfg_*' -D "$out/qemu_trace.log" || exit 2
  ovmf_wait "$seconds" example64_done "$out" ||
    echo "the X64 example PEIM did not say 'done' within $seconds s"
  ovmf_stop
  echo "traced boot to the X64 example's last line: $(ovmf_ms) ms," \
    "$(wc -c <"$out/qemu_trace.log") bytes of trace"
  grep -v "name 'acpi-tmr'" "$out/qemu_trace.log" >"$out/trace.log" || exit 2
  rm -f "$out/qemu_trace.log"
}

compare64() {
  local out=$1 trace=$2 compare=$3 earlyio=$4 status=0
  "$compare" board "$trace" "$out/board.json" || return 2
  "$earlyio" boot --board "$out/board.json" --trace --json >"$out/sim.json" || return 2
  "$compare" entry "$trace" "$out/sim.json" || status=1
  effects "$trace" || status=1
  example64 "$out/debugcon.log" || status=1
  return $status
}

# Each change alone must make the 64-bit comparison or the effects check fail: a value the
# entry wrote to the LPC bridge, as the port and QEMU's bridge saw it; an access the entry left
# out; the keyboard controller's second interrupt written as another; an X64 example's read
# through the service that differs from the port's.
refuses64() {
  local out=$1 compare=$2 earlyio=$3 status=0 n=0 change
  for change in \
    '0,/write.* addr 0xcfe value 0x1405 size 2/s//write cpu 0 addr 0xcfe value 0x1404 size 2/;s/^\(pci_cfg_write ICH9-LPC .* @0x82 <- \)0x1405/\10x1404/' \
    '0,/write.* addr 0x2f value 0x5 size 1 .*/{//d}' \
    '0,/write.* addr 0x2f value 0xc size 1/s//write cpu 0 addr 0x2f value 0xd size 1/'; do
    n=$((n + 1))
    mkdir -p "$out/changed$n"
    sed "$change" "$out/trace.log" >"$out/changed$n/trace.log" || return 2
    if cmp -s "$out/trace.log" "$out/changed$n/trace.log"; then
      echo "the change '$change' left the trace as it was"; status=1
      continue
    fi
    cp "$out/debugcon.log" "$out/changed$n/debugcon.log" || return 2
    compare64 "$out/changed$n" "$out/changed$n/trace.log" "$compare" "$earlyio" \
      >"$out/changed$n/compare.log" 2>&1
    if [ $? -ne 1 ]; then
      echo "the comparison did not find the change '$change':"
      cat "$out/changed$n/compare.log"; status=1
    fi
  done
  n=$((n + 1))
  mkdir -p "$out/changed$n"
  cp "$out/trace.log" "$out/changed$n/trace.log" || return 2
  sed 's/^\(example peim (clang x64): host bridge ids as a csr\) .*/\1 0xffffffff/' \
    "$out/debugcon.log" >"$out/changed$n/debugcon.log" || return 2
  compare64 "$out/changed$n" "$out/changed$n/trace.log" "$compare" "$earlyio" \
    >"$out/changed$n/compare.log" 2>&1
  if [ $? -ne 1 ]; then
    echo "the comparison passed the X64 example's CSR read changed:"
    cat "$out/changed$n/compare.log"; status=1
  fi
  [ $status -eq 0 ] && echo "the comparison found each of the $n changed boots"
  return $status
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
  boot64)
    shift
    boot64 "$1" "$2" "$3" "$4" "${7:-120}"
    compare64 "$4" "$4/trace.log" "$5" "$6" ;;
  refuses64) refuses64 "$2" "$3" "$4" ;;
  *) echo "usage: $0 boot QEMU CODE VARS OUTDIR COMPARE EARLYIO [SECONDS]" \
          "| compare OUTDIR COMPARE EARLYIO | refuses OUTDIR COMPARE EARLYIO" >&2
     exit 2 ;;
esac
