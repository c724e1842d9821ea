#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Boots what install_tree built from the installed files alone (WORK/example/): the example
# PEIM by clang, by MinGW GCC with -mregparm=3, and by clang with the reporting library and a
# request that stops. The installed earlyio makes their FFS files and puts them into OVMF32;
# the example's own boot check judges the reports. Then the stop's return address is traced
# to the check that stopped, as the integrator's guide does it: the PEIM's base (its pages'
# start), the library's place in the PEIM's link map, and the installed library's map must
# name the socket check, whose message the stop printed.
#   install_boot_check.sh WORK CHECK_EXAMPLE_BOOT QEMU OVMF32_CODE OVMF32_VARS READOBJ
set -eu
work=$1 check=$2 qemu=$3 code=$4 vars=$5 readobj=$6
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
  elf/ExamplePeimElf.efi 30D19471-EC77-4647-85C7-62FF8A68DDEC ExamplePeimElf \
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
"$check" boot "$qemu" "$example/OVMF32_CODE_EXAMPLE.fd" "$vars" "$example/boot" 120 ||
  fail "the example's boot check failed"

# The return address the stop printed; the PEIM is loaded on a page of its own, so its base is
# the address's page start, or a page below while the offset stays inside the image.
stop=$example/stop
return_address=$(sed -n 's/^fatal stop return address: 0x\([0-9A-Fa-f]*\)$/\1/p' \
  "$example/boot/debugcon.log" | head -n 1)
[ -n "$return_address" ] || fail "no return address on the debug console"
image_size=$("$readobj" --file-headers "$stop/ExamplePeim.efi" | sed -n 's/^ *SizeOfImage: //p')
preferred=$("$readobj" --file-headers "$stop/ExamplePeim.efi" | sed -n 's/^ *ImageBase: //p')
# The library's code starts at its lowest symbol in the code section of the PEIM's map.
library_start=$(grep -E '^ 0001:[0-9a-f]{8} .*earlyio_regaccess_debug:earlyio_regaccess_debug.obj$' \
  "$stop/ExamplePeim.map" | awk '{print $3}' | sort | head -n 1)
[ -n "$library_start" ] || fail "the PEIM's map names no code of the library"
map=$(PKG_CONFIG_PATH="$work/root/usr/share/pkgconfig" PKG_CONFIG_LIBDIR=/nonexistent \
  pkg-config --define-variable=prefix="$work/root/usr" --variable=map earlyio-regaccess-debug)
line=
rva=$((0x$return_address & 0xFFF))
while [ -z "$line" ] && [ "$rva" -lt "$image_size" ]; do
  offset=$(printf '0x%08x' $((rva - (0x$library_start - preferred))))
  line=$(sed -n "/^return offset/,\$p" "$map" | grep -i "^$offset " || true)
  rva=$((rva + 0x1000))
done
[ -n "$line" ] || fail "the return address 0x$return_address is no fatal stop's in $map"
case "$line" in
  *RefuseSocket*) ;;
  *) fail "return offset $offset is not the socket check's: $line" ;;
esac
echo "stop at 0x$return_address: return offset $offset of the library: $line"
