#!/usr/bin/env python3
"""Reference values for the bone-tree rows, from numpy matrix products and
scipy's Rotation and Slerp. Reads the case file the test wrote (path in
argv[1]); one record a line:
  node id parent pivot(3) | q1(4) e1(3) t1(3) | q2(4) e2(3) t2(3)
        two key slots of the node: quaternion (scalar first), Euler angles
        in degrees, translation; scales are 1
  t value                     the interpolation between the two slots
  M m(16) / MR m(16)          the object's matrices, engine (row-vector) form
  vertex p(3) n(3) bones(4) weights(4)
  morph t p1(3) n1(3) p2(3) n2(3)
Prints, one a line:
  pose id q(4) | palette(16)  slerped quaternion (scalar first, sign as the
                              engine's shortest arc) and the node's matrix
  quats id q(4)               q(key 1) x q(Euler key 1), normalised
  combined id r(9)            the rotation of the Euler key 1 then the
                              quaternion key 1, column-vector form
  skin p(3) n(3)              linear-blend skinning through the palette,
                              then M and MR
  morph p(3) n(3)             the blend, the normal normalised"""
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp


def fmt(values):
    return " ".join("%.9g" % x for x in values)


def rot_row_euler(e):
    # The engine's Euler block for row vectors is the transpose of
    # Z(-z) Y(-y) X(-x) for column vectors.
    return Rotation.from_euler("ZYX", [-e[2], -e[1], -e[0]], degrees=True).as_matrix().T


def as_rotation(q):
    return Rotation.from_quat([q[1], q[2], q[3], q[0]])


def translation(v):
    m = np.eye(4)
    m[3, :3] = v
    return m


def padded(r):
    m = np.eye(4)
    m[:3, :3] = r
    return m


nodes, vertices, morphs = {}, [], []
t = 0.0
M = MR = np.eye(4)
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == "node":
        x = [float(v) for v in w[1:] if v != "|"]
        nodes[int(x[0])] = dict(parent=int(x[1]), pivot=np.array(x[2:5]), k1=x[5:15], k2=x[15:25])
    elif w[0] == "t":
        t = float(w[1])
    elif w[0] in ("M", "MR"):
        m = np.array([float(v) for v in w[1:]]).reshape(4, 4)
        if w[0] == "M":
            M = m
        else:
            MR = m
    elif w[0] == "vertex":
        vertices.append([float(v) for v in w[1:]])
    elif w[0] == "morph":
        morphs.append([float(v) for v in w[1:]])

out = []
local = {}
for i, n in sorted(nodes.items()):
    q1, e1, t1 = np.array(n["k1"][0:4]), np.array(n["k1"][4:7]), np.array(n["k1"][7:10])
    q2, e2, t2 = np.array(n["k2"][0:4]), np.array(n["k2"][4:7]), np.array(n["k2"][7:10])
    if np.dot(q1, q2) < 0:
        q2 = -q2
    q = Slerp([0, 1], Rotation.concatenate([as_rotation(q1), as_rotation(q2)]))([t])[0].as_quat()
    q = np.array([q[3], q[0], q[1], q[2]])
    if np.dot(q, q1) < 0:
        q = -q
    e = e1 + (e2 - e1) * t
    tr = t1 + (t2 - t1) * t
    p = n["pivot"]
    qrow = as_rotation(q).as_matrix().T
    local[i] = translation(-p) @ padded(rot_row_euler(e)) @ padded(qrow) @ translation(p + tr)
    n["q"] = q

palette = {}


def matrix_of(i):
    if i not in palette:
        parent = nodes[i]["parent"]
        palette[i] = local[i] if parent < 0 else local[i] @ matrix_of(parent)
    return palette[i]


for i in sorted(nodes):
    out.append("pose %d %s | %s" % (i, fmt(nodes[i]["q"]), fmt(matrix_of(i).ravel())))
    k1 = nodes[i]["k1"]
    qk, ek = np.array(k1[0:4]), np.array(k1[4:7])
    combined = as_rotation(qk) * Rotation.from_matrix(rot_row_euler(ek).T)
    c = combined.as_quat()
    out.append("quats %d %s" % (i, fmt([c[3], c[0], c[1], c[2]])))
    # R(e) x Q(q) for row vectors, as a column-vector matrix.
    col = (rot_row_euler(ek) @ as_rotation(qk).as_matrix().T).T
    out.append("combined %d %s" % (i, fmt(col.ravel())))

for v in vertices:
    p, nr, bones, weights = np.array(v[0:3]), np.array(v[3:6]), v[6:10], v[10:14]
    sp, sn = np.zeros(3), np.zeros(3)
    for b, wt in zip(bones, weights):
        m = matrix_of(int(b))
        sp += wt * (np.append(p, 1) @ m)[:3]
        sn += wt * (nr @ m[:3, :3])
    out.append("skin %s %s" % (fmt((np.append(sp, 1) @ M)[:3]), fmt(sn @ MR[:3, :3])))

for m in morphs:
    tt, p1, n1, p2, n2 = m[0], np.array(m[1:4]), np.array(m[4:7]), np.array(m[7:10]), np.array(m[10:13])
    nr = n1 + (n2 - n1) * tt
    out.append("morph %s %s" % (fmt(p1 + (p2 - p1) * tt), fmt(nr / np.linalg.norm(nr))))

print("\n".join(out))
