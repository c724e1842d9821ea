#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a DESTDIR and uses only what was installed: the installed `earlyio`
# boots the simulated board and lists a flash image that holds the installed EarlyIoInit.ffs,
# and the OVMF test PEIM (its own C sources) is compiled and linked against the installed
# header and library, found through the installed pkg-config file.
#   install_check.sh BUILD SOURCE WORK CLANG LLD_LINK OVMF32_CODE
set -eu
build=$1 source=$2 work=$3 clang=$4 lld_link=$5 ovmf=$6
fail() { echo "install_check: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
for f in usr/bin/earlyio usr/share/man/man1/earlyio.1 usr/share/bash-completion/completions/earlyio \
         usr/include/earlyio/register_access.h usr/share/pkgconfig/earlyio-regaccess.pc \
         usr/lib/earlyio/ia32/EarlyIoInit.efi usr/lib/earlyio/ia32/EarlyIoInit.ffs \
         usr/lib/earlyio/ia32/EarlyIoInitGcc.efi usr/lib/earlyio/ia32/EarlyIoInitGcc.ffs \
         usr/lib/earlyio/ia32/EarlyIoInitDebug.efi usr/lib/earlyio/ia32/earlyio_regaccess.lib \
         usr/lib/earlyio/ia32/earlyio_regaccess_debug.lib usr/lib/earlyio/ia32/libearlyio_regaccess.a \
         usr/lib/earlyio/ia32/libearlyio_regaccess_debug.a usr/include/earlyio/box_types.def; do
  [ -f "$root/$f" ] || fail "not installed: /$f"
done

earlyio=$root/usr/bin/earlyio
first=$("$earlyio" boot | head -n 1)
[ "$first" = "EarlyIoInitEntry returned 0x00000000 (success)" ] ||
  fail "installed earlyio boot printed '$first'"

ffs=$root/usr/lib/earlyio/ia32/EarlyIoInit.ffs
"$earlyio" image insert "$ovmf" --volume 6938079B-B503-4E3D-9D24-B28337A25806 --file "$ffs" \
  --apriori -o "$work/with_module.fd" >"$work/insert.log" || fail "image insert: $(cat "$work/insert.log")"
"$earlyio" image list "$work/with_module.fd" >"$work/list.txt" || fail "image list failed"
grep -q '5AC4B368-CADB-4D6F-B5F3-418032A85FBB.*EarlyIoInit' "$work/list.txt" ||
  fail "image list does not show the installed EarlyIoInit.ffs:
$(cat "$work/list.txt")"

# Nothing from the source or build tree but the test PEIM's own folder.
pc="pkg-config --define-variable=prefix=$root/usr earlyio-regaccess"
export PKG_CONFIG_PATH="$root/usr/share/pkgconfig" PKG_CONFIG_LIBDIR=/nonexistent
cflags=$($pc --cflags) || fail "pkg-config finds no earlyio-regaccess"
libs=$($pc --libs)
# The DESTDIR lies in the build tree; any other path into either tree is one too many.
case "$(echo "$cflags $libs" | sed "s|$root/usr||g")" in
  *"$source"* | *"$build"*) fail "pkg-config names the source or build tree: $cflags $libs" ;;
esac
peim=$work/peim
mkdir -p "$peim"
cp "$source"/firmware/ovmf/*.c "$source"/firmware/ovmf/*.h "$peim"/
objects=
for c in "$peim"/*.c; do
  # shellcheck disable=SC2086
  "$clang" --target=i686-pc-windows-msvc -march=i686 -mno-mmx -mno-sse -std=c11 \
    -ffreestanding -nostdlibinc -Oz -fno-jump-tables -Wall -Wextra -Werror $cflags \
    -c "$c" -o "${c%.c}.obj" || fail "$(basename "$c") does not compile against the installed header"
  objects="$objects ${c%.c}.obj"
done
# shellcheck disable=SC2086
"$lld_link" /nologo /machine:x86 /subsystem:efi_boot_service_driver /driver /nodefaultlib \
  /opt:ref,icf /filealign:32 /align:32 /timestamp:0 /tsaware:no /safeseh:no /entry:TestPeimEntry \
  /out:"$peim/EarlyIoTestPeim.efi" $objects $libs || fail "the test PEIM does not link"
[ -s "$peim/EarlyIoTestPeim.efi" ] || fail "no test PEIM written"
echo "installed: earlyio boot, image list on the installed .ffs, test PEIM built from the installed header and library"
