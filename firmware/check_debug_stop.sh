#!/bin/sh
# Boots the debug test image, whose one request (box type 25) stops, and checks the stop's
# report: the message with its argument on the debug console port 0x402 and on COM1, and a
# return address inside the bus lookup that made the stop. The stop waits for ever, so once
# the report is complete (or after 60 s) the machine is ended here.
#   check_debug_stop.sh QEMU IMAGE MAP OUTDIR
set -u
qemu=$1
image=$2
map=$3
out=$4
mkdir -p "$out"
console=$out/debug_console.txt
com1=$out/com1.txt
harness=$out/harness.txt
rm -f "$console" "$com1" "$harness"

"$qemu" -machine q35 -display none -no-reboot -monitor none \
  -debugcon "file:$harness" \
  -chardev "file,id=fatal,path=$console" -device isa-debugcon,iobase=0x402,chardev=fatal \
  -serial "file:$com1" -kernel "$image" </dev/null &
pid=$!
tries=0
while [ $tries -lt 600 ]; do
  if grep -q '^fatal stop host block: ' "$console" 2>/dev/null; then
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
grep -qx 'debug stop box type: 25' "$harness" || fail "the harness did not make its request"
grep -qx 'fatal stop: Invalid BoxType 25\.' "$console" || fail "no 'Invalid BoxType 25.' on 0x402"
grep -qx 'fatal stop arguments: 25' "$console" || fail "arguments not '25'"
grep -qx 'fatal stop host block: 0x00300000' "$console" || fail "host block not 0x00300000"
grep -qx 'fatal stop: Invalid BoxType 25\.' "$com1" || fail "no 'Invalid BoxType 25.' on COM1"
grep -q 'returned' "$harness" && fail "the stop returned"

# The return address lies in the bus lookup (LookupBoxBus, or StackBusOfBox of the same
# file when the link keeps it apart): after the symbol's start, before the next one's.
ret=$(sed -n 's/^fatal stop return address: 0x\([0-9A-F]*\)$/\1/p' "$console")
if [ -z "$ret" ]; then
  fail "no return address"
else
  where=$(awk -v ret=$((0x$ret)) '
    function hex(text,    i, value) {
      value = 0
      for (i = 1; i <= length(text); i++) {
        value = value * 16 + index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
      }
      return value
    }
    $1 ~ /^0001:/ && NF >= 4 {
      address = hex($3)
      if (address <= ret && address > best) { best = address; name = $2 }
    }
    END { print name }' "$map")
  case $where in
    *LookupBoxBus* | *StackBusOfBox*) echo "return address 0x$ret is in $where" ;;
    *) fail "return address 0x$ret is in '$where', not the bus lookup" ;;
  esac
fi
exit $status
