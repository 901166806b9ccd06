#!/usr/bin/env python3
"""Reads a model file with the assimp command-line tool through its JSON
export (-fassjson, no post-processing) and prints every vertex of every
mesh, one a line: "x y z nx ny nz u v" (normal and first texture
coordinates 0 where the mesh has none).

  assimp_json.py MODEL SCRATCH_DIR
"""
import json
import os
import subprocess
import sys

model, scratch = sys.argv[1], sys.argv[2]
out = os.path.join(scratch, os.path.basename(model) + ".peer.json")
subprocess.run(["assimp", "export", model, out, "-fassjson"], check=True,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
for mesh in json.load(open(out))["meshes"]:
    pos = mesh["vertices"]
    count = len(pos) // 3
    nor = mesh.get("normals", [0.0] * (3 * count))
    sets = mesh.get("texturecoords", [])
    comps = mesh.get("numuvcomponents", [2])[0] if sets else 2
    uv = sets[0] if sets else [0.0] * (comps * count)
    for i in range(count):
        row = pos[3 * i:3 * i + 3] + nor[3 * i:3 * i + 3] + uv[comps * i:comps * i + 2]
        print(" ".join("%.9g" % x for x in row))
