#!/usr/bin/env python3
"""Writes the seed inputs of the data file check's fuzzer.

Run from the project root:  python3 fuzz/make_datafile_seeds.py
The seeds are the game's own data files and small datafiles holding one
sound object of every kind the check reads, nested datafiles, one datafile
compressed as a whole, and a font the check must refuse.
"""
import os
import shutil
import struct

ROOT = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(ROOT, "seeds", "datafile_fuzz")


def be16(v):
    return struct.pack(">H", v & 0xFFFF)


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def pattern(n, seed=1):
    return bytes((i * 7 + seed) % 250 for i in range(n))


def obj(type_id, data, name="x"):
    prop = b"propNAME" + be32(len(name)) + name.encode()
    return prop + type_id + be32(len(data)) + be32(len(data)) + data


def objects(objs):
    return be32(len(objs)) + b"".join(objs)


def datafile(objs):
    return b"slh.ALL." + objects(objs)


def bitmap(bits, w, h, bpp):
    return be16(bits) + be16(w) + be16(h) + pattern(w * h * bpp)


def glyphs(n, w, h, mono):
    size = (w + 7) // 8 * h if mono else w * h
    return b"".join(be16(w) + be16(h) + pattern(size, i) for i in range(n))


def ranged_font(ranges):
    out = be16(0) + be16(len(ranges))
    for kind, first, last, w, h in ranges:
        out += bytes([kind]) + be32(first) + be32(last) + glyphs(last - first + 1, w, h, kind == 1)
    return out


def midi(lengths):
    lengths = lengths + [0] * (32 - len(lengths))
    return be16(96) + b"".join(be32(n) + pattern(n, i) for i, n in enumerate(lengths))


def packed(plain):
    """The file compressed as the doc describes the stream after "slh!": a
    flags byte for every eight tokens, a set bit for a literal byte, a clear
    one for a reference to 3 to 18 earlier bytes by their place in the
    4096-byte ring, where the first byte went to 4078. References never
    overlap the bytes they make."""
    body = plain[4:]
    tokens = []
    i = 0
    while i < len(body):
        best, where = 0, 0
        for j in range(max(0, i - 4000), i):
            n = 0
            while n < 18 and i + n < len(body) and j + n < i and body[j + n] == body[i + n]:
                n += 1
            if n > best:
                best, where = n, j
        if best >= 3:
            ring = (4078 + where) & 0xFFF
            tokens.append((False, bytes([ring & 0xFF, ((ring >> 4) & 0xF0) | (best - 3)])))
            i += best
        else:
            tokens.append((True, body[i:i + 1]))
            i += 1
    out = b"slh!"
    for k in range(0, len(tokens), 8):
        group = tokens[k:k + 8]
        flags = sum(1 << b for b, (literal, _) in enumerate(group) if literal)
        out += bytes([flags]) + b"".join(t for _, t in group)
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in ("maintiles.dat", "player.dat", "fonts.dat", "backs.dat", "marked.dat"):
        shutil.copy(os.path.join(ROOT, "..", "data", name), os.path.join(OUT, name))
    seeds = {
        "bitmaps.dat": datafile([obj(b"BMP ", bitmap(bits, 3, 2, bpp), "b%d" % bits) for bits, bpp in
                                 ((8, 1), (15, 2), (16, 2), (24, 3), (32, 3), (-32, 4))]),
        "fonts_ranged.dat": datafile([obj(b"FONT", ranged_font([(1, 32, 35, 9, 3), (1, 65, 66, 2, 3)]), "mono"),
                                      obj(b"FONT", ranged_font([(8, 48, 50, 3, 2)]), "colour")]),
        # the library loads a one-bit character of no width but crashes drawing it
        "font_no_width.dat": datafile([obj(b"FONT", ranged_font([(1, 32, 35, 9, 3), (1, 65, 66, 0, 1794)]), "mono")]),
        "fonts_old.dat": datafile([obj(b"FONT", be16(2) + pattern(224 * 2), "fixed"),
                                   obj(b"FONT", be16(0xFFFF) + glyphs(224, 1, 2, False), "prop")]),
        "sound.dat": datafile([obj(b"SAMP", be16(8) + be16(11025) + be32(6) + pattern(6), "mono8"),
                               obj(b"SAMP", be16(-16) + be16(22050) + be32(3) + pattern(12), "stereo16"),
                               obj(b"MIDI", midi([4, 0, 3]), "tune")]),
        "misc.dat": datafile([obj(b"PAL ", pattern(1024), "pal"), obj(b"DATA", b"", "empty"),
                              obj(b"info", pattern(5), "info")]),
        "nested.dat": datafile([obj(b"FILE", objects([obj(b"FILE", objects([obj(b"DATA", b"abc", "leaf")]), "inner"),
                                                      obj(b"BMP ", bitmap(24, 1, 1, 3), "dot")]), "outer")]),
    }
    seeds["packed.dat"] = packed(seeds["bitmaps.dat"])
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
