#!/usr/bin/env python3
"""Writes the seed inputs of the level record and level pack fuzzers.

Run from the project root:  python3 fuzz/make_levelio_seeds.py
The seeds are small valid and nearly valid records and packs; the record
seeds carry a few key bytes after the record, which the fuzzer plays.
"""
import os
import struct

ROOT = os.path.dirname(os.path.abspath(__file__))


def record(layers, version=1, stored=None, keys=b""):
    """layers: bottom first; each a list of rows; each row a list of cells;
    each cell a list of codes (at most three)."""
    sz = len(layers)
    sy = len(layers[0])
    sx = len(layers[0][0])
    stored = sz if stored is None else stored
    out = bytearray(b"MORVFILE" + bytes([version, sx, sy, sz, stored]))
    for z in range(stored):
        for y in range(sy):
            for x in range(sx):
                cell = list(layers[z][y][x]) + [0, 0, 0]
                out += bytes(cell[:3])
    return bytes(out) + keys


W, P, M, B = 0x10, 0x20, 0x30, 0x40
N, E, S, Wst = 0x50, 0x51, 0x52, 0x53


def grid(sx, sy, fill):
    return [[list(fill) for _ in range(sx)] for _ in range(sy)]


def push_level():
    ground = grid(5, 3, [W])
    top = grid(5, 3, [])
    top[1][1] = [P]
    top[1][2] = [B]
    top[1][3] = [M]
    return [ground, top]


def stairs_level():
    ground = grid(4, 3, [W])
    mid = grid(4, 3, [])
    mid[1][0] = [P]
    mid[1][1] = [E]
    mid[1][2] = [W]
    mid[1][3] = [W]
    mid[0][2] = [M, B]
    up = grid(4, 3, [])
    up[1][3] = [B]
    return [ground, mid, up, grid(4, 3, [])]


def death_level():
    z0 = [[[W], [W], [W]], [[M], [], []]]
    z1 = [[[W], [W], [P]], [[], [], []]]
    z2 = [[[P], [B], []], [[], [], []]]
    return [z0, z1, z2]


# Scancodes as the fuzzer's key table indexes them: any byte works, these
# just walk, push and turn the camera.
KEYS = bytes([1, 1, 0, 3, 3, 4, 10, 0, 11, 12, 2, 2])


def records():
    yield "push", record(push_level(), keys=KEYS)
    yield "stairs", record(stairs_level(), stored=3, keys=KEYS)
    yield "death", record(death_level(), keys=bytes([1, 1, 0]))
    yield "empty", record([grid(3, 3, [])], stored=0)
    yield "unlisted", record([[[[0x54, 0x01, W]], [[0, 0, B]]]])
    yield "ff", record([[[[W, 0xFF]]]])
    yield "version2", record([[[[W]]]], version=2)
    yield "short", record(push_level())[:-1]
    yield "buried", record([[[[B, W]]]])


def pack(title, levels, skipped=1):
    n = len(levels)
    head = b"MORVPACK" + bytes([skipped]) + title.encode().ljust(40, b"\0")[:40]
    head += struct.pack(">H", n) + b"LEVELCAT"
    at = 59 + 44 * n
    cat = bytearray()
    body = bytearray()
    for name, rec in levels:
        cat += struct.pack("<i", at + len(body)) + name.encode().ljust(40, b"\0")[:40]
        body += rec
    return bytes(head) + bytes(cat) + bytes(body)


def packs():
    push = record(push_level())
    stairs = record(stairs_level())
    death = record(death_level())
    yield "three", pack("Seed pack", [("Push", push), ("Stairs", stairs), ("Death", death)])
    yield "none", pack("Nothing", [])
    yield "cut", pack("Cut", [("Whole", push), ("Cut", death[:-2])])
    yield "longtitle", pack("T" * 40, [("N" * 39, push)], skipped=0xFF)
    shared = bytearray(pack("Shared", [("A", push), ("B", push)]))
    shared[59 + 44:59 + 48] = shared[59:63]
    yield "shared", bytes(shared)
    yield "emptyname", pack("Bad", [("", push)])


def write(target, items, ext):
    d = os.path.join(ROOT, "seeds", target)
    os.makedirs(d, exist_ok=True)
    for name, data in items:
        with open(os.path.join(d, name + ext), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("levelio_record_fuzz", records(), ".lvl")
    write("levelio_pack_fuzz", packs(), ".pck")
