#!/usr/bin/env python3
"""numpy's nearest-vertex skin transfer of a tree prop.

Input file: "mode full noNorm", then "S x y z b0 b1 b2 b3 w0 w1 w2 w3" per
source vertex and "P x y z nx ny nz" per prop vertex. Source vertices take
part when full is set or when they lie strictly inside the box of the prop's
points; a prop vertex takes the bones and weights of the nearest taking part
on the side its normal faces (any side with noNorm), the first on ties,
closer than a squared distance of 100000; else bone 0 alone. Output:
"B b0 b1 b2 b3 w0 w1 w2 w3" per prop vertex.
"""
import sys

import numpy as np


def main(path):
    full = nonorm = False
    S, P = [], []
    with open(path) as f:
        for line in f:
            v = line.split()
            if not v:
                continue
            if v[0] == "mode":
                full, nonorm = v[1] == "1", v[2] == "1"
            elif v[0] == "S":
                S.append([float(x) for x in v[1:]])
            elif v[0] == "P":
                P.append([float(x) for x in v[1:]])
    S = np.array(S, dtype=np.float32)
    P = np.array(P, dtype=np.float32)
    sp, sb, sw = S[:, 0:3], S[:, 3:7], S[:, 7:11]
    pp, pn = P[:, 0:3], P[:, 3:6]
    if full:
        mark = np.ones(len(S), dtype=bool)
    else:
        lo, hi = pp.min(axis=0), pp.max(axis=0)
        mark = np.all((sp > lo) & (sp < hi), axis=1)
    out = []
    for i in range(len(P)):
        d = pp[i] - sp
        side = d @ pn[i]
        ok = mark & (nonorm | (side > 0))
        d2 = np.sum(d * d, axis=1)
        d2 = np.where(ok & (d2 < 100000.0), d2, np.inf)
        k = int(np.argmin(d2))
        if not np.isfinite(d2[k]):
            out.append("B 0 0 0 0 1 0 0 0")
        else:
            out.append("B " + " ".join(str(int(b)) for b in sb[k]) + " " + " ".join(repr(float(w)) for w in sw[k]))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
