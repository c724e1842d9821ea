#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) in their input layouts."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


# --- CSR translation ---
# topology (0x28 bytes), segment high/low words of segments 0 and 1, cache key, location and
# page, cache enable byte, PCI Express base token; then records: mode, CsrOffset, second word,
# Attribute, an ignored word.

def topology(cpu_type=0, sockets=0b011, fpgas=0b100, group=4):
    t = bytearray(0x28)
    for socket in range(3):
        for stack in range(6):
            t[2 + 6 * socket + stack] = (0x10 * stack + 0x60 * socket + 1) & 0xFF
    t[0x16] = cpu_type
    t[0x18:0x1C] = struct.pack("<I", sockets)
    t[0x1C:0x20] = struct.pack("<I", fpgas)
    t[0x26] = group
    return bytes(t)


def csr_scene(enable, bases=(0, 0x80000000, 0, 0x90000000), token=0xE0000000, top=None):
    return ((top or topology()) + struct.pack("<4I", *bases) + struct.pack("<3I", 0, 0, 0) +
            bytes([enable]) + struct.pack("<Q", token))


def csr_offset(box, block, size, reg):
    return box << 24 | block << 16 | size << 13 | reg


def record(mode, offset, instance=0, socket=0, reserved=0, attribute=0, ignored=0):
    return struct.pack("<BIIII", mode, offset, instance | socket << 8 | reserved << 16,
                       attribute, ignored)


write("csr_translate_fuzz", "hit_after_miss",
      csr_scene(1) + record(0, csr_offset(0, 0, 2, 0x40), 3) +
      record(0x10, 0x84) + record(0, csr_offset(0, 0, 2, 0x40), 3, reserved=1))
write("csr_translate_fuzz", "cache_off_box_types",
      csr_scene(0) + record(0, csr_offset(19, 0, 2, 0x10)) + record(0, csr_offset(4, 0, 1, 0x20)) +
      record(0, csr_offset(6, 0, 3, 0x30), 1) + record(0, csr_offset(14, 0, 2, 0x40), 5) +
      record(0, csr_offset(9, 0, 0, 0x50), 2) + record(0, csr_offset(8, 0, 2, 0x60), 9, 1) +
      record(0, csr_offset(17, 0, 2, 0x70), 4) + record(0, csr_offset(18, 2, 2, 0x80), 3))
write("csr_translate_fuzz", "fatal_stops",
      csr_scene(1, top=topology(group=0)) + record(0, csr_offset(40, 0, 2, 0)) +
      record(0, csr_offset(0, 0, 2, 0), 30, 1) + record(0, csr_offset(20, 0, 2, 0), 0, 2) +
      record(0, csr_offset(8, 0, 2, 0), 3) + record(0x20, csr_offset(12, 0, 2, 0), 7, 5))
write("csr_translate_fuzz", "base_from_token",
      csr_scene(1, bases=(0, 0, 1, 0)) + record(0, csr_offset(19, 0, 2, 0x10), attribute=0xFFFFFFFF) +
      record(0, csr_offset(19, 0, 2, 0x10), socket=1) + record(0x0F, csr_offset(19, 0, 2, 0x10)))
write("csr_translate_fuzz", "cpu_type_1",
      csr_scene(0, top=topology(cpu_type=1)) + record(0, csr_offset(7, 0, 2, 0x10)) +
      record(0, csr_offset(2, 0, 2, 0x10), 17))

# --- PCI Express accesses ---
# segment high/low words of segments 0 and 1, PCI Express base token, PCD table Length and
# four entries (low, high); then operations: op, misalignment, Offset, Segment, Count,
# Attribute, then the buffer or mask bytes the operation takes.

def pcie_scene(bases=(0, 0x80000000, 0, 0x80001000), token=0x80000000, length=0,
               entries=(0x80000000, 0, 0, 0, 0x80002000, 0, 0, 0)):
    return struct.pack("<4IQI8I", *bases, token, length, *entries)


def op(kind, offset, width, count=0, segment=0, misalign=0, payload=b""):
    return struct.pack("<BBIHHI", kind, misalign, offset, segment, count, width << 8) + payload


