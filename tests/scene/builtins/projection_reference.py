"""Points flattened onto a plane as seen from a point, with numpy.

stdin: the point (3 floats), the plane a b c d, then sample points (3
floats each). Prints, per sample, where the line from the point through the
sample meets the plane.
"""
import sys

import numpy as np

v = np.array([float(x) for x in sys.stdin.read().split()])
base, plane, samples = v[0:3], v[3:7], v[7:].reshape(-1, 3)
n, d = plane[0:3], plane[3]
out = []
for q in samples:
    direction = q - base
    t = -(n @ base + d) / (n @ direction)
    out.extend(base + t * direction)
print(" ".join(repr(float(x)) for x in out))
