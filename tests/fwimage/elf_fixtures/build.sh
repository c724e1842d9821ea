#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the ELF executables the ELF-to-PE32 tests convert (i386, and x86-64 at the end):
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

# Converted: a large .bss (no room in the ELF file); a -g build, whose debugging sections carry
# relocations of their own; a section aligned on 256 bytes before sections of smaller
# alignment; a call through R_386_PLT32 and the same call through R_386_PC32.
printf 'char fixture_big[1 << 20];\nint FixtureEntry(void) { return fixture_big[4096]++; }\n' >big_bss.c
"$gcc" $cflags -c big_bss.c -o big_bss.o
$link -o big_bss.elf big_bss.o
"$gcc" $cflags -g -c "$src/fixture.c" -o debug.o
$link -o debug.elf debug.o
printf '%s\n' '__attribute__((aligned(256))) const int fixture_aligned[4] = {1, 2, 3, 4};' \
  'int fixture_small = 5;' \
  'int FixtureEntry(void) { return fixture_aligned[1] + fixture_small; }' >aligned.c
"$gcc" $cflags -c aligned.c -o aligned.o
$link -o aligned.elf aligned.o
for call in 'Callee@PLT' 'Callee'; do
  name=pc32
  [ "$call" = Callee ] || name=plt32
  assemble $name '.globl FixtureEntry' '.globl Callee' '.text' "FixtureEntry: call $call" \
    'movl $Callee, %eax' 'ret' '.section .text.callee,"ax"' 'Callee: ret'
  $link -o $name.elf $name.o
done

# Refused: a guarded call of a missing weak function (a PC-relative call of address 0).
printf '%s\n' 'extern void weak_missing(void) __attribute__((weak));' \
  'int FixtureEntry(void) { if (weak_missing) weak_missing(); return 0; }' >weak_call.c
"$gcc" $cflags -c weak_call.c -o weak_call.o
$link -o weak_call.elf weak_call.o

# x86-64: fixture.c in the large code model (every address an R_X86_64_64), at two bases; and
# files the conversion refuses: absolute 32-bit addresses of the small model, a GOT reference.
cflags64="-m64 -fno-pic -mcmodel=large -ffreestanding -Os -fno-asynchronous-unwind-tables
          -mno-red-zone -std=c11"
link64="$ld -m elf_x86_64 --emit-relocs --defsym=fixture_fixed=0x12345 -e FixtureEntry"
"$gcc" $cflags64 -c "$src/fixture.c" -o fixture64.o
$link64 -o low64.elf fixture64.o
$link64 -Ttext-segment=0x10000000 -o high64.elf fixture64.o
"$objcopy" -O binary high64.elf high64.bin
"$gcc" -m64 -fno-pic -mcmodel=small -Os -fno-asynchronous-unwind-tables -c "$src/fixture.c" \
  -o abs32_64.o
$link64 -o abs32_64.elf abs32_64.o
assemble64() { # name, then the assembly text
  name=$1
  shift
  printf '%s\n' "$@" >"$name.s"
  "$gcc" -m64 -c "$name.s" -o "$name.o"
}
assemble64 gotpcrel64 '.globl FixtureEntry' '.text' 'FixtureEntry: movq x@GOTPCREL(%rip), %rax' \
  'ret' '.data' 'x: .quad 0'
$ld -m elf_x86_64 --emit-relocs --no-relax -e FixtureEntry -o gotpcrel64.elf gotpcrel64.o
touch built.stamp
