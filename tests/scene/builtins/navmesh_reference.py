#!/usr/bin/env python3
"""The first triangle (in index order) holding each point, by shapely, on
the xz projection:
  navmesh_reference.py mesh.bin
mesh.bin: int32 nv, nf, np; nv x 3 float32 corners; nf x 3 int32 faces;
np x 3 float32 points. Prints one line a point: the face or -1, and the
point's distance to the nearest triangle edge."""
import sys
import warnings

import numpy as np
from shapely.geometry import Point, Polygon
from shapely.strtree import STRtree

data = open(sys.argv[1], "rb").read()
nv, nf, npts = np.frombuffer(data, dtype=np.int32, count=3)
off = 12
pos = np.frombuffer(data, dtype=np.float32, count=nv * 3, offset=off).reshape(nv, 3)
off += nv * 12
idx = np.frombuffer(data, dtype=np.int32, count=nf * 3, offset=off).reshape(nf, 3)
off += nf * 12
pts = np.frombuffer(data, dtype=np.float32, count=npts * 3, offset=off).reshape(npts, 3)
tris = [Polygon([(pos[i, 0], pos[i, 2]) for i in f]) for f in idx]
warnings.simplefilter("ignore")  # the 1.8 tree query is the one used here
tree = STRtree(tris)
number = {id(t): k for k, t in enumerate(tris)}
out = []
for p in pts:
    q = Point(float(p[0]), float(p[2]))
    near = sorted(number[id(t)] for t in tree.query(q.buffer(0.01)))
    face = next((k for k in near if tris[k].covers(q)), -1)
    edge = min((tris[k].exterior.distance(q) for k in near), default=1.0)
    out.append("%d %.9g" % (face, edge))
print("\n".join(out))
