# SPDX-License-Identifier: Apache-2.0
# gdb script: stops OVMF at EarlyIoInit's entry point and steps through the call to its return,
# reporting where it ran, its arguments, the interrupt flag, its result, the instructions it
# took and the deepest stack it used (from the return address down).
#   qemu-system-i386 ... -gdb tcp::12345 -S &
#   gdb -q -batch -ex 'set $entry=0x847EE0' -x firmware/ovmf/measure_entry.py
# The entry point is the test PEIM's "earlyio entry point" line of the same image.
import gdb


def word(expression):
    return int(gdb.parse_and_eval(expression)) & 0xFFFFFFFF


gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("target remote :12345")
gdb.execute("hbreak *%d" % word("$entry"))
gdb.execute("continue")
entry_esp = word("$esp")
return_address = word("*(unsigned int*)$esp")
print("entry at %#x, esp %#x, return to %#x, FileHandle %#x, PeiServices %#x, eflags %#x"
      % (word("$pc"), entry_esp, return_address, word("*(unsigned int*)($esp + 4)"),
         word("*(unsigned int*)($esp + 8)"), word("$eflags")))
deepest = entry_esp
steps = 0
while steps < 100000:
    gdb.execute("stepi", to_string=True)
    steps += 1
    deepest = min(deepest, word("$esp"))
    if word("$pc") == return_address:
        break
print("returned %#x after %d instructions; deepest esp %#x: %d bytes of stack"
      % (word("$eax"), steps, deepest, entry_esp + 4 - deepest))
gdb.execute("kill")
