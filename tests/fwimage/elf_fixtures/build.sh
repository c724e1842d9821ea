#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the ELF executables the ELF-to-PE32 tests convert:
#   build.sh GCC LD OBJCOPY SOURCE_DIR OUT_DIR
# low.elf and high.elf: fixture.c linked as GNU ld links by default, at 0x08048000 and at
# 0x10000000 (high.bin: high.elf's memory image, as objcopy writes it); packed_low.elf and
# packed_high.elf: the same with -N (sections packed, no page alignment), at 0x10000 and
# 0x7FF30000; and one file for each thing the conversion refuses.
set -eu
gcc=$1 ld=$2 objcopy=$3 src=$4 out=$5
mkdir -p "$out"
cd "$out"
cflags="-m32 -fno-pic -march=i686 -ffreestanding -Os -fno-asynchronous-unwind-tables -std=c11"
link="$ld -m elf_i386 --emit-relocs --defsym=fixture_fixed=0x12345 -e FixtureEntry"

"$gcc" $cflags -c "$src/fixture.c" -o fixture.o
$link -o low.elf fixture.o
$link -Ttext-segment=0x10000000 -o high.elf fixture.o
$link -N -Ttext=0x10000 --no-warn-rwx-segments -o packed_low.elf fixture.o
$link -N -Ttext=0x7ff30000 --no-warn-rwx-segments -o packed_high.elf fixture.o
"$objcopy" -O binary high.elf high.bin
"$objcopy" -O binary packed_high.elf packed_high.bin

# Refused: relocations not kept; sections too low for the headers; an entry point in data.
$ld -m elf_i386 --defsym=fixture_fixed=0x12345 -e FixtureEntry -o no_relocs.elf fixture.o
$link -N -Ttext=0x40 --no-warn-rwx-segments -o too_low.elf fixture.o
$ld -m elf_i386 --emit-relocs --defsym=fixture_fixed=0x12345 -e fixture_values \
    -o entry_in_data.elf fixture.o

# Refused: code compiled position-independent (GOT relocations), thread-local data, a
# PC-relative call of a fixed address, a 16-bit address, an undefined symbol.
"$gcc" -m32 -fpic -Os -fno-asynchronous-unwind-tables -c "$src/fixture.c" -o pic.o
$link -o pic.elf pic.o
printf '__thread int counter;\nint FixtureEntry(void) { return counter; }\n' >tls.c
"$gcc" $cflags -c tls.c -o tls.o
$link -o tls.elf tls.o
assemble() { # name, then the assembly text
  name=$1
  shift
  printf '%s\n' "$@" >"$name.s"
  "$gcc" -m32 -c "$name.s" -o "$name.o"
}
assemble pc_fixed '.globl FixtureEntry' '.text' 'FixtureEntry: call fixture_fixed' 'ret'
$link -o pc_fixed.elf pc_fixed.o
assemble word16 '.globl FixtureEntry' '.text' 'FixtureEntry: ret' '.data' '.word FixtureEntry'
$link -N -Ttext=0x1000 --no-warn-rwx-segments -o word16.elf word16.o
assemble undefined '.globl FixtureEntry' '.text' 'FixtureEntry: ret' '.data' '.long nowhere'
$link --unresolved-symbols=ignore-all -o undefined.elf undefined.o
touch built.stamp
