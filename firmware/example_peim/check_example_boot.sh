#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Boots OVMF32 with the example PEIMs on q35 and judges their reports on the debug console:
#   check_example_boot.sh boot QEMU CODE VARS OUTDIR [SECONDS]  boot, then check
#   check_example_boot.sh check OUTDIR                           check an earlier boot's logs
#   check_example_boot.sh refuses OUTDIR                         the check refuses changed logs
# The image holds four builds of example_peim.c, run in this order once memory is installed:
# clang, MinGW GCC, GCC for ELF (turned into PE32 by `earlyio image pe32`), and the clang build
# linked with the debug library whose last CSR read names an absent socket. That read stops,
# so the boot never ends by itself: QEMU is ended once the stop's report is on port 0x402
# (OUTDIR/debugcon.log), or after SECONDS (default 120). The firmware's console, where the
# debug library's stop writes too, is OUTDIR/serial.log.
set -u
. "$(dirname "$0")/../ovmf/qemu_ovmf.sh"

# q35's IDs, vendor 0x8086: the LPC bridge ICH9 (device 0x2918) at 00:1f.0, the host bridge
# (device 0x29C0) at 00:00.0.
LPC_IDS=0x29188086
HOST_IDS=0x29c08086

check() {
  local out=$1 status=0 name line stop
  for name in clang gcc elf stop; do
    for line in \
      "example peim ($name): lpc bridge ids through the service $LPC_IDS" \
      "example peim ($name): lpc bridge ids through port 0xcf8 $LPC_IDS" \
      "example peim ($name): host bridge ids as a csr $HOST_IDS" \
      "example peim ($name): host bridge ids through port 0xcf8 $HOST_IDS"; do
      if ! grep -aqxF -- "$line" "$out/debugcon.log" 2>/dev/null; then
        echo "missing from the debug console: '$line'"; status=1
      fi
    done
  done
  for name in clang gcc elf; do
    if ! grep -aqxF "example peim ($name): done" "$out/debugcon.log" 2>/dev/null; then
      echo "the $name build did not return"; status=1
    fi
  done
  # The stop: its report follows the request that made it, and the call never returns.
  stop=$(sed -n '/^example peim (stop): csr read of socket 1, which is absent$/,$p' \
    "$out/debugcon.log" 2>/dev/null)
  for line in 'fatal stop: Invalid Socket Id 1.' 'fatal stop arguments: 1'; do
    if ! printf '%s\n' "$stop" | grep -aqxF -- "$line"; then
      echo "missing from the debug console after the absent socket's read: '$line'"; status=1
    fi
    if ! tr -d '\r' <"$out/serial.log" 2>/dev/null | grep -aqxF -- "$line"; then
      echo "missing from COM1: '$line'"; status=1
    fi
  done
  if ! printf '%s\n' "$stop" | grep -aqE '^fatal stop return address: 0x[0-9A-F]{8}$' ||
     ! printf '%s\n' "$stop" | grep -aqE '^fatal stop host block: 0x[0-9A-F]{8}$'; then
    echo "the stop's report lacks its return address or host block"; status=1
  fi
  if grep -aqF 'example peim (stop): done' "$out/debugcon.log" 2>/dev/null; then
    echo "the read of an absent socket returned"; status=1
  fi
  [ $status -eq 0 ] && echo "example PEIM: the clang, GCC and ELF builds read q35's IDs through the service as through port 0xCF8; the debug library's stop named the absent socket"
  return $status
}

stop_reported() {
  grep -aq '^fatal stop host block: ' "$1/debugcon.log" 2>/dev/null
}

boot() {
  local qemu=$1 code=$2 vars=$3 out=$4 seconds=${5:-120}
  rm -f "$out/serial.log"
  ovmf_start "$qemu" "$code" "$vars" "$out" -serial file:"$out/serial.log" || exit 1
  if ovmf_wait "$seconds" stop_reported "$out"; then
    sleep 1 # COM1 gets the same report, a little later
  else
    echo "no fatal stop after $seconds s"
  fi
  ovmf_stop
  echo "boot took $(ovmf_ms) ms"
}

# Each change alone must make the check fail.
refuses() {
  ovmf_refuses "$1" check 's/fatal stop: .*//' "a boot whose stop said nothing on COM1" \
    "s/^example peim (gcc): lpc bridge ids through the service .*/example peim (gcc): lpc bridge ids through the service 0xffffffff/" \
    "s/^example peim (clang): host bridge ids as a csr .*/example peim (clang): host bridge ids as a csr 0x00000000/" \
    '/^example peim (clang): done$/d' \
    '/^example peim (elf): done$/d' \
    "s/^example peim (elf): host bridge ids as a csr .*/example peim (elf): host bridge ids as a csr 0xffffffff/" \
    's/^fatal stop: Invalid Socket Id 1\.$/fatal stop: Invalid Socket Id 0./' \
    '/^fatal stop return address: /d' \
    '$a\
example peim (stop): done'
}

ovmf_main "$@"
