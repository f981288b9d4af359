#!/usr/bin/env python3
"""Writes the .queltab fixtures of this case: one file per reader message, and two that load.
Run it in this folder after a change to the file format."""
import struct

KEY = [0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF4, 0x61, 0xB0, 0x3D, 0x96, 0x4B, 0xE2, 0x07, 0x7C, 0xD8, 0xA5]


def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def scramble(data):
    return bytes(b ^ KEY[i % 16] for i, b in enumerate(data))


class Game:
    def __init__(self):
        self.pool, self.body, self.index = [], bytearray(), {}

    def ref(self, s):
        if s not in self.index:
            self.index[s] = len(self.pool)
            self.pool.append(s)
        self.body += varint(self.index[s])
        return self

    def raw(self, *bs):
        self.body += bytes(bs)
        return self

    def var(self, v):
        self.body += varint(v)
        return self

    def real(self, d):
        self.body += struct.pack("<d", d)
        return self

    def image(self, fmt=16):
        out = bytearray(b"QLTA") + bytes([fmt]) + varint(0) + varint(len(self.pool))
        for s in self.pool:
            b = s.encode()
            out += varint(len(b)) + b
        return bytes(out + self.body)


def game(sections=None, last=20):
    """Sections 1..last, each empty unless given as a function of the Game."""
    sections = sections or {}
    g = Game()
    for n in range(1, last + 1):
        if n in sections:
            sections[n](g)
        elif n == 1:
            g.ref("Fixture")
        elif n == 2:
            g.ref("hall")
        elif n in (3, 4, 5, 6, 8, 17):
            g.raw(0)
        else:
            g.var(0)
    return g


def write(name, data, scrambled=True):
    with open(name + ".queltab", "wb") as f:
        f.write(scramble(data) if scrambled else data)


ok = game().image()
write("ok", ok)
write("ok_without_last_sections", game(last=16).image())
write("empty", b"")
write("short", b"QLTA")
write("plain", ok, scrambled=False)
write("old_format", game().image(fmt=15))
write("new_format", game().image(fmt=17))
write("pool_cut", b"QLTA\x10\x00\x01\x09abc")
write("body_cut", ok[:-5])  # ends before the items section
write("long_varint", b"QLTA\x10" + b"\x80" * 10 + b"\x01")
write("big_count", b"QLTA\x10\x00" + varint(1000001))
write("string_index", game({1: lambda g: g.var(7)}).image())
# A flag of a million slots, each a copy of a list of three: a few bytes asking for gigabytes.
write("flag_memory", game({11: lambda g: g.var(1).ref("f").raw(1).var(1000000).var(0)
                           .raw(3).var(3).raw(2, 1, 2, 1, 2, 1)}).image())


def nots(g, n):
    g.raw(*([5] * (n - 1)))
    g.raw(3, 1)


write("deep_expression", game({7: lambda g: (g.var(1).ref("s").var(1), nots(g, 201))}).image())


def ifs(g, n):
    for i in range(n):
        g.raw(3, 3, 1).var(1 if i + 1 < n else 0)
    g.raw(*([0] * n))


write("deep_statements", game({5: lambda g: (g.raw(1).var(1), ifs(g, 201))}).image())
write("expression_tag", game({7: lambda g: g.var(1).ref("s").var(1).raw(90)}).image())
write("statement_tag", game({5: lambda g: g.raw(1).var(1).raw(56)}).image())
