#!/usr/bin/env python3
"""Seeds of fuzz_bone_tree: small bone-tree records of every layout version.

  fuzz/bone_tree_seeds.py DIR
Each seed is the version selector byte followed by one record.
"""
import os
import struct
import sys

# selector, links per block, keys, translations and scales stored, names bytes
LAYOUTS = [(0, 18, 256, True, 0), (1, 18, 128, False, 0), (2, 18, 128, True, 0),
           (3, 18, 256, True, 0), (4, 18, 256, True, 4096), (5, 18, 1024, True, 4096),
           (6, 18, 1024, True, 6144), (7, 130, 1024, True, 49152)]


def record(links, keys, ts, names_bytes, nodes):
    n = len(nodes)
    out = struct.pack("<ii6f", n, 1, 0, 0, 0, 0, 0, 0)
    out += b"".join(struct.pack("<3f", i, 0, 0) for i in range(n))
    out += b"".join(struct.pack("<3f", 0, 10 * i, 0) for i in range(n))
    if ts:
        out += b"".join(struct.pack("<3f", 0, 0, 0) for i in range(n))
        out += b"".join(struct.pack("<3f", 1, 1, 1) for i in range(n))
    out += b"".join(struct.pack("<4f", 1, 0, 0, 0) for i in range(n))
    for parent, children in nodes:
        block = [len(children), parent] + children
        block += [-1] * (links - len(block))
        out += struct.pack("<%di" % links, *block)
    key = struct.pack("<3f", 0, 0, 0) * keys
    out += key * n
    if ts:
        out += key * n * 2
    out += struct.pack("<4f", 1, 0, 0, 0) * keys * n
    if names_bytes:
        names = b"".join(b"bone%d\0" % i for i in range(n))
        out += names + b"\0" * (names_bytes - len(names))
    out += struct.pack("<16f", *[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]) * n
    return out


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    shapes = {"one": [(-1, [])], "three": [(-1, [1, 2]), (0, []), (0, [])],
              "chain": [(-1, [1]), (0, [2]), (1, [])],
              # The last parentless node is the root, though node 1 lists it:
              # the tree is node 2 alone, and Read makes node 0 the root.
              "lastroot": [(-1, [1]), (0, [2]), (-1, [])]}
    for sel, links, keys, ts, names in LAYOUTS:
        for name, nodes in shapes.items():
            if keys == 1024 and name != "one":
                continue  # keep the corpus small
            with open(os.path.join(d, "v%d_%s" % (sel, name)), "wb") as f:
                f.write(bytes([sel]) + record(links, keys, ts, names, nodes))


main()
