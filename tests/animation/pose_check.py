#!/usr/bin/env python3
"""Reference numbers for the bone-tree tests, from numpy and scipy.

  pose_check.py palette FILE    bone matrices of random trees
  pose_check.py rotations FILE  Euler/quaternion conversions and slerp
  pose_check.py skin FILE       processor skinning of random vertices
  pose_check.py ragdoll FILE    bone matrices taken from physics bodies
  pose_check.py ik FILE         solved joint chains against least_squares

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


def local_matrix(n, alteration_on):
    # T(-p) R(euler) S, the alteration, Q(q), then T(p + translate).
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
    if alteration_on:
        M = M @ four(euler_rows(n["alteration"]))
    M = M @ four(quat_rows(n["q"]))
    M[3, :3] += p + np.array(n["translate"])
    return M


def bone_matrices(nodes, alteration_on):
    # Each node's matrix by id: its local matrix times its parent's. The
    # nodes are listed parents first.
    world = {}
    for n in nodes:
        parent = world[n["parent"]] if n["parent"] >= 0 else np.eye(4)
        world[n["id"]] = local_matrix(n, alteration_on) @ parent
    return world


def palette(doc):
    world = bone_matrices(doc["nodes"], doc["alterationOn"])
    for n in doc["nodes"]:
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


def chain_positions(chain, quats):
    # Entry 0 the effector, the last the root, whose own pose is left out:
    # M_i = T(-p) R(euler) Q(q) T(p + t) x M_(i+1).
    n = len(chain)
    M = [np.eye(4) for _ in range(n + 1)]
    for i in range(n - 2, -1, -1):
        c = chain[i]
        p = np.array(c["pivot"], dtype=np.float64)
        L = np.eye(4)
        L[3, :3] = -p
        L = L @ four(euler_rows(c["euler"])) @ four(quat_rows(quats[i]))
        L[3, :3] += p + np.array(c["translate"])
        M[i] = L @ M[i + 1]
    return [np.append(np.array(c["pivot"]), 1.0) @ M[i] for i, c in enumerate(chain)]


def ik(doc):
    from scipy.optimize import least_squares
    chain, goal = doc["chain"], np.array(doc["goal"])
    before = chain_positions(chain, [c["q0"] for c in chain])
    after = chain_positions(chain, [c["q"] for c in chain])
    reach = sum(np.linalg.norm(before[i + 1][:3] - before[i][:3]) for i in range(len(chain) - 1))
    case = doc["case"]
    for i, c in enumerate(chain):
        if abs(np.linalg.norm(c["q"]) - 1) > TOL:
            return "FAIL ik case %d joint %d quaternion not unit" % (case, i)
        if i not in doc["turned"] and np.abs(np.array(c["q"]) - c["q0"]).max() > 0:
            return "FAIL ik case %d entry %d moved but is no turned joint" % (case, i)
    for i in range(len(chain) - 1):
        a = np.linalg.norm(before[i + 1][:3] - before[i][:3])
        b = np.linalg.norm(after[i + 1][:3] - after[i][:3])
        if abs(a - b) > TOL * max(1.0, a):
            return "FAIL ik case %d bone %d length %g became %g" % (case, i, a, b)
    if np.abs(after[0][:3] - doc["effector"]).max() > 1e-4 * max(1.0, reach):
        return "FAIL ik case %d: the engine's effector is not where its quaternions put it" % case
    got = np.linalg.norm(after[0][:3] - goal)
    if got <= 0.01 * reach:
        return None
    # Not at the goal: no worse than the optimum of the same joints.
    turned = doc["turned"]

    def residual(x):
        qs = [c["q"] for c in chain]
        for k, j in enumerate(turned):
            r = Rotation.from_rotvec(x[3 * k:3 * k + 3]) * Rotation.from_quat(
                [qs[j][1], qs[j][2], qs[j][3], qs[j][0]])
            v = r.as_quat()
            qs = qs[:j] + [[v[3], v[0], v[1], v[2]]] + qs[j + 1:]
        return chain_positions(chain, qs)[0][:3] - goal

    best = np.linalg.norm(least_squares(residual, np.zeros(3 * len(turned))).fun)
    if got > best + 0.01 * reach:
        return "FAIL ik case %d: %g from the goal, the optimum %g (reach %g)" % (case, got, best, reach)
    return None


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        docs = json.load(f)
    for doc in docs if isinstance(docs, list) else [docs]:
        fault = {"palette": palette, "rotations": rotations, "skin": skin, "ragdoll": ragdoll, "ik": ik}[mode](doc)
        if fault:
            print(fault)
            return
    print("ok")


if __name__ == "__main__":
    main()
