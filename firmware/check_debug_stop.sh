#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Boots a stop image (qemu/debug_stop_main.cpp) and checks what its fatal stop does:
#   check_debug_stop.sh QEMU IMAGE MAP OUTDIR [MODE]
# MODE picks the harness's request (passed on the multiboot command line) and the checks:
#   box25     (default) the debug stop's report of box type 25: the message with its argument
#             on the debug console port 0x402 and on COM1, a return address inside the bus
#             lookup that made the stop, COM1 set up as QEMU's 16550 reads it, and each byte
#             written to COM1 only after the line status register said the transmitter was
#             ready for it
#   socket0   the debug stop's report of socket 0, an argument of 0
#   function  the debug stop's report of a missing function, the stop with the most arguments:
#             all five, in the message and in the arguments line
#   release   the release stop: it stays in its wait while its flag is set, and returns once a
#             timer interrupt of the harness clears the flag, as a debugger would
# The stop waits for ever, so once its report is complete (or after 60 s) the machine is
# ended here.
set -u
qemu=$1
image=$2
map=$3
out=$4
mode=${5:-box25}
mkdir -p "$out"
console=$out/debug_console.txt
com1=$out/com1.txt
harness=$out/harness.txt
trace=$out/qemu_trace.log
rm -f "$console" "$com1" "$harness" "$trace"

case $mode in
  box25) append= ; done_pattern='^fatal stop host block: ' ; done_file=$console ;;
  socket0) append=socket0 ; done_pattern='^fatal stop host block: ' ; done_file=$console ;;
  function) append=function ; done_pattern='^fatal stop host block: ' ; done_file=$console ;;
  release) append=clear ; done_pattern='^debug stop returned' ; done_file=$harness ;;
  *) echo "unknown mode '$mode'"; exit 2 ;;
esac

# QEMU's own trace of the UART's parameters (the 16550 model works out the baud rate from the
# divisor latch and the frame from the line control register), and of every port access.
"$qemu" -machine q35 -display none -no-reboot -monitor none \
  -debugcon "file:$harness" \
  -chardev "file,id=fatal,path=$console" -device isa-debugcon,iobase=0x402,chardev=fatal \
  -serial "file:$com1" -trace serial_update_parameters -trace 'memory_region_ops_*' -D "$trace" \
  -kernel "$image" -append "$append" </dev/null &
pid=$!
tries=0
while [ $tries -lt 600 ]; do
  if grep -q "$done_pattern" "$done_file" 2>/dev/null; then
    break
  fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
  tries=$((tries + 1))
done
kill $pid 2>/dev/null
wait $pid 2>/dev/null

status=0
fail() {
  echo "FAIL: $*"
  status=1
}
echo "--- debug console (0x402)"; cat "$console" 2>/dev/null
echo "--- harness (0xe9)"; cat "$harness" 2>/dev/null
echo "--- COM1 parameters (QEMU trace)"; grep serial_update_parameters "$trace" 2>/dev/null

# The map symbol whose code holds the address $1 (hex digits).
symbol_at() {
  awk -v at=$((0x$1)) '
    function hex(text,    i, value) {
      value = 0
      for (i = 1; i <= length(text); i++) {
        value = value * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
      }
      return value
    }
    $1 ~ /^0001:/ && NF >= 4 {
      address = hex($3)
      if (address <= at && address > best) { best = address; name = $2 }
    }
    END { print name }' "$map"
}

if [ "$mode" = release ]; then
  grep -qx 'debug stop box type: 25' "$harness" || fail "the harness did not make its request"
  grep -q 'fatal stop' "$console" "$com1" 2>/dev/null && fail "the release stop reported itself"
  # The harness's lines in order: a stop seen waiting and its flag cleared, and only then the
  # return (each lookup that refuses box type 25 stops in turn).
  first=$(grep -e '^stop watch ' -e '^debug stop returned' "$harness" | head -1 | cut -c1-10)
  case $first in
    'stop watch') ;;
    'debug stop') fail "the stop returned with its flag still set" ;;
    *) fail "the timer never found the CPU waiting in the stop" ;;
  esac
  grep -q '^debug stop returned' "$harness" || fail "the stop did not return once its flag was cleared"
  stops=$(grep -c '^stop watch flag bytes cleared: ' "$harness")
  [ "$(grep -c '^stop watch flag bytes cleared: 1$' "$harness")" -eq "$stops" ] ||
    fail "not one flag byte set in each stop's frame"
  grep -qx "debug stop stops let go: $stops" "$harness" || fail "stops let go not $stops"
  for at in $(sed -n 's/^stop watch waiting at: 0x\([0-9A-F]*\)$/\1/p' "$harness"); do
    where=$(symbol_at "$at")
    case $where in
      *FatalStop*) echo "waiting at 0x$at, in $where" ;;
      *) fail "waiting at 0x$at, in '$where', not the fatal stop" ;;
    esac
  done
  exit $status
