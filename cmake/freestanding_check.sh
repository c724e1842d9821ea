#!/bin/sh
# Compiles every module source with the IA-32 backend as freestanding i686 code, with no
# warning, and links the objects with nothing else: any symbol the module needs from outside
# (a C or C++ runtime call, a static constructor) fails the check.
set -eu
root=$1
out=$2
cxx=$(command -v clang++-14 || command -v clang++)
lld=$(command -v ld.lld-14 || command -v ld.lld)
mkdir -p "$out"
rm -f "$out"/*.o

status=0
for dir in startup platform platform/ia32 regaccess; do
  for src in "$root/$dir"/*.cpp; do
    [ -e "$src" ] || continue
    # Module code includes only the compiler's freestanding headers and its own.
    bad=$(grep -n '#include <' "$src" "$root/$dir"/*.h 2>/dev/null |
          grep -vE '<(stdint|stddef|stdarg)\.h>' || true)
    if [ -n "$bad" ]; then
      echo "non-freestanding include:"; echo "$bad"; status=1
    fi
    obj="$out/$(echo "$dir" | tr / _)_$(basename "$src" .cpp).o"
    "$cxx" --target=i686-unknown-none-elf -std=c++20 -ffreestanding -fno-exceptions -fno-rtti \
      -nostdlib -nostdinc++ -Os -fno-asynchronous-unwind-tables -fno-threadsafe-statics \
      -Wall -Wextra -Werror -Wshadow -Wundef -Wcast-qual -Wmissing-declarations \
      -Wimplicit-fallthrough -I"$root" -I"$root/include" -I"$root/platform/ia32" \
      -c "$src" -o "$obj" || status=1
  done
done
# The public header of the register-access service is part of the module, and C callers
# include it too: it must stand alone as freestanding C11.
bad=$(grep -n '#include <' "$root"/include/earlyio/*.h |
      grep -vE '<(stdint|stddef|stdarg)\.h>' || true)
if [ -n "$bad" ]; then
  echo "non-freestanding include:"; echo "$bad"; status=1
fi
for header in "$root"/include/earlyio/*.h; do
  "$cxx" -x c --target=i686-unknown-none-elf -std=c11 -ffreestanding -nostdlib -fsyntax-only \
    -Wall -Wextra -Wpedantic -Werror -I"$root/include" "$header" || status=1
done
[ $status -eq 0 ] || exit $status

# The release fatal stop, then the debug image's in its place.
release=$(ls "$out"/*.o | grep -v '_debug\.o$')
debug=$(ls "$out"/*.o | grep -v '/platform_ia32_fatal_stop\.o$')
"$lld" -m elf_i386 -e EarlyIoInitEntry --no-undefined -o "$out/module.elf" $release
"$lld" -m elf_i386 -e EarlyIoInitEntry --no-undefined -o "$out/module_debug.elf" $debug
for section in .init_array .ctors .eh_frame .gcc_except_table; do
  for obj in "$out"/*.o; do
    if llvm-objdump -h "$obj" 2>/dev/null | grep -q " $section "; then
      echo "$obj has $section"; exit 1
    fi
  done
done
echo "freestanding i686: $(ls "$out"/*.o | wc -l) objects link with no outside symbol"
