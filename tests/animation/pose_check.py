#!/usr/bin/env python3
"""Reference numbers for the bone-tree tests, from numpy and scipy.

  pose_check.py palette FILE    bone matrices of random trees
  pose_check.py rotations FILE  Euler/quaternion conversions and slerp
  pose_check.py skin FILE       processor skinning of random vertices
  pose_check.py ragdoll FILE    bone matrices taken from physics bodies

FILE is the JSON the test wrote, with the engine's results beside the
inputs. Prints "ok", or the first case that is off and by how much.
"""
import json
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

TOL = 1e-5


def euler_rows(e):
    # The row-vector rotation of Euler angles in degrees: X(x) Y(y) Z(z) as
    # written, which is scipy's intrinsic "XYZ" matrix.
    return Rotation.from_euler("XYZ", e, degrees=True).as_matrix()


def quat_rows(q):
    # Row-vector rotation of (s, x, y, z): the transpose of scipy's matrix.
    s, x, y, z = q
    return Rotation.from_quat([x, y, z, s]).as_matrix().T


def four(m3):
    m = np.eye(4)
    m[:3, :3] = m3
    return m


def palette(doc):
    world = {}
    for n in doc["nodes"]:  # listed parents first
        p = np.array(n["pivot"], dtype=np.float64)
        M = np.eye(4)
        R = euler_rows(n["euler"])
        M[:3, :3] = R
        o = -(p @ R)
        for i, s in enumerate(n["scale"]):
            if s != 1.0:
                M[i, :3] *= s
                o[i] *= s
        M[3, :3] = o
        if doc["alterationOn"]:
            M = M @ four(euler_rows(n["alteration"]))
        M = M @ four(quat_rows(n["q"]))
        M[3, :3] += p + np.array(n["translate"])
        parent = world[n["parent"]] if n["parent"] >= 0 else np.eye(4)
        world[n["id"]] = M @ parent
        got = np.array(n["matrix"]).reshape(4, 4)
        scale = max(1.0, np.abs(world[n["id"]]).max())
        err = np.abs(got - world[n["id"]]).max() / scale
        if err > TOL:
            return "FAIL tree %d node %d off by %g" % (doc["tree"], n["id"], err)
    return None


def rotations(doc):
    for i, c in enumerate(doc["cnv"]):
        want = euler_rows(c["euler"]) @ quat_rows(c["q"])
        if np.abs(euler_rows(c["out"]) - want).max() > TOL:
            return "FAIL CNVEulers case %d" % i
        if np.abs(quat_rows(c["quat"]) - want).max() > TOL:
            return "FAIL Fix2Quats case %d" % i
        if np.abs(quat_rows(c["setEuler"]) - euler_rows(c["euler"])).max() > TOL:
            return "FAIL SetEuler case %d" % i
    for i, c in enumerate(doc["slerp"]):
        qa, qb = c["a"], c["b"]
        rots = Rotation.from_quat([[qa[1], qa[2], qa[3], qa[0]], [qb[1], qb[2], qb[3], qb[0]]])
        want = Slerp([0.0, 1.0], rots)([c["t"]]).as_matrix()[0].T
        err = np.abs(quat_rows(c["out"]) - want).max()
        if err > TOL:
            return "FAIL slerp case %d (dot %.3f, t %.3f) off by %g" % (i, c["dot"], c["t"], err)
    return None


def skin(doc):
    pal = np.array(doc["palette"], dtype=np.float64).reshape(-1, 4, 4)
    for i, v in enumerate(doc["vertices"]):
        blended = sum(w * pal[b] for b, w in zip(v["bones"], v["weights"]))
        p = np.append(np.array(v["p"]), 1.0) @ blended
        n = np.array(v["n"]) @ blended[:3, :3]
        err = max(np.abs(p[:3] - v["outP"]).max(), np.abs(n - v["outN"]).max()) / max(1.0, np.abs(p).max())
        if err > TOL:
            return "FAIL skin vertex %d off by %g" % (i, err)
    return None


def ragdoll(doc):
    Rg = four(euler_rows(doc["rotation"]))
    for i, n in enumerate(doc["nodes"]):
        shift = np.eye(4)
        shift[3, :3] = -np.array(n["pivot"])
        want = shift @ Rg @ np.array(n["body"]).reshape(4, 4)
        err = np.abs(np.array(n["matrix"]).reshape(4, 4) - want).max() / max(1.0, np.abs(want).max())
        if err > TOL:
            return "FAIL ragdoll node %d off by %g" % (i, err)
    return None


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        docs = json.load(f)
    for doc in docs if isinstance(docs, list) else [docs]:
        fault = {"palette": palette, "rotations": rotations, "skin": skin, "ragdoll": ragdoll}[mode](doc)
        if fault:
            print(fault)
            return
    print("ok")


main()
