#!/usr/bin/python3
"""The reference side of bench_editor_tools: python's zlib.compress at level
6 and bytes.hex().upper() on the payload of the clipboard text the bench
wrote (its path is the first argument). Best of 3; prints the seconds. A
text whose block does not read back (its lengths against the stream, the
stream through zlib) prints 0 and exits with 1."""
import struct
import sys
import time
import zlib

text = open(sys.argv[1], "rb").read()
try:
    block = bytes.fromhex(text[12:-3].decode("ascii"))
    payload = zlib.decompress(block[8:])
    if text[-3:] != b"END" or struct.unpack_from("<II", block, 0) != (len(block) - 8, len(payload)):
        raise ValueError("the block's lengths differ from its stream")
except (ValueError, zlib.error, struct.error) as e:
    print(0)
    print(e, file=sys.stderr)
    sys.exit(1)
best = 1e9
for _ in range(3):
    t = time.perf_counter()
    packed = zlib.compress(payload, 6)
    out = b"TARNWICKCOPY" + (struct.pack("<II", len(packed), len(payload)) + packed).hex().upper().encode() + b"END"
    best = min(best, time.perf_counter() - t)
print(best)
