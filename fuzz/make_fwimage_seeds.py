#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed corpus of fwimage_fuzz (fuzz/corpus/fwimage_fuzz/): small flash images in the
PI layout (volumes, FFS files, sections, LZMA sections, an apriori file), each after the mode
byte (bit 0 insert, bit 1 apriori, bit 2 repair checksums, bits 7:3 the volume's index)."""
import lzma
import os
import struct
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
FFS2 = "8C8CE578-8A3D-4F1C-9935-896185C32DD3"
FFS3 = "5473C07A-3DCB-4DCA-BD6F-1E9689E7349A"
LZMA = "EE4E5898-3914-4259-9D6E-DC7BD79403CF"
APRIORI = "1B45CC0A-156A-428A-AF62-49864DA0E6E6"


def guid(text):
    return uuid.UUID(text).bytes_le


def section(kind, body):
    return struct.pack("<I", (4 + len(body)) | kind << 24) + body


def stream(*sections):
    out = b""
    for s in sections:
        out += b"\0" * (-len(out) % 4) + s
    return out


def ui(text):
    return section(0x15, (text + "\0").encode("utf-16-le"))


def lzma_section(inner):
    packed = lzma.compress(inner, format=lzma.FORMAT_ALONE, preset=1)
    return section(0x02, guid(LZMA) + struct.pack("<HH", 0x18, 0x01) + packed)


def ffs(name, kind, data, attributes=0x40, polarity=1, large=False):
    size = (32 if large else 24) + len(data)
    header = bytearray(guid(name) + bytes([0, 0, kind, attributes | (1 if large else 0)]) +
                       (b"\0\0\0" if large else struct.pack("<I", size)[:3]) + b"\0")
    if large:
        header += struct.pack("<Q", size)
    header[0x10] = -sum(header) & 0xFF
    header[0x11] = (-sum(data) & 0xFF) if attributes & 0x40 else 0xAA
    header[0x17] = 0xF8 if polarity else 0x07
    return bytes(header) + data


def volume(name, length, files, polarity=1, fs=FFS2):
    erased = b"\xff" if polarity else b"\0"
    header = bytearray(0x48)
    header[0x10:0x20] = guid(fs)
    struct.pack_into("<QIIHHHBB", header, 0x20, length, 0x4856465F,
                     0x0004FEFF if polarity else 0x0004F6FF, 0x48, 0, 0x48, 0, 2)
    struct.pack_into("<II", header, 0x38, 1, length)
    checksum = -sum(struct.unpack("<36H", header)) & 0xFFFF
    struct.pack_into("<H", header, 0x32, checksum)
    body = bytes(header) + guid(name) + struct.pack("<I", 0x14) + b"\0" * 4
    for f in files:
        body += f + erased * (-len(f) % 8)
    return body + erased * (length - len(body))


def peim(name, text, polarity=1):
    return ffs(name, 0x06, stream(section(0x1B, b"\x06\x08"), ui(text)), polarity=polarity)


def write(name, mode, image):
    directory = os.path.join(HERE, "corpus", "fwimage_fuzz")
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(bytes([mode]) + image)


inner = volume("0BBBBBBB-0000-0000-0000-000000000000", 0x200,
               [peim("0CCCCCCC-0000-0000-0000-000000000000", "Inner")])
apriori = ffs(APRIORI, 0x02, section(0x19, guid("52C05B14-0B98-496C-BC3B-04B50211D680")))
pad = ffs("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", 0xF0, b"\xff" * 0x28, attributes=0)
compact = ffs("0DDDDDDD-0000-0000-0000-000000000000", 0x0B, lzma_section(section(0x17, inner)))
outer = volume("0AAAAAAA-0000-0000-0000-000000000000", 0x800,
               [apriori, pad, peim("0EEEEEEE-0000-0000-0000-000000000000", "Peim"), compact])
write("outer_apriori", 0x07, outer)
write("inner_in_lzma", 0x0D, outer)
write("read_only", 0x00, outer)

nested = section(0x17, inner)
for _ in range(3):
    nested = lzma_section(nested)
write("nested_lzma", 0x0D, volume("0AAAAAAA-0000-0000-0000-000000000000", 0x400,
                                 [ffs("0DDDDDDD-0000-0000-0000-000000000000", 0x0B, nested)]))
write("polarity_0", 0x01, volume("0AAAAAAA-0000-0000-0000-000000000000", 0x200,
                                 [peim("0EEEEEEE-0000-0000-0000-000000000000", "Zero", polarity=0)],
                                 polarity=0))
write("ffs3_large_file", 0x01, volume("0AAAAAAA-0000-0000-0000-000000000000", 0x200,
                                      [ffs("0FFFFFFF-0000-0000-0000-000000000000", 0x01,
                                           b"\x11" * 0x20, large=True)], fs=FFS3))
write("two_volumes", 0x0D, volume("0AAAAAAA-0000-0000-0000-000000000000", 0x200, []) + inner)
