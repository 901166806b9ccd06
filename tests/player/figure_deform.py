#!/usr/bin/env python3
"""The demo's walking figure deformed in numpy, for demo_direct:

  figure_deform.py IN.json OUT.txt [IN.json OUT.txt]...

IN holds the blend t, the tree's nodes (parents first: id, parent, pivot,
and the Euler angles, translation, scale and quaternion of the two key slots
"a" and "b") and the rest vertices (position, normal, four bones, four
weights). Each node's pose is its two keys blended at t (component-wise, the
quaternion by scipy's slerp); the bone matrices follow from the poses with
the model of tests/animation/pose_check.py; each vertex is moved by the
weighted sum of its bones' matrices. OUT gets one line a vertex: the
position and the unit normal. Each pair of arguments is one input and its
answer (one start of numpy and scipy for the poses of several pictures).
"""
import json
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "animation"))
from pose_check import bone_matrices  # noqa: E402


def slerp(a, b, t):
    # Quaternions as (s, x, y, z).
    if a == b:
        return a
    rots = Rotation.from_quat([[a[1], a[2], a[3], a[0]], [b[1], b[2], b[3], b[0]]])
    x, y, z, s = Slerp([0.0, 1.0], rots)([t]).as_quat()[0]
    return [s, x, y, z]


def posed(node, t):
    a, b = node["a"], node["b"]
    lerp = {k: list(np.array(a[k]) + (np.array(b[k]) - np.array(a[k])) * t) for k in ("euler", "translate", "scale")}
    # The script's tree has its alterations cleared at the start.
    return dict(node, q=slerp(a["q"], b["q"], t), alteration=[0, 0, 0], **lerp)


def deform(source, target):
    with open(source) as f:
        doc = json.load(f)
    t = doc["t"]
    world = bone_matrices([posed(n, t) for n in doc["nodes"]], False)
    lines = []
    for v in doc["vertices"]:
        blended = sum(w * world[b] for b, w in zip(v["bones"], v["weights"]) if w != 0)
        p = np.append(np.array(v["p"]), 1.0) @ blended
        n = np.array(v["n"]) @ blended[:3, :3]
        n /= np.linalg.norm(n)
        lines.append("%.9g %.9g %.9g %.9g %.9g %.9g" % (p[0], p[1], p[2], n[0], n[1], n[2]))
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    pairs = sys.argv[1:]
    if not pairs or len(pairs) % 2:
        sys.exit("usage: figure_deform.py IN.json OUT.txt [IN.json OUT.txt]...")
    for k in range(0, len(pairs), 2):
        deform(pairs[k], pairs[k + 1])


main()
