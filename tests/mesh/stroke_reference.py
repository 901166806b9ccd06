# Drawing histograms by numpy, written apart from the engine's code from the
# description of the descriptor: random test lines from the shared
# pseudo-random table, eleven rotations of -5 to +5 degrees, the crossing
# test with its parameter margins, distinct crossings 1/150 apart.
# Input: int32 drawings, int32 nrand; per drawing int32 n, int32 proportional
# and n x 6 float32 (x1 y1 z1 x2 y2 z2). Output: the 8 bins per line.
import struct
import sys

import numpy as np

f32 = np.float32
data = open(sys.argv[1], "rb").read()
count, nrand = struct.unpack_from("<ii", data, 0)
off = 8

x = 1
table = np.empty(4 * nrand, dtype=np.int64)
for i in range(4 * nrand):
    x = (x * 214013 + 2531011) & 0xFFFFFFFF
    table[i] = (x >> 16) & 0x7FFF
margin = f32(0.001)

out = []
for _ in range(count):
    n, prop = struct.unpack_from("<ii", data, off)
    off += 8
    seg = np.frombuffer(data, dtype="<f4", count=n * 6, offset=off).reshape(n, 6).copy()
    off += n * 24
    pts = np.concatenate([seg[:, 0:2], seg[:, 3:5]])
    lo = np.minimum(pts.min(axis=0), f32(10000))
    hi = np.maximum(pts.max(axis=0), f32(-10000))
    size = (hi - lo).astype(f32)
    if prop:
        m = f32(max(size[0], size[1]))
        scale = np.array([m, m], dtype=f32)
        ext = (size / m).astype(f32)
    else:
        scale = size
        ext = np.array([1, 1], dtype=f32)
    a = ((seg[:, 0:2] - lo) / scale).astype(f32)
    b = ((seg[:, 3:5] - lo) / scale).astype(f32)
    c = (ext / f32(2)).astype(f32)
    rots = []
    for j in range(-5, 6):
        an = f32(j) * f32(0.017453294)
        co, si = np.cos(an, dtype=f32), np.sin(an, dtype=f32)

        def turn(p):
            d = (p - c).astype(f32)
            return np.stack([c[0] + d[:, 0] * co - d[:, 1] * si, c[1] + d[:, 0] * si + d[:, 1] * co], axis=1).astype(f32)

        rots.append((turn(a), turn(b)))
    r = (table % 10000).astype(f32) * f32(0.0002) - f32(0.5)
    # The probes P->Q as columns, one row per probe: each rotation tests
    # every probe against every segment at once, element by element as one
    # probe at a time would.
    P0, P1 = (r[0::4] * ext[0])[:, None], (r[1::4] * ext[1])[:, None]
    Q0, Q1 = (r[2::4] * ext[0])[:, None], (r[3::4] * ext[1])[:, None]
    bins = [0] * 8
    for A, B in rots:
        ok = (B[:, 0] - A[:, 0]) ** 2 + (B[:, 1] - A[:, 1]) ** 2 > 0
        kk = P1 * Q0 - P0 * Q1
        sa = A[:, 0] * (P1 - Q1) + A[:, 1] * (Q0 - P0) - kk
        sb = B[:, 0] * (P1 - Q1) + B[:, 1] * (Q0 - P0) - kk
        with np.errstate(divide="ignore", invalid="ignore"):
            t = sa / (sa - sb)
            ok = ok & (sa * sb < 0) & (t >= margin) & (t <= f32(1) - margin)
            k2 = A[:, 1] * B[:, 0] - A[:, 0] * B[:, 1]
            sp = P0 * (A[:, 1] - B[:, 1]) + P1 * (B[:, 0] - A[:, 0]) - k2
            sq = Q0 * (A[:, 1] - B[:, 1]) + Q1 * (B[:, 0] - A[:, 0]) - k2
            u = sp / (sp - sq)
            ok &= (sp * sq < 0) & (u >= margin) & (u <= f32(1) - margin)
            X0 = P0 + u * (Q0 - P0)
            X1 = P1 + u * (Q1 - P1)
        crossed = ok.sum(axis=1)
        # No crossing or one: nothing to merge.
        bins[0] += int((crossed == 0).sum())
        bins[1] += int((crossed == 1).sum())
        for k in np.nonzero(crossed > 1)[0]:
            # The crossings of probe k in segment order, and which pairs of
            # them lie at least 1/150 apart (each pair's distance worked out
            # later crossing minus earlier, as the merge below meets them).
            at = np.nonzero(ok[k])[0]
            x, y = X0[k, at], X1[k, at]
            far = (np.sqrt((x[:, None] - x[None, :]) ** 2 + (y[:, None] - y[None, :]) ** 2) >= f32(0.006666667)).tolist()
            found = []
            for i in range(len(at)):
                if all(far[i][j] for j in found):
                    found.append(i)
                    if len(found) == 8:
                        break
            if len(found) < 8:
                bins[len(found)] += 1
    out.append(" ".join(str(v) for v in bins))
print("\n".join(out))
