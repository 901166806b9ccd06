#!/usr/bin/env python3
"""A numpy model of the procedural gaits, key for key, and the feet's
ground contacts under the written keys.

  gait_check.py FILE
FILE holds cases: the skeleton (id, parent, children, pivot), the gait's
arguments and the keys the engine wrote. Prints "ok" or the first fault.
"""
import json
import math
import sys

import numpy as np
from scipy.spatial.transform import Rotation

TOL = 1e-3

# kind: pelvis, hipL, hipR, hipR front sign, knee, foot, shoulderL, shoulderR,
# elbowL, elbowR, handL, handR, root side, h, a, left elbow p = 1 - u,
# right elbow p = 1 - u
F = {
    0: (1, 1.0, -1.0, -1, 1.6, 0.6, -0.6, 0.6, 1.7 * -1.2, 1.7 * -1.2, None, None, None, 0.125, 1, True, False),
    1: (1, 0.3, -0.3, -1, 0.48, -0.3, -0.18, 0.18, 1.7 * 0.36, 1.7 * 0.36, 0.3, 0.3, None, 0.075, 0.3, False, True),
    2: (0.5, 0.5, 0.9, 1, None, -0.9, -0.35, -0.24, 1.7 * 0.7, 1.7 * 0.48, 0.5, 0.4, -0.35, 0.35, 0.7, False, False),
    3: (1, 2.0, -2.0, -1, 4.4, 2.2, -2.2, 2.2, 0.7 * -4.4, 0.7 * -4.4, None, None, None, 0.225, 2, True, False),
}
JUMP = {
    "root": [-0.2, -0.13, 0, 0, -0.25, 0], "hipL": [0.4, 0.3, 0, 0, 0.6, 0], "hipR": [0.4, 0, 0, -0.05, 0.6, 0],
    "kneeL": [-0.5, -0.4, 0.1, 0, -0.65, 0], "kneeR": [-0.5, 0, 0.1, 0, -0.65, 0],
    "shoulderL": [-0.45, 0, 0.5, 0.9, 0.3, 0], "shoulderR": [-0.45, 0.3, 0.5, 0.9, 0.3, 0],
    "feet": [0.4, 0, -0.4, -0.4, 0.4, 0],
}


def roles(doc):
    nodes = doc["nodes"]
    n = len(nodes)
    eL, eR, kL, kR = doc["elbowL"], doc["elbowR"], doc["kneeL"], doc["kneeR"]
    r = {k: -1 for k in ("root", "shoulderL", "shoulderR", "hipL", "hipR", "handL", "handR", "footL", "footR",
                         "pelvis", "torso")}
    for i in range(n):
        ch = nodes[i]["children"]
        if nodes[i]["parent"] < 0:
            r["root"] = i
        for role, j in (("shoulderL", eL), ("shoulderR", eR), ("hipL", kL), ("hipR", kR)):
            if j in ch:
                r[role] = i
        if i in nodes[kL]["children"]:
            r["footL"] = i
        if i in nodes[kR]["children"]:
            r["footR"] = i
    for i in range(n):
        if i in nodes[eL]["children"]:
            r["handL"] = i
        if i in nodes[eR]["children"]:
            r["handR"] = i
    for i in range(n):
        if sum((c == r["hipL"]) + (c == r["hipR"]) for c in nodes[i]["children"]) == 2:
            r["pelvis"] = i
    for i in range(n):
        if i in (r["hipL"], r["hipR"]) or r["pelvis"] < 0:
            continue
        if r["pelvis"] in nodes[i]["children"] or nodes[i]["parent"] == r["pelvis"]:
            r["torso"] = i
    return r


def euler_rows(e):
    return Rotation.from_euler("XYZ", e, degrees=True).as_matrix()


def palette(nodes, eulers, translates):
    # Bone matrices under the identity (row vectors), identity quaternions
    # and scales: T(-p) R(euler) T(p + t) x parent.
    world = {}
    order = []
    todo = [i for i, x in enumerate(nodes) if x["parent"] < 0]
    while todo:
        i = todo.pop(0)
        order.append(i)
        todo += nodes[i]["children"]
    for i in order:
        p = np.array(nodes[i]["pivot"], dtype=np.float64)
        M = np.eye(4)
        R = euler_rows(eulers[i])
        M[:3, :3] = R
        M[3, :3] = -(p @ R) + p + np.array(translates[i])
        parent = nodes[i]["parent"]
        world[i] = M @ world[parent] if parent >= 0 else M
    return world


