#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Compiles every module source with the IA-32 backend as freestanding i686 code, with no
# warning, with g++ (-m32, as platform teams build with it; the firmware build is clang's), and
# links the objects with nothing else: any symbol the module needs from outside (a C or C++
# runtime call, a static constructor) fails the check. The module is linked once with the
# release fatal stop and once with the debug image's in its place.
#   freestanding_check.sh ROOT OUT WARNINGS STOP DEBUG_STOP SOURCE...
# with paths relative to ROOT: the two fatal stops and the module's other sources; WARNINGS is
# the module's warning flags as one word list (both lists are in cmake/module_sources.cmake).
set -eu
root=$1
out=$2
warnings="$3 -Werror"
stop=$4
debug_stop=$5
shift 5
sources="$*"
clang=$(command -v clang++-14 || command -v clang++)
gcc=$(command -v g++)
lld=$(command -v ld.lld-14 || command -v ld.lld)
objdump=$(command -v llvm-objdump-14 || command -v llvm-objdump)

common="-std=c++20 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -Os
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics"

# Module code includes only the compiler's freestanding headers and its own; so does the public
# header of the register-access service, which C callers include too.
status=0
for dir in startup platform platform/ia32 platform/x64 regaccess include/earlyio; do
  bad=$(grep -n '#include <' "$root/$dir"/*.cpp "$root/$dir"/*.h 2>/dev/null |
        grep -vE '<(stdint|stddef|stdarg)\.h>' || true)
  if [ -n "$bad" ]; then
    echo "non-freestanding include:"; echo "$bad"; status=1
  fi
done
# Each public header stands alone as freestanding C11, included as a caller includes it.
for header in "$root"/include/earlyio/*.h; do
  printf '#include "earlyio/%s"\n' "$(basename "$header")" |
    "$clang" -x c --target=i686-unknown-none-elf -std=c11 -ffreestanding -nostdlib -fsyntax-only \
      -Wall -Wextra -Wpedantic -Werror -I"$root/include" - || status=1
done
[ $status -eq 0 ] || exit $status

# check NAME COMPILER FLAGS...: compiles every source into $out/NAME and links the objects.
check() {
  name=$1
  cxx=$2
  shift 2
  dest="$out/$name"
  mkdir -p "$dest"
  rm -f "$dest"/*.o
  objects=
  for src in $sources $stop $debug_stop; do
    obj="$dest/$(echo "$src" | sed 's|\.cpp$||' | tr / _).o"
    [ "$src" = "$stop" ] && stop_obj=$obj
    [ "$src" = "$debug_stop" ] && debug_obj=$obj
    [ "$src" = "$stop" ] || [ "$src" = "$debug_stop" ] || objects="$objects $obj"
    # shellcheck disable=SC2086
    "$cxx" "$@" $common $warnings -I"$root" -I"$root/include" -I"$root/platform/ia32" \
      -c "$root/$src" -o "$obj" || status=1
  done
  [ $status -eq 0 ] || exit $status
  release="$objects $stop_obj"
  debug="$objects $debug_obj"
  # shellcheck disable=SC2086
  "$lld" -m elf_i386 -e EarlyIoInitEntry --no-undefined -o "$dest/module.elf" $release
  # shellcheck disable=SC2086
  "$lld" -m elf_i386 -e EarlyIoInitEntry --no-undefined -o "$dest/module_debug.elf" $debug
  for section in .init_array .ctors .eh_frame .gcc_except_table; do
    for obj in "$dest"/*.o; do
      if "$objdump" -h "$obj" 2>/dev/null | grep -q " $section "; then
        echo "$obj has $section"; exit 1
      fi
    done
  done
  echo "freestanding i686 ($name): $(ls "$dest"/*.o | wc -l) objects link with no outside symbol"
}

# clang's freestanding build is the firmware's own: every module source compiled by clang for
# i686 (and for x86-64) with these warnings as errors, the release and debug images linked by
# lld-link with no library, where an outside symbol fails the link. g++ is checked here.
check gcc "$gcc" -m32 -march=i686
