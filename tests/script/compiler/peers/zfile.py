#!/usr/bin/env python3
# Writes a packed text file with zlib's raw DEFLATE (wbits -15):
#   zfile.py zzz|zzw <text file> <output>
# "zzw" first applies the 16-bit delta filter: each byte minus the byte two
# before it, then even bytes to the first half and odd bytes to the second.
import struct, sys, zlib

kind, src, dst = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(src, "rb").read()
data = text
if kind == "zzw":
    d = bytearray(text)
    for i in range(len(d) - 1, 1, -1):
        d[i] = (d[i] - d[i - 2]) & 0xFF
    h = len(d) // 2
    planes = bytearray(len(d))
    planes[:h] = d[0:2 * h:2]
    planes[h:2 * h] = d[1:2 * h:2]
    if len(d) & 1:
        planes[-1] = d[-1]
    data = bytes(planes)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
packed = c.compress(data) + c.flush()
with open(dst, "wb") as f:
    f.write(kind.encode() + b"\0")
    f.write(struct.pack("<II", len(text), len(packed)))
    f.write(packed)