def model(doc):
    nodes = doc["nodes"]
    n = len(nodes)
    kind, key, nb = doc["kind"], doc["key"], doc["nbposes"]
    steplen, Bs, G = doc["steplen"], doc["bassin"], doc["gap"]
    r = roles(doc)
    ys = [x["pivot"][1] for x in nodes]
    H = max(ys) - min(ys)
    alpha = math.atan(steplen / H)
    D = alpha * 180 / math.pi
    sl, sr = nodes[r["shoulderL"]]["pivot"], nodes[r["shoulderR"]]["pivot"]
    dx, dz = sl[0] - sr[0], sl[2] - sr[2]
    side = 0 if abs(dx) > abs(dz) else 2
    front = 2 if side == 0 else 0
    SS = 1 if (dx if side == 0 else dz) >= 0 else -1
    FS = 1 if (dx if front == 0 else dz) >= 0 else -1
    span = nb if kind == 4 else 2 * nb
    E = {i: [list(doc["before"]["euler"][i][k]) for k in range(span)] for i in range(n)}
    T = {i: [list(doc["before"]["translate"][i][k]) for k in range(span)] for i in range(n)}

    def put(role_id, k, axis, v):
        if role_id >= 0:
            E[role_id][k][axis] = v

    if kind == 4:
        def height(k):
            if r["footL"] < 0:
                return 0.0
            w = palette(nodes, [E[i][k] for i in range(n)], [T[i][k] for i in range(n)])
            return w[r["footL"]][3, 1]
        h0 = height(0)
        amp = SS * (-260 * steplen / H)
        for i in range(nb):
            u = i / nb
            j = min(int(5 * u), 4)
            f = 5 * u - j
            v = lambda t: (t[j] + (t[j + 1] - t[j]) * f) * amp
            put(r["root"], i, side, v(JUMP["root"]))
            put(r["hipL"], i, side, v(JUMP["hipL"]))
            put(r["hipR"], i, side, v(JUMP["hipR"]))
            put(doc["kneeL"], i, side, v(JUMP["kneeL"]))
            put(doc["kneeR"], i, side, v(JUMP["kneeR"]))
            put(r["footL"], i, side, v(JUMP["feet"]))
            put(r["footR"], i, side, v(JUMP["feet"]))
            put(r["shoulderL"], i, side, v(JUMP["shoulderL"]))
            put(r["shoulderR"], i, side, v(JUMP["shoulderR"]))
            put(doc["elbowL"], i, side, 0.2 * amp)
            put(doc["elbowR"], i, side, 0.2 * amp)
            phi = 1.5 * math.pi * u if 1.5 * u <= 1 else math.pi
            lift = h0 - (steplen * math.sin(phi) + height(i))
            T[r["root"]][i][1] += lift
        return E, T, r, 0
    (fp, fhL, fhR, hRs, fk, ff, fsL, fsR, feL, feR, fhaL, fhaR, froot, h, a, revL, revR) = F[kind]
    for i in range(nb):
        u = i / nb
        s = math.sin(math.pi * u)
        rr = 1 - 2 * u
        A, B = i, nb + i
        drop = (1 - s) * H * h * math.sin(a * alpha)
        T[r["root"]][A][1] -= drop
        T[r["root"]][B][1] -= drop
        put(r["pelvis"], A, front, -fp * Bs * rr * SS)
        put(r["pelvis"], B, front, fp * Bs * rr * SS)
        put(r["torso"], A, front, 1.05 * Bs * rr * SS)
        put(r["torso"], B, front, -1.05 * Bs * rr * SS)
        for role, fx in (("hipL", fhL), ("hipR", fhR), ("shoulderL", fsL), ("shoulderR", fsR)):
            put(r[role], A, side, fx * D * rr * SS)
            put(r[role], B, side, -fx * D * rr * SS)
        for role, fx in (("hipL", G), ("hipR", hRs * G)):
            put(r[role], A, front, fx * FS * (s - 1) * SS)
            put(r[role], B, front, fx * FS * (s - 1) * SS)
        if fk is not None:
            put(doc["kneeL"], A, side, fk * D * s * SS)
            put(doc["kneeR"], B, side, fk * D * s * SS)
        for role in ("footL", "footR"):
            put(r[role], A, side, ff * D * u * SS)
            put(r[role], B, side, ff * D * (1 - u) * SS)
        for j, fx, rev in ((doc["elbowL"], feL, revL), (doc["elbowR"], feR, revR)):
            p = 1 - u if rev else u
            put(j, A, side, fx * D * p * SS)
            put(j, B, side, fx * D * (1 - p) * SS)
            if kind == 3 and side == 0:
                sgn = 1 if j == doc["elbowL"] else -1
                E[j][A][1] += sgn * fx * D * p * SS
                E[j][B][1] += sgn * fx * D * (1 - p) * SS
        if fhaL is not None:
            put(r["handL"], A, side, fhaL * D * u * SS)
            put(r["handL"], B, side, fhaL * D * (1 - u) * SS)
            put(r["handR"], A, side, fhaR * D * u * SS)
            put(r["handR"], B, side, fhaR * D * (1 - u) * SS)
        if froot is not None:
            put(r["root"], A, side, froot * D * u)
            put(r["root"], B, side, -froot * D * u)
    turns = {0: 1, 1: 0, 2: 1, 3: 3}[kind]
    for i in range(n):
        E[i] = E[i][turns:] + E[i][:turns]
        T[i] = T[i][turns:] + T[i][:turns]
    return E, T, r, turns


