#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Boots OVMF32 with our files inserted on q35 and judges what the machine reports:
#   boot_ovmf.sh boot QEMU CODE VARS OUTDIR [SECONDS]  boot, then check
#   boot_ovmf.sh check OUTDIR                           check the logs of an earlier boot
#   boot_ovmf.sh refuses OUTDIR                         the check refuses changed copies of them
# The boot writes OUTDIR/debugcon.log (the test PEIM's report on port 0x402) and
# OUTDIR/serial.log (the firmware's console), and ends QEMU once the UEFI shell's prompt is on
# the serial console, or after SECONDS (default 180). The check passes when the shell was
# reached and every line of the test PEIM's report passes, the required ones included.
set -u
. "$(dirname "$0")/qemu_ovmf.sh"

check() {
  local out=$1 status=0 report bad line end passes
  if ! grep -q 'Shell> ' "$out/serial.log" 2>/dev/null; then
    echo "the boot did not reach the UEFI shell (no 'Shell> ' on the serial console)"
    status=1
  fi
  report=$(grep -a '^ovmf ' "$out/debugcon.log" 2>/dev/null)
  if [ -z "$report" ]; then
    echo "the test PEIM reported nothing on the debug port"
    return 1
  fi
  bad=$(printf '%s\n' "$report" | grep -av -e '^ovmf pass ' -e '^ovmf info ' -e '^ovmf end: ')
  if [ -n "$bad" ]; then
    echo "lines that do not pass:"; printf '%s\n' "$bad"; status=1
  fi
  # The facts the test must have seen, with the values the hardware must show.
  for line in \
    'ovmf pass lpc io enable 0x82: 0x00001405' \
    'ovmf pass lpc gen range 0 0x84: 0x00000A01' \
    'ovmf pass lpc io decode 0x80: 0x00000000' \
    'ovmf pass pei services pointer below the idt: ' \
    'ovmf pass earlyio image on its section alignment: yes' \
    'ovmf pass earlyio named in the pei apriori file: yes' \
    "ovmf pass earlyio found by the pei core's file search after it ran: yes" \
    'ovmf pass earlyio relocated where it lies (ran in place): ' \
    'ovmf pass host block allocate pages status: 0x00000000' \
    'ovmf pass host pcie read host bridge id: 0x29C08086' \
    'ovmf pass csr read host bridge id: 0x29C08086' \
    'ovmf pass csr read again host bridge id: 0x29C08086' \
    'ovmf pass block read lpc header words unlike port reads: 0x00000000' \
    'ovmf pass modify lpc interrupt line and pin: ' \
    'ovmf pass pcd test ppi located: yes' \
    'ovmf pass pcd empty table read host bridge id: 0x29C08086' \
    'ovmf pass pcd one entry read lpc 0x82: 0x00001405' \
    'ovmf pass pcd platform ppi located again: yes' \
    'ovmf pass pcd calls into slots other than get64 and getptr: 0x00000000' \
    'ovmf pass pcd calls for tokens other than 9 and 10: 0x00000000'; do
    if ! printf '%s\n' "$report" | grep -aqF -- "$line"; then
      echo "missing from the report: '$line'"; status=1
    fi
  done
  end=$(printf '%s\n' "$report" | grep -a '^ovmf end: ')
  passes=$(printf '%s\n' "$report" | grep -ac '^ovmf pass ')
  if [ "$end" != "ovmf end: $passes passed, 0 failed" ]; then
    echo "the report ends with '$end', expected 'ovmf end: $passes passed, 0 failed'"; status=1
  fi
  [ $status -eq 0 ] && echo "OVMF boot: the shell was reached, $passes checks of the test PEIM passed"
  return $status
}

shell_reached() {
  grep -q 'Shell> ' "$1/serial.log" 2>/dev/null
}

boot() {
  local qemu=$1 code=$2 vars=$3 out=$4 seconds=${5:-180}
  rm -f "$out/serial.log"
  ovmf_start "$qemu" "$code" "$vars" "$out" -serial file:"$out/serial.log" || exit 1
  ovmf_wait "$seconds" shell_reached "$out" || echo "no UEFI shell after $seconds s"
  ovmf_stop
  echo "boot took $(ovmf_ms) ms"
}

# Each change alone must make the check fail: a check that fails, a fact the hardware showed
# differently, a round that did not run, a boot that stopped before the shell.
refuses() {
  ovmf_refuses "$1" check 's/Shell> //' "a boot that did not reach the shell" \
    's/^ovmf pass csr read again host bridge id: .*/ovmf FAIL csr read again host bridge id: 0xFFFFFFFF expected 0x29C08086/' \
    's/^ovmf pass lpc io enable 0x82: 0x00001405/ovmf pass lpc io enable 0x82: 0x00000005/' \
    '/^ovmf pass pcd /d' \
    '/^ovmf end: /d'
}

ovmf_main "$@"
