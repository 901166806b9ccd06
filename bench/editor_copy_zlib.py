#!/usr/bin/python3
"""The reference side of bench_editor_tools: python's zlib.compress at level
6 and bytes.hex().upper() on the payload of the clipboard text the bench
wrote (its path is the first argument). Best of 3; prints the seconds."""
import struct
import sys
import time
import zlib

text = open(sys.argv[1], "rb").read()
block = bytes.fromhex(text[12:-3].decode("ascii"))
payload = zlib.decompress(block[8:])
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    packed = zlib.compress(payload, 6)
    out = b"TARNWICKCOPY" + (struct.pack("<II", len(packed), len(payload)) + packed).hex().upper().encode() + b"END"
    best = min(best, time.perf_counter() - t)
print(best)
