#!/usr/bin/env python3
"""Joint positions of a glTF 2.0 file that assimp made from the tests' BVH,
against the engine's posed pivots.

  bvh_check.py GLTF EXPECTED

EXPECTED is JSON: {"frameTime": seconds, "frames": [{joint name: [x, y, z],
...}, ...]}. For each
frame the nodes take the animation's keyframe of that index (translation,
rotation, scale), static values otherwise; the global matrices are composed
down the node tree and each joint's position is its global translation.
Prints "ok" or the first joint that is off.
"""
import json
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

TOL = 1e-4
SIZES = {"SCALAR": 1, "VEC3": 3, "VEC4": 4}


def accessor(doc, blobs, i):
    a = doc["accessors"][i]
    view = doc["bufferViews"][a["bufferView"]]
    assert a["componentType"] == 5126, "float accessors only"
    n = SIZES[a["type"]]
    start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    data = np.frombuffer(blobs[view["buffer"]], dtype="<f4", count=a["count"] * n, offset=start)
    return data.reshape(a["count"], n)


def trs(t, r, s):
    m = np.eye(4)
    m[:3, :3] = Rotation.from_quat(r).as_matrix() @ np.diag(s)
    m[:3, 3] = t
    return m


def main():
    path, expected = sys.argv[1], sys.argv[2]
    with open(path) as f:
        doc = json.load(f)
    base = os.path.dirname(path)
    blobs = []
    for b in doc["buffers"]:
        with open(os.path.join(base, b["uri"]), "rb") as f:
            blobs.append(f.read())
    with open(expected) as f:
        expect = json.load(f)
    frames, step = expect["frames"], expect["frameTime"]
    nodes = doc["nodes"]
    tracks = {}
    for anim in doc.get("animations", []):
        for ch in anim["channels"]:
            sampler = anim["samplers"][ch["sampler"]]
            times = accessor(doc, blobs, sampler["input"])[:, 0]
            tracks[(ch["target"]["node"], ch["target"]["path"])] = (times, accessor(doc, blobs, sampler["output"]))
    parent = {}
    for i, n in enumerate(nodes):
        for c in n.get("children", []):
            parent[c] = i
    for f, want in enumerate(frames):
        local = []
        for i, n in enumerate(nodes):
            def value(name, default):
                # The key nearest the frame's time: a constant channel has one.
                track = tracks.get((i, name))
                if track is None:
                    return np.array(n.get(name, default))
                times, values = track
                return values[int(np.argmin(np.abs(times - f * step)))]
            local.append(trs(value("translation", [0, 0, 0]), value("rotation", [0, 0, 0, 1]),
                             value("scale", [1, 1, 1])))
        world = {}

        def global_of(i):
            if i not in world:
                world[i] = (global_of(parent[i]) if i in parent else np.eye(4)) @ local[i]
            return world[i]

        by_name = {n.get("name"): i for i, n in enumerate(nodes)}
        for name, p in want.items():
            if name not in by_name:
                print("FAIL frame %d: no node %s" % (f, name))
                return
            got = global_of(by_name[name])[:3, 3]
            err = np.abs(got - np.array(p)).max() / max(1.0, np.abs(p).max())
            if err > TOL:
                print("FAIL frame %d joint %s: %s against %s" % (f, name, got.tolist(), p))
                return
    print("ok")


main()
