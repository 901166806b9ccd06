"""Writes an OBJ test file and, independently of the engine, the triangles
the converter must produce for it.

usage: obj_reference.py <out.obj>
The OBJ holds quads, an n-gon, negative corners, corners without texture
pairs, p//n corners, comments and usemtl groups. Printed: one line per
triangle, "material x y z u v x y z u v x y z u v", in output order.
"""
import random
import sys

random.seed(3)
lines = ["# generated", "mtllib none.mtl", "o thing"]
pos, tex = [], []


def v():
    p = (random.uniform(-5, 5), random.uniform(-5, 5), random.uniform(1e-7, 2e-6))
    pos.append(p)
    lines.append("v %.9g %.9g %.9g" % p)


def vt():
    t = (random.uniform(0, 1), random.uniform(0, 1))
    tex.append(t)
    lines.append("vt %.9g %.9g" % t)


for _ in range(12):
    v()
    vt()
faces = []  # (material, [(p index, t index or None)])
material = ""


def face(corners, text):
    faces.append((material, corners))
    lines.append("f " + text)


face([(0, 0), (1, 1), (2, 2)], "1/1 2/2 3/3")
material = "stone"
lines.append("usemtl stone")
face([(0, 0), (1, 1), (2, 2), (3, 3)], "1/1 2/2 3/3 4/4  # a quad")
face([(4, None), (5, None), (6, None)], "5 6 7")
face([(7, None), (8, None), (9, None)], "8//3 9//4 10//5")
lines.append("g part")
for _ in range(4):
    v()
    vt()
# negative corners count back from what was read so far
n, m = len(pos), len(tex)
face([(n - 1, m - 1), (n - 2, m - 2), (n - 3, m - 3)], "-1/-1 -2/-2 -3/-3")
material = "wood"
lines.append("usemtl wood")
face([(i, i) for i in range(6)], " ".join("%d/%d/1" % (i + 1, i + 1) for i in range(6)))
lines.append("# the end, without a newline")
open(sys.argv[1], "w").write("\n".join(lines))

for mat, corners in faces:
    for k in range(1, len(corners) - 1):
        out = [mat or "-"]
        for p, t in (corners[0], corners[k], corners[k + 1]):
            uv = tex[t] if t is not None else (0.0, 0.0)
            out += ["%.9g" % c for c in pos[p]] + ["%.9g" % c for c in uv]
        print(" ".join(out))
