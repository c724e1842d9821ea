#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Boots what install_tree built from the installed files alone (WORK/example/): the example
# PEIM by clang, by MinGW GCC with -mregparm=3, and by clang with the reporting library and a
# request that stops. The installed earlyio makes their FFS files and puts them into OVMF32;
# the example's own boot check judges the reports.
#   install_boot_check.sh WORK CHECK_EXAMPLE_BOOT QEMU OVMF32_CODE OVMF32_VARS
set -eu
work=$1 check=$2 qemu=$3 code=$4 vars=$5
fail() { echo "install_boot_check: $*" >&2; exit 1; }
earlyio=$work/root/usr/bin/earlyio
example=$work/example
[ -x "$earlyio" ] || fail "nothing installed in $work: install_tree runs first"
# The PPI that says memory is installed; OVMF32's PEI volume.
memory=F894643D-C449-42D1-8EA8-85BDD8C65BDE
peifv=6938079B-B503-4E3D-9D24-B28337A25806
files=
set -- clang/ExamplePeim.efi 4336822A-BA17-43A6-91D1-7258D4FFC27D ExamplePeim \
  gcc/ExamplePeimGcc.efi 3F675EB1-0F20-4120-A17B-5EB684B40DD3 ExamplePeimGcc \
  stop/ExamplePeim.efi B570F2B5-FCC3-4AC0-969E-5C4666E93379 ExamplePeimStop
while [ $# -gt 0 ]; do
  "$earlyio" image ffs --pe32 "$example/$1" --guid "$2" --name "$3" --depex $memory \
    -o "$example/$3.ffs" || fail "the installed earlyio made no FFS file of $1"
  files="$files --file $example/$3.ffs"
  shift 3
done
# shellcheck disable=SC2086
"$earlyio" image insert "$code" --volume $peifv $files -o "$example/OVMF32_CODE_EXAMPLE.fd" \
  >"$example/insert.log" || fail "image insert: $(cat "$example/insert.log")"
exec "$check" boot "$qemu" "$example/OVMF32_CODE_EXAMPLE.fd" "$vars" "$example/boot" 120
