#!/usr/bin/env python3
# Reference for the editing transforms: the same pivots and matrices in
# float64 numpy, row vectors (p' = p M), Euler angles E = X(x) Y(y) Z(z).
# Reads a JSON list of cases (objects of one table, links, the current
# object, the selection flags, the keys held, one operation) and prints,
# for every case, one line per object with its placed vertices.
import json
import math
import sys

import numpy as np

DEG = math.pi / 180.0


def euler(rx, ry, rz):
    x, y, z = rx * DEG, ry * DEG, rz * DEG
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    X = np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    Y = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    Z = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]])
    return X @ Y @ Z


def axis_angle(a, t):
    k, s = math.cos(t), math.sin(t)
    K = 1 - k
    x, y, z = a
    return np.array([[k + x * x * K, x * y * K + z * s, x * z * K - y * s],
                     [x * y * K - z * s, k + y * y * K, y * z * K + x * s],
                     [x * z * K + y * s, y * z * K - x * s, k + z * z * K]])


def m4(block=None, t=None):
    m = np.eye(4)
    if block is not None:
        m[:3, :3] = block
    if t is not None:
        m[3, :3] = t
    return m


def apply(p, m):
    return p @ m[:3, :3] + m[3, :3]


def eulers_deg(m):
    m02 = m[0, 2]
    assert -0.9995 <= m02 <= 0.9995, "case too close to the gimbal lock"
    return np.array([math.atan2(-m[1, 2], m[2, 2]), math.asin(m02), math.atan2(-m[0, 1], m[0, 0])]) * 57.295776


def pivot_matrix(pivot, o, m):
    r = m4(euler(*o["rot"]))
    r[3, :3] += o["coo"] - pivot
    r = r @ m
    r[3, :3] += pivot
    return r


def about(c, block):
    r = np.eye(4)
    r[3, :3] -= c
    r = r @ m4(block)
    r[3, :3] += c
    return r


def placed(o):
    return apply(o["v"], m4(euler(*o["rot"]), o["coo"]))


def descendants(links, root):
    out, stack = [], [root]
    while stack:
        p = stack.pop()
        for parent, child, *_ in links:
            if parent == p and child != root and child not in out:
                out.append(child)
                stack.append(child)
    return out


def extents(o):
    return np.abs(o["v"]).max(axis=0) if len(o["v"]) else np.zeros(3)


def increments(d, e, smallf2):
    return np.array([(e[k] + d[k]) / e[k] if smallf2 < e[k] else 1.0 for k in range(3)])


def run(case):
    objs = case["objects"]
    for o in objs:
        o["coo"] = np.array(o["coo"], float)
        o["rot"] = np.array(o["rot"], float)
        o["v"] = np.array(o["v"], float).reshape(-1, 3)
    links, sel, op, a, keys = case["links"], case["sel"], case["op"], case["args"], case["keys"]
    added = case["table"] == "added"
    flags = case["flags"]
    members = [i for i in range(len(objs)) if i < len(flags) and flags[i] and not objs[i].get("tree", 0)]
    cur = objs[sel]
    if op == "move":
        d = np.array(a) * (0.5 if keys["half"] else 1.0)
        cur["coo"] = cur["coo"] + d
        if added:
            for j in descendants(links, sel):
                objs[j]["coo"] = objs[j]["coo"] + d
    elif op == "rot":
        if not added:
            cur["rot"] = cur["rot"] + np.array(a)
        else:
            axis = np.array(a, float)
            angle = np.linalg.norm(axis)
            axis /= angle
            if not keys["world"]:
                axis = axis @ euler(*cur["rot"])
            m = m4(axis_angle(axis, -angle * DEG))
            pivot = cur["coo"]
            for parent, child, ox, oy, oz in links:
                if child == sel:
                    p = objs[parent]
                    pivot = p["coo"] + np.array([ox, oy, oz]) @ euler(*p["rot"])
            for j in [sel] + descendants(links, sel):
                r = pivot_matrix(pivot, objs[j], m)
                objs[j]["coo"] = r[3, :3].copy()
                objs[j]["rot"] = eulers_deg(r)
    elif op in ("group", "groupm"):
        start = 1e7 if op == "group" else 1e5
        lo, hi = np.full(3, start), np.full(3, -start)
        for i in members:
            p = placed(objs[i])
            lo, hi = np.minimum(lo, p.min(axis=0)), np.maximum(hi, p.max(axis=0))
        m = about((lo + hi) / 2, euler(*a))
        for i in members:
            o = objs[i]
            calc = placed(o)
            o["coo"] = apply(o["coo"], m)
            if op == "groupm" or keys["bake"]:
                o["rot"] = np.zeros(3)
                o["v"] = apply(calc, m) - o["coo"]
            else:
                o["rot"] = o["rot"] + np.array(a)
    elif op == "scale":
        cur["v"] = cur["v"] * increments(a, extents(cur), case["smallf2"])
    elif op == "multi":
        f = increments(a[:3], extents(cur), case["smallf2"])
        centre = np.array(a[3:6])
        if not keys["bake"]:
            cur["v"] = cur["v"] * f
        cur["coo"] = centre + (cur["coo"] - centre) * f
    elif op == "raw":
        for i in range(len(objs)):
            if i < len(flags) and flags[i]:
                objs[i]["v"] = objs[i]["v"] * np.array(a)
    elif op == "mirror":
        s = np.array(a[1:4])
        S = np.diag(s)
        cur["v"] = cur["v"] * s
        if a[0]:
            cur["coo"] = cur["coo"] * s
        cur["rot"] = eulers_deg(m4(S @ euler(*cur["rot"]) @ S))
    else:
        raise SystemExit("unknown operation " + op)
    return [placed(o) for o in objs]


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    out = []
    for case in cases:
        for p in run(case):
            out.append(" ".join("%.9g" % x for x in p.reshape(-1)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
