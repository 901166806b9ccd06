#!/usr/bin/env python3
# Reference for the alignment commands: the previous object's vertices moved
# along one axis so that its extreme (minimum or maximum of the model
# coordinate, plus its position) meets the current object's. float32, as
# the engine computes. Reads lines
#   axis maximum cx cy cz n x y z ... px py pz m x y z ...
# (the current object's position and vertices, then the previous one's) and
# prints the previous object's new vertices, one per line.
import sys

import numpy as np

f32 = np.float32
START = f32(10000.0)

for line in sys.stdin:
    v = line.split()
    if not v:
        continue
    axis, maximum = int(v[0]), int(v[1])
    cpos = np.array(v[2:5], dtype=f32)
    n = int(v[5])
    cur = np.array(v[6:6 + 3 * n], dtype=f32).reshape(n, 3)
    rest = v[6 + 3 * n:]
    ppos = np.array(rest[0:3], dtype=f32)
    m = int(rest[3])
    prev = np.array(rest[4:4 + 3 * m], dtype=f32).reshape(m, 3)
    if maximum:
        ec = max(f32(-START), cur[:, axis].max()) if n else f32(-START)
        ep = max(f32(-START), prev[:, axis].max())
    else:
        ec = min(START, cur[:, axis].min()) if n else START
        ep = min(START, prev[:, axis].min())
    d = f32(f32(ec + cpos[axis]) - f32(ep + ppos[axis]))
    prev[:, axis] = (prev[:, axis] + d).astype(f32)
    for p in prev:
        print("%.9g %.9g %.9g" % (p[0], p[1], p[2]))
