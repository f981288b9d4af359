#!/usr/bin/env python3
"""Writes a game that is wide rather than long: N top-level declarations (rooms, items,
flags and procs in equal parts) and about 10 * N references (roughly 40 from each proc) to them from the procs'
code, to show that the passes and checks look names up through tables.

    gen_wide.py [declarations] > wide.quelta      (default 50000)
"""
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 50000
k = max(1, n // 4)
out = sys.stdout.write
out('title: "Wide"\nstart: r0\n')
for i in range(k):
    nxt = (i + 1) % k
    out(f'room r{i} "Room {i}" {{\n  description: "A room."\n  exit north -> r{nxt}\n  item i{i}\n}}\n')
for i in range(k):
    out(f'item i{i} "thing {i}" {{ examine: "A thing." }}\n')
for i in range(k):
    out(f'flag f{i} = {i}\n')
for i in range(k):
    out(f'proc p{i}(x) {{\n')
    for j in range(3):
        a, b, c = (i * 7 + j + 1) % k, (i * 13 + j + 2) % k, (i + j + 1) % k
        out(f'  set f{a} = f{b} + x\n'
            f'  if has(i{a}) and here(i{b}) {{ print roomtitle(r{c}) }}\n'
            f'  if f{c} > f{a} {{ set f{b} = f{c} - f{a} }}\n'
            f'  if isopen(i{c}) {{ print exitcount(r{a}) }}\n'
            f'  if x == 1 {{ do p{c}(f{a}) }}\n')
    out('}\n')
