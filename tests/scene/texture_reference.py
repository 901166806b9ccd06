#!/usr/bin/env python3
"""Reference images for the slot preparation tests, made without the engine.

  png IN.raw W H OUT.png [3]          RGBA (or RGB) PNG of a raw pattern (zlib, filter 0)
  pgm IN.raw W H OUT.pgm              binary PGM of a grey raw pattern
  ppm IN.raw W H OUT.ppm              binary PPM of an RGB raw pattern
  unpgm IN.pgm OUT.raw                pixels of a binary PGM (or PPM, padded to RGBA)
  reduce IN.raw W H CHANNELS W2 H2 OUT.raw   the reduction: each result pixel
      averages source pixels (X, Y), (X+1, Y), (X, Y+1), (X+1, Y+1), with
      X = x (w-1) / (W2-1), Y = y (h-1) / (H2-1); the last source row averages
      two, the last column repeats itself
  glow                                prints the two glow curves
  key IN                              CRC-32 of "IRAW" + the file's bytes
"""
import struct
import sys
import zlib


def png(raw, w, h, ch=4):
    rows = b"".join(b"\0" + raw[y * w * ch:(y + 1) * w * ch] for y in range(h))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6 if ch == 4 else 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def reduce(raw, w, h, ch, W, H):
    px = lambda x, y, c: raw[(y * w + x) * ch + c]
    out = bytearray()
    for y in range(H):
        Y = y * (h - 1) // (H - 1)
        for x in range(W):
            X = x * (w - 1) // (W - 1)
            X1 = min(X + 1, w - 1)
            for c in range(ch):
                if Y == h - 1:
                    out.append((px(X, Y, c) + px(X1, Y, c)) >> 1)
                else:
                    out.append((px(X, Y, c) + px(X1, Y, c) + px(X, Y + 1, c) + px(X1, Y + 1, c)) >> 2)
    return bytes(out)


def read_pnm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    magic, w, h = fields[0], int(fields[1]), int(fields[2])
    body = data[pos + 1:]
    if magic == b"P6":
        body = b"".join(body[i:i + 3] + b"\xff" for i in range(0, w * h * 3, 3))
    return body


def main(a):
    cmd = a[0]
    if cmd == "png":
        ch = int(a[5]) if len(a) > 5 else 4
        open(a[4], "wb").write(png(open(a[1], "rb").read(), int(a[2]), int(a[3]), ch))
    elif cmd == "pgm":
        open(a[4], "wb").write(b"P5\n%d %d\n255\n" % (int(a[2]), int(a[3])) + open(a[1], "rb").read())
    elif cmd == "ppm":
        open(a[4], "wb").write(b"P6\n%d %d\n255\n" % (int(a[2]), int(a[3])) + open(a[1], "rb").read())
    elif cmd == "unpgm":
        open(a[2], "wb").write(read_pnm(open(a[1], "rb").read()))
    elif cmd == "reduce":
        w, h, ch, W, H = map(int, a[2:7])
        open(a[7], "wb").write(reduce(open(a[1], "rb").read(), w, h, ch, W, H))
    elif cmd == "glow":
        print(" ".join(str(v ** 3 // 65536) for v in range(256)))
        print(" ".join(str(v * v // 256) for v in range(256)))
    elif cmd == "key":
        print(zlib.crc32(b"IRAW" + open(a[1], "rb").read()))


if __name__ == "__main__":
    main(sys.argv[1:])