def check(doc):
    nodes = doc["nodes"]
    n = len(nodes)
    E, T, r, turns = model(doc)
    span = len(doc["after"]["euler"][0])
    for i in range(n):
        for k in range(span):
            if np.abs(np.array(E[i][k]) - doc["after"]["euler"][i][k]).max() > TOL:
                return "FAIL case %s node %d key %d euler %s, model %s" % (
                    doc["case"], i, k, doc["after"]["euler"][i][k], E[i][k])
            if np.abs(np.array(T[i][k]) - doc["after"]["translate"][i][k]).max() > TOL:
                return "FAIL case %s node %d key %d translate" % (doc["case"], i, k)
    if doc["kind"] == 4 or r["footL"] < 0 or r["footR"] < 0:
        return None
    # Foot heights (y grows downward: the ground is the largest y) under the
    # engine's keys and the model's: the same contact keys, and in the half
    # where a knee bends most its foot is the higher one.
    leg = np.linalg.norm(np.array(nodes[r["footL"]]["pivot"]) - nodes[r["hipL"]]["pivot"])
    feet = {}
    for name, keys in (("engine", doc["after"]), ("model", {"euler": [E[i] for i in range(n)],
                                                           "translate": [T[i] for i in range(n)]})):
        hs = []
        for k in range(span):
            w = palette(nodes, [keys["euler"][i][k] for i in range(n)], [keys["translate"][i][k] for i in range(n)])
            hs.append([(np.append(nodes[f]["pivot"], 1) @ w[f])[1] for f in (r["footL"], r["footR"])])
        hs = np.array(hs)
        ground = hs.max()
        feet[name] = (hs, ground - hs <= 0.01 * leg)
    if not np.array_equal(feet["engine"][1], feet["model"][1]):
        return "FAIL case %s: the feet touch the ground at other keys than the model's" % doc["case"]
    if doc["kind"] in (0, 3) and doc["alternate"]:
        nb = doc["nbposes"]
        hs = feet["engine"][0]
        midA, midB = (nb // 2 - turns) % span, (nb + nb // 2 - turns) % span
        if not (hs[midA][0] < hs[midA][1] and hs[midB][1] < hs[midB][0]):
            return "FAIL case %s: the swinging foot is not the lifted one (%s, %s)" % (doc["case"], hs[midA], hs[midB])
    return None


def main():
    with open(sys.argv[1]) as f:
        docs = json.load(f)
    for doc in docs:
        fault = check(doc)
        if fault:
            print(fault)
            return
    print("ok")


main()
