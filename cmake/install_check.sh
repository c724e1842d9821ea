#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a DESTDIR and uses only what was installed: the installed `earlyio`
# boots the simulated board and lists a flash image that holds the installed EarlyIoInit.ffs;
# the installed example PEIM is built by its installed Makefile with clang, MinGW GCC and GCC
# for ELF against each of the four libraries, found through its installed pkg-config module;
# and the OVMF test PEIM (its own C sources) is compiled and linked against the installed
# header and library. WORK/example/ then holds the four builds that install_tree_boot boots.
#   install_check.sh BUILD SOURCE WORK CLANG LLD_LINK OVMF32_CODE MINGW_CC GCC LD
set -eu
build=$1 source=$2 work=$3 clang=$4 lld_link=$5 ovmf=$6 mingw_cc=$7 gcc=$8 ld=$9
fail() { echo "install_check: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work"
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
doc=usr/share/doc/earlyio-firmware
for f in usr/bin/earlyio usr/share/man/man1/earlyio.1 usr/share/man/man5/earlyio.5 \
         usr/share/bash-completion/completions/earlyio usr/share/doc/earlyio/using-earlyio.md \
         $doc/peim.md $doc/examples/example_peim.c $doc/examples/Makefile \
         usr/include/earlyio/register_access.h usr/share/pkgconfig/earlyio-regaccess.pc \
         usr/share/pkgconfig/earlyio-regaccess-debug.pc usr/share/pkgconfig/earlyio-regaccess-elf.pc \
         usr/share/pkgconfig/earlyio-regaccess-elf-debug.pc \
         usr/lib/earlyio/ia32/earlyio_regaccess.lib.map usr/lib/earlyio/ia32/libearlyio_regaccess.a.map \
         usr/lib/earlyio/ia32/earlyio_regaccess_debug.lib.map \
         usr/lib/earlyio/ia32/libearlyio_regaccess_debug.a.map \
         usr/lib/earlyio/ia32/EarlyIoInit.efi usr/lib/earlyio/ia32/EarlyIoInit.ffs \
         usr/lib/earlyio/ia32/EarlyIoInitGcc.efi usr/lib/earlyio/ia32/EarlyIoInitGcc.ffs \
         usr/lib/earlyio/ia32/EarlyIoInitDebug.efi usr/lib/earlyio/ia32/earlyio_regaccess.lib \
         usr/lib/earlyio/ia32/earlyio_regaccess_debug.lib usr/lib/earlyio/ia32/libearlyio_regaccess.a \
         usr/lib/earlyio/ia32/libearlyio_regaccess_debug.a usr/include/earlyio/box_types.def \
         usr/lib/earlyio/x64/EarlyIoInitX64.efi usr/lib/earlyio/x64/EarlyIoInitX64.ffs \
         usr/lib/earlyio/x64/earlyio_regaccess.lib usr/lib/earlyio/x64/earlyio_regaccess.lib.map \
         usr/lib/earlyio/x64/libearlyio_regaccess.a usr/lib/earlyio/x64/libearlyio_regaccess.a.map \
         usr/share/pkgconfig/earlyio-regaccess-x64.pc usr/share/pkgconfig/earlyio-regaccess-x64-elf.pc; do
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

# Nothing from the source or build tree: the installed files, found through pkg-config.
pkg_config="pkg-config --define-variable=prefix=$root/usr"
export PKG_CONFIG_PATH="$root/usr/share/pkgconfig" PKG_CONFIG_LIBDIR=/nonexistent
for module in earlyio-regaccess earlyio-regaccess-debug earlyio-regaccess-elf \
              earlyio-regaccess-elf-debug; do
  flags=$($pkg_config --cflags --libs $module) || fail "pkg-config finds no $module"
  # The DESTDIR lies in the build tree; any other path into either tree is one too many.
  case "$(echo "$flags" | sed "s|$root/usr||g")" in
    *"$source"* | *"$build"*) fail "pkg-config's $module names the source or build tree: $flags" ;;
  esac
  for variable in library map; do
    file=$($pkg_config --variable=$variable $module)
    [ -f "$file" ] || fail "$module's $variable is not installed: $file"
  done
done

# The installed example, by its installed Makefile, with each toolchain and each library.
# make_example FOLDER TARGET MAKE-VARIABLES...
make_example() {
  folder=$work/example/$1 target=$2
  shift 2
  mkdir -p "$folder"
  make -s -C "$folder" -f "$root/$doc/examples/Makefile" "PKG_CONFIG=$pkg_config" \
    "CLANG=$clang" "LLD_LINK=$lld_link" "MINGW_CC=$mingw_cc" "ELF_CC=$gcc" "ELF_LD=$ld" \
    "EARLYIO=$root/usr/bin/earlyio" "$@" "$target" >"$folder/make.log" 2>&1 ||
    fail "the installed example does not build ($target $*): $(cat "$folder/make.log")"
}
make_example clang clang
make_example clang-debug clang COFF_MODULE=earlyio-regaccess-debug
make_example stop clang COFF_MODULE=earlyio-regaccess-debug EXAMPLE_FLAGS=-DEXAMPLE_FATAL_STOP
make_example gcc mingw MINGW_FLAGS=-mregparm=3
make_example gcc-debug mingw COFF_MODULE=earlyio-regaccess-debug
make_example elf elf
make_example elf-debug elf ELF_MODULE=earlyio-regaccess-elf-debug
for built in clang/ExamplePeim.efi clang-debug/ExamplePeim.efi stop/ExamplePeim.efi \
             gcc/ExamplePeimGcc.efi gcc-debug/ExamplePeimGcc.efi elf/ExamplePeimElf.efi \
             elf-debug/ExamplePeimElf.efi; do
  [ -s "$work/example/$built" ] || fail "the installed example's Makefile wrote no $built"
done
# The reporting libraries carry the stop messages, the silent ones none.
grep -q "Invalid Socket Id" "$work/example/clang-debug/ExamplePeim.efi" ||
  fail "earlyio-regaccess-debug did not link the reporting library"
! grep -q "Invalid Socket Id" "$work/example/clang/ExamplePeim.efi" ||
  fail "earlyio-regaccess linked a reporting library"
grep -q "Invalid Socket Id" "$work/example/elf-debug/ExamplePeim.elf" ||
  fail "earlyio-regaccess-elf-debug did not link the reporting library"

# The OVMF test PEIM's own sources, with the module's warnings.
cflags=$($pkg_config --cflags earlyio-regaccess)
libs=$($pkg_config --libs earlyio-regaccess)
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
echo "installed: earlyio boot, image list on the installed .ffs, the example built with each toolchain and library, test PEIM built from the installed header and library"
