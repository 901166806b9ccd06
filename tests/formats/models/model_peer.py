#!/usr/bin/env python3
"""Fixtures and checks for the model file tests, written from the file
layouts with struct and zlib alone.

  model_peer.py old DIR      writes the older model files into DIR
  model_peer.py stream FILE  inflates the blocks of a chunked model file and
                             prints: raw1 raw2 joined-length first-tag
"""
import struct
import sys
import zlib


def bang(path, verts, faces, rest):
    with open(path, "wb") as f:
        f.write(b"B!xx" + struct.pack("<HH", len(verts), len(faces)))
        for (x, y, z, t) in verts:
            f.write(struct.pack("<hhhhhhHH", x, y, z, 0, 0, 0, t, 0))
        for (a, b, c) in faces:
            f.write(struct.pack("<HHHH", 0, a, b, c) + b"\0" * 8)
        f.write(rest)


def raw(path, verts, polys):
    with open(path, "wb") as f:
        f.write(struct.pack("<HH", len(verts), len(polys)))
        for v in verts:
            f.write(struct.pack("<hhh", *v))
        for (n, a, b, c, d) in polys:
            f.write(struct.pack("<HHHHHH", n, 0, a, b, c, d))


def old(d):
    tri = [(256, 256, -512, 0xFF00), (0, 0, 0, 0x00FF), (512, 0, 0, 0)]
    frame = b"".join(struct.pack("<hhhhhhHH", x + 256, y, z, 0, 0, 0, t, 0) for (x, y, z, t) in tri)
    bang(d + "/morph.b", tri, [(0, 1, 2)], frame * 2 + b"\0" * 5)
    bang(d + "/still.b", tri, [(0, 1, 2)], frame[:-1])
    bang(d + "/badcorner.b", tri, [(0, 1, 3)], b"")
    quad = [(0, 0, 0), (256, 0, 0), (256, 256, 0), (0, 256, 0)]
    raw(d + "/quad.raw", quad, [(4, 0, 1, 2, 3)])
    raw(d + "/badquad.raw", quad, [(4, 0, 1, 2, 4)])
    with open(d + "/v10.old", "wb") as f:
        f.write(b"3Dv1.0" + struct.pack("<III", 0, 3, 1))
        for v in [(1, 2, 3, 0.25, 0.5), (4, 5, 6, 0, 0), (7, 8, 9, 1, 1)]:
            f.write(struct.pack("<5f", *v))
        f.write(struct.pack("<3I", 0, 1, 2))
    with open(d + "/v10bad.old", "wb") as f:
        f.write(b"3Dv1.0" + struct.pack("<III", 0, 3, 1) + b"\0" * 60 + struct.pack("<3I", 0, 1, 9))


def stream(path):
    data = open(path, "rb").read()
    at = 37
    joined = b""
    raws = []
    for _ in range(2):
        stored, rawlen = struct.unpack_from("<II", data, at)
        at += 8
        block = data[at:at + stored]
        at += stored
        out = zlib.decompressobj(-15).decompress(block) if stored else b""
        if len(out) != rawlen:
            print("raw length differs", len(out), rawlen)
            return
        raws.append(rawlen)
        joined += out
    print(raws[0], raws[1], len(joined), joined[:4].decode("latin-1") or "-")


if __name__ == "__main__":
    {"old": old, "stream": stream}[sys.argv[1]](sys.argv[2])
