#!/usr/bin/env python3
"""numpy forms of the slot tools.

raccord in.raw W H C out.raw   the seam blend (bands of W / (6 - W / 1000));
                               more in.raw W H C out.raw groups may follow
paste slot.raw SW SH atlas.raw A AH x0 y0 w h transposed out.raw
equal a.raw b.raw              prints 1 when the two files' bytes are equal;
                               more pairs may follow, a line each
"""
import sys
import numpy as np


def raccord(img):
    H, W, C = img.shape
    f = np.float32(1) / (np.float32(W) * np.float32(-0.001) + np.float32(6))
    bx, by = int(np.float32(W) * f), int(np.float32(H) * f)
    S = img.astype(np.int64)

    def weights(band):
        if band > 1:
            return np.array([(band - 1 - i) * 255 // (band - 1) for i in range(band)], dtype=np.int64)
        return np.full(band, 128, dtype=np.int64)

    rw = np.zeros(H, dtype=np.int64)
    rp = np.zeros(H, dtype=np.int64)
    cw = np.zeros(W, dtype=np.int64)
    cp = np.zeros(W, dtype=np.int64)
    for i in range(min(by, H)):
        rp[i] = H - 1 - i
        rw[i] = weights(by)[i]
        rp[H - 1 - i] = i
    for j in range(min(bx, W)):
        cp[j] = W - 1 - j
        cw[j] = weights(bx)[j]
        cp[W - 1 - j] = j

    def tdiv(a, b):
        return np.where(a >= 0, a // b, -((-a) // b))

    t = S + tdiv((S[rp, :, :] - S) * rw[:, None, None], 255)
    first = (t + tdiv((S[:, cp, :] - t) * cw[None, :, None], 255)) & 0xFF
    second = (first + tdiv((first[:, cp, :] - first) * cw[None, :, None], 255)) & 0xFF
    return second.astype(np.uint8)


cmd = sys.argv[1]
if cmd == "raccord":
    args = sys.argv[2:]
    if not args or len(args) % 5:
        sys.exit("raccord needs in.raw W H C out.raw groups")
    for k in range(0, len(args), 5):
        W, H, C = map(int, args[k + 1:k + 4])
        img = np.fromfile(args[k], dtype=np.uint8).reshape(H, W, C)
        raccord(img).tofile(args[k + 4])
elif cmd == "paste":
    SW, SH = int(sys.argv[3]), int(sys.argv[4])
    A, AH = int(sys.argv[6]), int(sys.argv[7])
    x0, y0, w, h, tr = map(int, sys.argv[8:13])
    slot = np.fromfile(sys.argv[2], dtype=np.uint8).reshape(SH, SW, 4)
    atlas = np.fromfile(sys.argv[5], dtype=np.uint8).reshape(AH, A, 4)
    block = slot.transpose(1, 0, 2) if tr else slot
    block = block[:h, :w]
    # The part of the block that lands inside the atlas.
    ax0, ay0 = max(x0, 0), max(y0, 0)
    ax1, ay1 = min(x0 + block.shape[1], A), min(y0 + block.shape[0], AH)
    if ax1 > ax0 and ay1 > ay0:
        atlas[ay0:ay1, ax0:ax1] = block[ay0 - y0:ay1 - y0, ax0 - x0:ax1 - x0]
    atlas.tofile(sys.argv[13])
elif cmd == "equal":
    args = sys.argv[2:]
    if not args or len(args) % 2:
        sys.exit("equal needs pairs of files")
    for k in range(0, len(args), 2):
        a = np.fromfile(args[k], dtype=np.uint8)
        b = np.fromfile(args[k + 1], dtype=np.uint8)
        print(int(np.array_equal(a, b)))
