#!/usr/bin/env python3
"""An independent reader of the object clipboard text, written from the
format's tables: the keyword, the packed block in upper-case hexadecimal and
"END"; the block is u32 P, u32 R and P bytes of a zlib stream of the R-byte
payload. Prints the payload field by field, one line each, floats as %.6g
and byte blocks as their CRC-32, for the test to compare with the object."""
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.d, self.p = data, 0

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError("short payload")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u8(self):
        return self.take(1)[0]

    def f32(self, n=1):
        return struct.unpack("<%df" % n, self.take(4 * n))

    def text(self):
        end = self.d.index(b"\0", self.p)
        t = self.d[self.p:end]
        self.p = end + 1
        return t.decode("latin-1")


def g(v):
    return "%.6g" % v


def main():
    text = open(sys.argv[1], "rb").read().decode("ascii")
    assert text.startswith("TARNWICKCOPY") and text.endswith("END")
    block = bytes.fromhex(text[12:-3])
    P, R = struct.unpack("<ii", block[:8])
    assert len(block) == 8 + P, "block length"
    payload = zlib.decompress(block[8:])
    assert len(payload) == R, "raw length"
    print("length", len(text), 12 + 2 * (P + 8) + 3)
    r = Reader(payload)
    if len(payload) > 4:
        kind = r.u32()
        print("kind", kind, "count", r.u32())
        full = r.u32() if kind == 0 else 0
        print("full", full)
        name = r.take(64).split(b"\0")[0].decode("latin-1")
        nv, nf = r.u32(), r.u32()
        print("name", name, "nv", nv, "nf", nf)
        print("coo", *map(g, r.f32(3)), "rot", *map(g, r.f32(3)))
        print("words", *[r.u32() for _ in range(5)])
        print("planes", *map(g, r.f32(24)))
        nplanes, pvs, nk = r.u32(), r.u32(), r.u32()
        print("nplanes", nplanes, "pvs", pvs, "nkeys", nk, "env", r.u8())
        t = r.text()
        print("text", len(t), zlib.crc32(t.encode("latin-1")))
        for i in range(nv):
            stok = r.f32(3)
            uv = r.f32(2)
            idx = struct.unpack("<4h", r.take(8))
            w = r.f32(4)
            b = r.take(4)
            print("v", i, *map(g, stok + uv), *idx, *map(g, w), *b)
        for i in range(nf):
            v = struct.unpack("<5I", r.take(20))
            fl, fl2 = r.u8(), r.u8()
            print("f", i, *v, fl, fl2, r.u32())
        for k in range(nk):
            for i in range(nv):
                print("k", k, i, *map(g, r.f32(3)))
        if full:
            L = r.u32()
            print("tree", L, zlib.crc32(r.take(L)))
    G = r.u32()
    print("textures", G)
    for j in range(G):
        one, w, h = r.u32(), r.u32(), r.u32()
        alpha, opacity = r.u8(), r.u8()
        px = r.take(w * h * 4)
        print("t", j, one, w, h, alpha, opacity, zlib.crc32(px))
        if r.u32() == 1:
            bw, bh = r.u32(), r.u32()
            print("bump", j, bw, bh, zlib.crc32(r.take(bw * bh)))
        else:
            print("bump", j, "none")
    print("end", r.p == len(payload))


if __name__ == "__main__":
    main()
