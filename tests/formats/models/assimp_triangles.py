"""Triangles of an OBJ file as assimp reads and triangulates it.

usage: assimp_triangles.py <file.obj> <scratch.assxml>
Prints one line per triangle, "material x y z x y z x y z u v u v u v"
(rounded to 1e-4, each triangle rotated to start at its smallest corner),
sorted, so two files holding the same triangles per material print the same.
"""
import re
import subprocess
import sys

obj, xml = sys.argv[1], sys.argv[2]
subprocess.run(["assimp", "export", obj, xml, "-tri"], check=True, stdout=subprocess.DEVNULL)
text = open(xml).read()
out = []
for mesh in re.findall(r'<Mesh types="[^"]*" material_index="(\d+)">(.*?)</Mesh>', text, re.S):
    material, body = mesh
    faces = [list(map(int, f.split())) for f in re.findall(r'<Face num="3">\s*([^<]*)</Face>', body)]
    pos = re.search(r'<Positions[^>]*>([^<]*)</Positions>', body).group(1).split()
    tex = re.search(r'<TextureCoords[^>]*>([^<]*)</TextureCoords>', body)
    tex = tex.group(1).split() if tex else []
    for f in faces:
        corners = []
        for i in f:
            p = tuple(round(float(pos[3 * i + k]), 4) + 0.0 for k in range(3))
            t = tuple(round(float(tex[2 * i + k]), 4) + 0.0 for k in range(2)) if tex else (0.0, 0.0)
            corners.append((p, t))
        s = corners.index(min(corners))
        corners = corners[s:] + corners[:s]
        out.append(material + " " + " ".join("%.4f" % v for c in corners for v in c[0] + c[1]))
for line in sorted(out):
    print(line)
