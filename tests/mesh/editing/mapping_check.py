"""Checks of mesh mapping arrays with numpy.

Reads a file of lines "v x y z u v mark" (one per vertex, in order) and
"f n0 n1 n2 u0 v0 u1 v1 u2 v2" (one per face), and prints one number:
- mode "corners": the largest difference between a face corner's (u, v)
  and the Map of the vertex it names;
- mode "box <type>": the largest difference between the Map of the marked
  vertices and the planar box mapping of type 0 (x, z), 1 (y, z) or 2 (x, y)
  over the marked vertices' positions (a zero extent counted as 1).
"""
import sys

import numpy as np

verts, faces = [], []
with open(sys.argv[1]) as f:
    for line in f:
        w = line.split()
        if w and w[0] == "v":
            verts.append(list(map(float, w[1:])))
        elif w and w[0] == "f":
            faces.append(list(map(float, w[1:])))
V = np.array(verts, dtype=np.float64).reshape(-1, 6)
F = np.array(faces, dtype=np.float64).reshape(-1, 9)
mode = sys.argv[2]
if mode == "corners":
    idx = F[:, 0:3].astype(int)
    corner = F[:, 3:9].reshape(-1, 3, 2)
    print(np.abs(corner - V[idx][:, :, 3:5]).max() if len(F) else 0.0)
else:
    t = int(sys.argv[3])
    m = V[:, 5] != 0
    P = V[m, 0:3]
    lo, hi = P.min(axis=0), P.max(axis=0)
    ext = np.where(hi - lo != 0, hi - lo, 1.0)
    N = (P - lo) / ext
    axes = {0: (0, 2), 1: (1, 2), 2: (0, 1)}[t]
    print(np.abs(V[m, 3:5] - N[:, axes]).max())
