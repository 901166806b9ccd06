#!/usr/bin/env python3
"""Nearest face of each ray by a brute-force Moller-Trumbore pass in numpy:
  rays_reference.py mesh.bin
mesh.bin: int32 nv, nf, nr; nv x 3 float32 positions; nf x 3 int32 corners;
nr x 6 float32 rays (start, direction). The ray is the half-line from the
start along the direction; faces with |det| < 1e-5 (on the unit direction)
are never met; equal distances keep the lower face. Prints one line a ray:
the face (-1 for none), then the point and the two nearest distances."""
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
nv, nf, nr = np.frombuffer(data, dtype=np.int32, count=3)
off = 12
pos = np.frombuffer(data, dtype=np.float32, count=nv * 3, offset=off).reshape(nv, 3).astype(np.float64)
off += nv * 12
idx = np.frombuffer(data, dtype=np.int32, count=nf * 3, offset=off).reshape(nf, 3)
off += nf * 12
rays = np.frombuffer(data, dtype=np.float32, count=nr * 6, offset=off).reshape(nr, 6).astype(np.float64)

V0, V1, V2 = pos[idx[:, 0]], pos[idx[:, 1]], pos[idx[:, 2]]
E1, E2 = V1 - V0, V2 - V0
out = []
for c in range(0, nr, 128):
    R = rays[c:c + 128]
    A = R[:, None, :3]
    d = R[:, 3:] / np.linalg.norm(R[:, 3:], axis=1)[:, None]
    D = d[:, None, :]
    P = np.cross(D, E2[None])
    det = np.sum(E1[None] * P, axis=2)
    ok = np.abs(det) >= 1e-5
    det = np.where(ok, det, 1.0)
    S = A - V0[None]
    u = np.sum(S * P, axis=2) / det
    Q = np.cross(S, E1[None])
    v = np.sum(D * Q, axis=2) / det
    t = np.sum(E2[None] * Q, axis=2) / det
    hit = ok & (u >= 0) & (u <= 1) & (v >= 0) & (u + v <= 1) & (t >= 0)
    t = np.where(hit, t, np.inf)
    f = np.argmin(t, axis=1)
    two = np.sort(t, axis=1)[:, :2] if nf > 1 else np.concatenate([t, np.full_like(t, np.inf)], axis=1)
    for k in range(len(R)):
        if not np.isfinite(two[k, 0]):
            out.append("-1 0 0 0 inf inf")
            continue
        q = R[k, :3] + d[k] * two[k, 0]
        out.append("%d %.9g %.9g %.9g %.9g %.9g" % (f[k], q[0], q[1], q[2], two[k, 0], two[k, 1]))
print("\n".join(out))