fi

if [ "$mode" = socket0 ]; then
  box=0 message='Invalid Socket Id 0' arguments=0 lookup='*RefuseSocket* | *LookupBoxBus*'
elif [ "$mode" = function ]; then
  box=8 lookup='*LookupBoxFunction*'
  message='Invalid Functional Block 4 accessed for CPUType 0 CPUIndex 0 Box Type 8 and Box Instance 29'
  arguments='4 0 0 8 29'
else
  box=25 message='Invalid BoxType 25' arguments=25 lookup='*LookupBoxBus* | *StackBusOfBox*'
fi
grep -qx "debug stop box type: $box" "$harness" || fail "the harness did not make its request"
grep -qx "fatal stop: $message\\." "$console" || fail "no '$message.' on 0x402"
grep -qx "fatal stop arguments: $arguments" "$console" || fail "arguments not '$arguments'"
grep -qx 'fatal stop host block: 0x00300000' "$console" || fail "host block not 0x00300000"
grep -qx "fatal stop: $message\\." "$com1" || fail "no '$message.' on COM1"
grep -q 'returned' "$harness" && fail "the stop returned"

# COM1 as the 16550 has it after the stop's set-up: divisor 1 of the 1.8432 MHz / 16 clock
# (115200 baud), line control 0x03 (8 data bits, no parity, 1 stop bit).
last=$(grep serial_update_parameters "$trace" 2>/dev/null | tail -1)
case $last in
  *"baudrate=115200 parity='N' data=8 stop=1"*) ;;
  *) fail "COM1 not at 115200 baud, 8N1: '$last'" ;;
esac

# A real UART drops a byte written while its transmitter holding register is full: before each
# byte on COM1's data port (0x3F8, the divisor latch closed), the stop reads the line status
# register (0x3FD) until it has bit 5 (0x20, holding register empty) set. QEMU's UART never
# fills, so the port accesses are checked, not only the text that arrived.
awk -v sent="$(wc -c <"$com1" 2>/dev/null || echo 0)" '
  function hex(text,    i, value) {
    value = 0
    for (i = 3; i <= length(text); i++) {
      value = value * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
    }
    return value
  }
  /^memory_region_ops_write .* addr 0x3fb / { dlab = hex($9) >= 128 }
  /^memory_region_ops_read .* addr 0x3fd / { ready = int(hex($9) / 32) % 2 }
  /^memory_region_ops_write .* addr 0x3f8 / && !dlab {
    bytes++
    if (!ready) { unready++ }
    ready = 0
  }
  END {
    if (bytes == 0 || bytes != sent || unready != 0) {
      printf "FAIL: %d bytes written to COM1 (%d arrived), %d without the line status register'"'"'s transmitter-empty bit read first\n", bytes, sent, unready
      exit 1
    }
    printf "%d bytes written to COM1, each after the line status register said it was empty\n", bytes
  }' "$trace" || status=1

# The return address lies in the bus lookup (LookupBoxBus, or a helper of the same file when
# the link keeps it apart): after the symbol's start, before the next one's.
ret=$(sed -n 's/^fatal stop return address: 0x\([0-9A-F]*\)$/\1/p' "$console")
if [ -z "$ret" ]; then
  fail "no return address"
else
  where=$(symbol_at "$ret")
  eval "case \$where in $lookup) echo \"return address 0x\$ret is in \$where\" ;;
    *) fail \"return address 0x\$ret is in '\$where', not the bus lookup\" ;; esac"
fi
exit $status
