# SPDX-License-Identifier: Apache-2.0
# OVMF (OVMF32, or the 64-bit OVMF_CODE.fd) on q35 under QEMU, for the boot scripts that source
# this file (boot_ovmf.sh, trace_ovmf.sh, ../example_peim/check_example_boot.sh): starting the machine, waiting for what
# the boot must show, ending QEMU, and the changed copies of a report that a check must refuse.
# QEMU ends with the script, however the script ends.

qemu_pid=
ovmf_started=0
trap '[ -z "$qemu_pid" ] || kill "$qemu_pid" 2>/dev/null' EXIT
trap 'exit 1' INT TERM

# The machine OVMF32 needs: SMM, and a flash that only SMM may write. OVMF_MACHINE, when set,
# takes its place (Debian's 64-bit OVMF_CODE.fd is built without SMM: plain q35).
ovmf_machine=${OVMF_MACHINE:-"-machine q35,smm=on -global driver=cfi.pflash01,property=secure,value=on"}

# ovmf_start QEMU CODE VARS OUT [OPTION...]: QEMU in the background with OVMF's CODE and a
# fresh copy of the variable store VARS (the boot writes it), the debug console on port 0x402 in
# OUT/debugcon.log and QEMU's own messages in OUT/qemu.log; each OPTION is passed on.
ovmf_start() {
  local qemu=$1 code=$2 vars=$3 out=$4
  shift 4
  mkdir -p "$out" && rm -f "$out/debugcon.log" && cp "$vars" "$out/vars.fd" || return 1
  # shellcheck disable=SC2086 # the machine's options are words
  "$qemu" $ovmf_machine -m 256 \
    -drive if=pflash,format=raw,unit=0,readonly=on,file="$code" \
    -drive if=pflash,format=raw,unit=1,file="$out/vars.fd" \
    -debugcon file:"$out/debugcon.log" -global isa-debugcon.iobase=0x402 \
    -display none -no-reboot "$@" </dev/null 2>"$out/qemu.log" &
  qemu_pid=$!
  ovmf_started=$(date +%s%N)
}

# ovmf_wait SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or QEMU ends (then
# the check judges what the boot left); fails once SECONDS have passed since ovmf_start, by the
# clock rather than by the polls, which take longer on a loaded machine.
ovmf_wait() {
  local seconds=$1
  shift
  while kill -0 "$qemu_pid" 2>/dev/null; do
    "$@" && return 0
    [ $(($(date +%s%N) - ovmf_started)) -lt $((seconds * 1000000000)) ] || return 1
    sleep 0.1
  done
  return 0
}

# ovmf_stop: ends QEMU. On SIGTERM it ends cleanly and writes out what it holds (a trace); now
# and then it does not end at all (seen beside other tests at ctest -j2), so after 5 s it is
# killed.
ovmf_stop() {
  local end
  kill "$qemu_pid" 2>/dev/null
  end=$(($(date +%s%N) + 5000000000))
  while kill -0 "$qemu_pid" 2>/dev/null && [ "$(date +%s%N)" -lt $end ]; do
    sleep 0.1
  done
  if kill -0 "$qemu_pid" 2>/dev/null; then
    echo "QEMU did not end 5 s after SIGTERM: killed"
    kill -9 "$qemu_pid" 2>/dev/null
  fi
  wait "$qemu_pid" 2>/dev/null
  qemu_pid=
}

# ovmf_ms: the milliseconds since ovmf_start.
ovmf_ms() {
  echo $((($(date +%s%N) - ovmf_started) / 1000000))
}

# ovmf_refuses OUT CHECK SERIAL_CHANGE SERIAL_WHAT CHANGE...: each change alone must make
# `CHECK OUT/changedN` fail: each sed CHANGE made to a copy of OUT/debugcon.log in OUT/changedN/
# (beside a copy of OUT/serial.log), and SERIAL_CHANGE made to a copy of OUT/serial.log in
# OUT/changed0/ (beside a copy of OUT/debugcon.log), which stands for SERIAL_WHAT. Names each
# change the check passed.
ovmf_refuses() {
  local out=$1 check=$2 serial_change=$3 serial_what=$4 status=0 n=0 change
  shift 4
  for change in "$@"; do
    n=$((n + 1))
    mkdir -p "$out/changed$n"
    cp "$out/serial.log" "$out/changed$n/serial.log" || return 1
    sed "$change" "$out/debugcon.log" >"$out/changed$n/debugcon.log" || return 1
    if "$check" "$out/changed$n" >/dev/null; then
      echo "the check passed a report changed by '$change'"; status=1
    fi
  done
  mkdir -p "$out/changed0"
  cp "$out/debugcon.log" "$out/changed0/debugcon.log" || return 1
  sed "$serial_change" "$out/serial.log" >"$out/changed0/serial.log" || return 1
  if "$check" "$out/changed0" >/dev/null; then
    echo "the check passed $serial_what"; status=1
  fi
  [ $status -eq 0 ] && echo "the check refused all $((n + 1)) changed reports"
  return $status
}

# ovmf_main ARG...: the command line of a script that defines boot, check and refuses.
ovmf_main() {
  case ${1:-} in
    boot) shift; boot "$@"; check "$4" ;;
    check) check "$2" ;;
    refuses) refuses "$2" ;;
    *) echo "usage: $0 boot QEMU CODE VARS OUTDIR [SECONDS] | check OUTDIR | refuses OUTDIR" >&2
       exit 2 ;;
  esac
}
