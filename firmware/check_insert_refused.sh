#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# `earlyio image insert` must refuse a module built for another machine than the volume's PEI
# core: exit status 2, a message that names both machines, and no output file.
#   check_insert_refused.sh EARLYIO FLASH VOLUME FFS OUT EXPECTED
set -u
earlyio=$1 flash=$2 volume=$3 ffs=$4 out=$5 expected=$6
rm -f "$out"
message=$("$earlyio" image insert "$flash" --volume "$volume" --file "$ffs" -o "$out" 2>&1)
status=$?
fail=0
[ $status -eq 2 ] || { echo "exit status $status, expected 2"; fail=1; }
case $message in
  *"$expected"*) ;;
  *) echo "the message does not say '$expected'"; fail=1 ;;
esac
[ ! -e "$out" ] || { echo "$out was written"; fail=1; }
echo "$message"
exit $fail