READ, WRITE, BLOCK_READ, BLOCK_WRITE, MODIFY = range(5)
NO_HOST, NULL_BUFFER, NULL_AND, NULL_OR = 0x80, 0x40, 0x20, 0x10

write("pcie_access_fuzz", "single",
      pcie_scene() + op(READ, 0x100, 2) + op(WRITE, 0x102, 1, payload=b"\x34\x12") +
      op(READ, 0xF0000104, 3) + op(WRITE, 0x10, 15, payload=bytes(range(8))))
write("pcie_access_fuzz", "blocks",
      pcie_scene() + op(BLOCK_READ, 0x200, 2, 64) +
      op(BLOCK_WRITE, 0x300, 6, 5, payload=bytes(range(20))) +
      op(BLOCK_WRITE, 0x400, 8, 4, payload=b"\x5a") + op(BLOCK_READ, 0x500, 11, 3, misalign=4))
write("pcie_access_fuzz", "rejected",
      pcie_scene() + op(BLOCK_READ, 0x200, 12, 1) + op(BLOCK_READ, 0x202, 2, 1) +
      op(BLOCK_WRITE | NULL_BUFFER, 0x200, 2, 0) + op(BLOCK_READ, 0x200, 1, 2, misalign=1))
write("pcie_access_fuzz", "modify",
      pcie_scene() + op(MODIFY, 0x600, 1, payload=b"\x0f\xff\xa0\x00") +
      op(MODIFY | NULL_AND | NULL_OR, 0x604, 2) + op(MODIFY | NULL_AND, 0x608, 3, payload=bytes(8)))
write("pcie_access_fuzz", "no_host",
      pcie_scene(length=0) + op(READ | NO_HOST, 0x100, 2, segment=3) +
      op(BLOCK_READ | NO_HOST, 0x100, 0, 8, segment=9))
write("pcie_access_fuzz", "provided_table",
      pcie_scene(length=0x30) + op(READ | NO_HOST, 0x100, 2, segment=1) +
      op(READ | NO_HOST, 0x100, 2, segment=2) + op(MODIFY | NO_HOST, 0x100, 0, segment=0,
                                                  payload=b"\xf0\x01"))
write("pcie_access_fuzz", "top_of_space",
      pcie_scene(bases=(0, 0xFFF00000, 0, 0)) + op(BLOCK_READ, 0xFFFFC, 2, 1) +
      op(BLOCK_READ, 0xFFFFC, 2, 2) + op(BLOCK_READ, 0xFFFFC, 6, 5) +
      op(BLOCK_WRITE, 0xFFFF8, 3, 1, payload=bytes(8)))

# --- LPC decode programming ---
# LPC_IO_DECODE, LPC_IO_ENABLE, four LPC_GEN_RANGE values, port 0xCF8, interrupt flag; then
# requests: kind pick, kind, base pick, base, selector (a pick with bit 7 clear takes the
# target's list entry; set, the raw value).

def lpc_scene(decode=0, enable=0, ranges=(0, 0, 0, 0), cf8=0, interrupts=0):
    return struct.pack("<HH4IIB", decode, enable, *ranges, cf8, interrupts)


def request(kind, base, selector=0):
    return struct.pack("<BIBHB", 0x80, kind, 0x80, base, selector)


write("lpc_decode_fuzz", "board_requests",
      lpc_scene() + request(255, 0x2E, 2) + request(2, 0x60) + request(255, 0xA00, 0x10))
write("lpc_decode_fuzz", "serial_and_close",
      lpc_scene(decode=7, cf8=0x8000F880, interrupts=1) + request(6, 0x2F8, 1) +
      request(6, 0, 0x10) + request(8, 0))
write("lpc_decode_fuzz", "generic_full",
      lpc_scene(ranges=(0x0B01, 0x0C01, 0x0D01, 0x00FC0E01)) + request(255, 0xA00) +
      request(255, 0xD00) + request(1, 0x370))
write("lpc_decode_fuzz", "unsupported",
      lpc_scene(cf8=0x12345678) + request(255, 0) + request(6, 0x3F9) + request(256, 0x60))
