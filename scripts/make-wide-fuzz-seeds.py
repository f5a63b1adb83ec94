#!/usr/bin/env python3
"""Writes the seed corpora of the slot-set and tiled-image harnesses
(fuzz/corpus/waline_block/, fuzz/corpus/wnai/), byte by byte from the
formats, so that the seeds do not come from the readers' own writers.
Run from anywhere: python3 scripts/make-wide-fuzz-seeds.py
"""
import os
import shutil
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def corpus(name, seeds):
    folder = os.path.join(CORPUS, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for label, payload in seeds:
        with open(os.path.join(folder, label), "wb") as f:
            f.write(payload)


def put(b, at, fmt, *values):
    raw = struct.pack("<" + fmt, *values)
    if len(b) < at + len(raw):
        b.extend(b"\0" * (at + len(raw) - len(b)))
    b[at:at + len(raw)] = raw


def entry(path_offset, title_offset, arcs):
    e = bytearray(1216)
    put(e, 0, "iii", 1, title_offset, path_offset)
    put(e, 20, "i", arcs)
    put(e, 524, "B", 1)
    return bytes(e)


def wide_pool(texts):
    pool = bytearray(4)
    offsets = []
    for t in texts:
        offsets.append(len(pool))
        pool += t.encode("utf-16-le") + b"\0\0"
    return bytes(pool), offsets


def slot564(wide):
    b = bytearray(564)
    put(b, 0, "iiiii", 564, 1, 0, 0, 1 if wide else 0)
    if wide:
        pool, (p, t) = wide_pool(["roads/a.nav", "a"])
    else:
        pool = b"\0\0\0\0roads/a.nav\0a\0"
        p, t = 4, 16
    e = entry(p, t, 3)
    put(b, 68, "iiq", len(e), 1, len(b))
    b += e
    put(b, 84, "iiq", len(pool), 2, len(b))
    b += pool
    return bytes(b)


def set699(slot):
    b = bytearray(544)
    put(b, 0, "ii", 544, 699)
    put(b, 20, "ii", 16, 1)
    put(b, 544, "iiq", len(slot), 1, 560)
    return bytes(b) + slot


def slot692():
    # Title "s", one entry, its pool in the stored string-pool form is left
    # out (a reader must cope), the scale block present.
    b = bytearray(692)
    put(b, 0, "iiiiii", 692, 1, 0, 0, 1, 2)
    title = struct.pack("<i", 1) + "s".encode("utf-16-le")
    put(b, 52, "iiqq", 1, 0, len(title), len(b))
    b += title
    e = entry(4, 28, 2)
    put(b, 76, "iiqq", 1, 0, len(e), len(b))
    b += e
    scale = struct.pack("<iff", 1, 50000.0, 1000.0)
    put(b, 124, "iiqq", 1, 0, len(scale), len(b))
    b += scale
    return bytes(b)


def set700(slot):
    b = bytearray(544)
    put(b, 0, "ii", 544, 700)
    put(b, 16, "iiii", 1, 16, 1, 0)
    put(b, 544, "iiqq", 1, 0, len(slot), 568)
    return bytes(b) + slot


def slot656():
    b = bytearray(656)
    put(b, 0, "iii", 656, 1, 1)
    title = b"old slot"
    put(b, 16, "ii", len(title), len(b))
    b += title
    layer = bytearray(1828)
    put(layer, 0, "iiiii", 1, 0, 12, 0, 0)
    layer[20:25] = b"roads"
    layer[276:283] = b"r\x82\xa0.nav"
    put(layer, 788, "iff", 1, 25000.0, 0.0)
    layer[800 + 152 + 24 + 28:800 + 152 + 24 + 30] = b"MS"
    put(layer, 1408, "i", 1)
    put(b, 24, "ii", 1, len(b))
    b += layer
    return bytes(b)


def legacy_checksum(body):
    # Each byte shifted left once per its index, taking bit 7 as the carry
    # into bit 0, weighted by index + 1, summed in 32 bits.
    total = 0
    for i, byte in enumerate(body):
        v = byte
        for _ in range(i):
            v = ((v << 1) + (1 if v & 0x80 else 0)) & 0xFFFFFFFF
        total = (total + v * (i + 1)) & 0xFFFFFFFF
    return total


def set_v5():
    head = bytearray(496)
    put(head, 0, "ii", 496, 11)
    head[16:31] = b"Ondrivelia Ver5"
    head[32] = 5
    put(head, 8, "I", legacy_checksum(bytes(head[16:])))
    b = bytearray(head)
    record = bytearray(656)
    put(record, 0, "iiii", 656, 5, 0, 24)
    at = len(b)
    b += record
    offsets = len(b)
    put(b, at + 16, "ii", 1, offsets)
    b += b"\0" * 4
    put(b, offsets, "i", len(b))
    b += slot656()
    return bytes(b)


def set_v1():
    b = bytearray(1024)
    put(b, 0, "iiii", 1024, 1, 2, 16)
    for status in (1, 0):
        prefix = bytearray(16)
        put(prefix, 0, "ii", 16, status)
        b += prefix
        layer = bytearray(496)  # a legacy header the layer readers check
        put(layer, 0, "ii", 496, 1)
        layer[16:31] = b"Ondrivelia Ver5"
        layer[32] = 5
        put(layer, 8, "I", legacy_checksum(bytes(layer[16:])))
        b += layer + bytes(64)
    return bytes(b)


def wnai(tile=32, size=50):
    b = bytearray(3324)
    tiles = (size - 1) // tile + 1
    put(b, 0, "ii", 3324, 0x024B19BF)
    put(b, 16, "iiiiiiiii", size, size, 8, 256, tiles, tiles, tile, tile, 2)
    put(b, 52, "BBBBB", 0, 5, 0, 0, 7)
    for i in range(256):
        put(b, 756 + 4 * i, "BBBB", i, 255 - i, 0, 0)
    put(b, 1780, "BB", 8, 0x84)
    table0 = []
    for t in range(tiles * tiles):
        pixels = bytes(((t * 7 + x + 2 * y) & 0xFF) for y in range(tile) for x in range(tile))
        if t == 2:
            table0.append((0, 0, 0))
            continue
        z = pixels if t == 1 else zlib.compress(pixels)
        table0.append((len(z), len(pixels), len(b)))
        b += z
    row = ((tile * 4 + 31) // 32) * 4
    grey = bytes(0x12 for _ in range(row * tile))
    z = zlib.compress(grey)
    table1 = [(len(z), len(grey), len(b))]
    b += z
    at = len(b)
    for table in (table0, table1):
        b += struct.pack("<i", len(table))
        for stored, raw, offset in table:
            b += struct.pack("<iiq", stored, raw, offset)
    put(b, 2828, "iiq", len(b) - at, 2, at)
    return bytes(b)


corpus("waline_block", [
    ("00-set699-slot564-narrow", set699(slot564(False))),
    ("01-set699-slot564-wide", set699(slot564(True))),
    ("02-set700-slot692", set700(slot692())),
    ("03-slot564", slot564(True)),
    ("04-slot656", slot656()),
    ("05-set-legacy", set_v5()),
    ("06-set-v1", set_v1()),
])
corpus("wnai", [
    ("00-palette-two-levels", wnai()),
    ("01-one-tile", wnai(tile=64, size=40)),
])
