#!/usr/bin/env python3
"""Writes an ASCII tri-mesh listing whose vertex statements carry no
texture coordinates ("Vertex k: X:x Y:y Z:z"), for the listing reader,
and prints the positions the reader must find, as float32, one vertex a
line "x y z".

  listing_peer.py OUT VERTICES SEED
"""
import sys

import numpy as np

out, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = np.random.default_rng(seed)
pos = rng.uniform(-1000, 1000, size=(count, 3))
faces = [(k, k + 1, k + 2) for k in range(count - 2)]
texts = [["%.6f" % c for c in p] for p in pos]
with open(out, "w") as f:
    f.write('Named object: "bare"\n')
    f.write("Tri-mesh, Vertices: %d     Faces: %d\n" % (count, len(faces)))
    f.write("Vertex list:\n")
    for k, (x, y, z) in enumerate(texts):
        f.write("Vertex %d:  X:%s     Y:%s     Z:%s\n" % (k, x, y, z))
    f.write("Face list:\n")
    for k, (a, b, c) in enumerate(faces):
        f.write("Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:1\n" % (k, a, b, c))
for t in texts:
    print(" ".join("%.9g" % np.float32(c) for c in t))
