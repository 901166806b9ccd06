#!/usr/bin/env python3
"""Reads a model file with the assimp command-line tool (exported to OBJ)
and prints what it found: a line "faces F" and then one line per face
corner "x y z u v" in face order, faces triangulated by assimp.

  assimp_mesh.py MODEL SCRATCH_DIR
"""
import os
import subprocess
import sys

model, scratch = sys.argv[1], sys.argv[2]
out = os.path.join(scratch, os.path.basename(model) + ".peer.obj")
subprocess.run(["assimp", "export", model, out, "-ptv", "-tri"], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
pos, uv, corners = [], [], []
for line in open(out):
    w = line.split()
    if not w:
        continue
    if w[0] == "v":
        pos.append([float(x) for x in w[1:4]])
    elif w[0] == "vt":
        uv.append([float(x) for x in w[1:3]])
    elif w[0] == "f":
        face = []
        for c in w[1:]:
            p = c.split("/")
            pi = int(p[0]) - 1
            ti = int(p[1]) - 1 if len(p) > 1 and p[1] else -1
            face.append((pos[pi], uv[ti] if ti >= 0 else [0.0, 0.0]))
        corners.append(face)
print("faces", len(corners))
for face in corners:
    for (p, t) in face:
        print(" ".join("%.9g" % x for x in p + t))
