"""Reference answers for the twist and texel tests, from scipy and Pillow.

  twist FILE    lines "x y z ax ay az top bottom t sense": the point turned
                by scipy's Rotation.from_rotvec about the unit axis by
                sense * top and sense * bottom degrees, blended linearly by
                t from the bottom turn to the top turn (one point a line)
  pixel RAW W H FILE
                an RGBA image of W x H pixels; FILE holds "x y" lines: the
                r g b a Pillow's getpixel answers at each
  balls FILE    lines "ex ey ez cx cy cz px py pz rx ry rz shift": the balls
                one box (unit axes, centre c, half extents e) gives on a
                mesh at p turned by the Euler angles r (degrees, E = X Y Z
                on row vectors): per line the count, then "x y z radius"
                per ball
  tube AX AY AZ BX BY BZ SA SB LEVEL
                the volume skimage's marching_cubes finds inside the level
                set {field >= LEVEL} of one tube, field = strength along
                the segment (linear from SA to SB) over the squared
                distance to the segment
"""
import sys

import numpy as np


def twist(path):
    from scipy.spatial.transform import Rotation
    for line in open(path):
        x, y, z, ax, ay, az, top, bottom, t, sense = [float(v) for v in line.split()]
        p = np.array([x, y, z])
        axis = np.array([ax, ay, az])
        a = Rotation.from_rotvec(axis * np.radians(sense * top)).apply(p)
        b = Rotation.from_rotvec(axis * np.radians(sense * bottom)).apply(p)
        q = b + t * (a - b)
        print("%.9g %.9g %.9g" % tuple(q))


def pixel(raw, w, h, path):
    from PIL import Image
    img = Image.frombytes("RGBA", (int(w), int(h)), open(raw, "rb").read())
    for line in open(path):
        x, y = [int(v) for v in line.split()]
        print("%d %d %d %d" % img.getpixel((x, y)))


def euler(rx, ry, rz):
    x, y, z = np.radians([rx, ry, rz])
    X = np.array([[1, 0, 0], [0, np.cos(x), -np.sin(x)], [0, np.sin(x), np.cos(x)]])
    Y = np.array([[np.cos(y), 0, np.sin(y)], [0, 1, 0], [-np.sin(y), 0, np.cos(y)]])
    Z = np.array([[np.cos(z), -np.sin(z), 0], [np.sin(z), np.cos(z), 0], [0, 0, 1]])
    return X @ Y @ Z


def balls(path):
    for line in open(path):
        v = [float(x) for x in line.split()]
        e, c, p, r, shift = np.array(v[0:3]), np.array(v[3:6]), np.array(v[6:9]), v[9:12], v[12] != 0
        q = e * 0.25
        if (q < 0.01).any():
            print(0)
            continue
        ql = np.linalg.norm(q)
        compact = (np.abs(q) >= 0.25 * ql).all()
        E = euler(*r)
        T = c @ E + p
        s = 0.7 if shift else (1.25 if compact else 2.0)
        k = 0
        if e[0] <= e[1] and e[1] >= e[2]:
            k = 1
        if e[0] <= e[2] and e[1] <= e[2]:
            k = 2
        d = E[k] * (0.5 * s * e[k])
        radius = 0.25 * ql if compact and not shift else 0.4 * e[k] / 3
        print(2, " ".join("%.9g" % x for x in [*(T + d), radius, *(T - d), radius]))


def tube(ax, ay, az, bx, by, bz, sa, sb, level):
    from skimage import measure
    a = np.array([ax, ay, az])
    b = np.array([bx, by, bz])
    reach = np.sqrt(max(sa, sb) / level) * 1.3
    lo = np.minimum(a, b) - reach
    hi = np.maximum(a, b) + reach
    h = 0.1
    axes = [np.arange(lo[i], hi[i] + h, h) for i in range(3)]
    X, Y, Z = np.meshgrid(*axes, indexing="ij")
    P = np.stack([X, Y, Z], axis=-1)
    ab = b - a
    u = np.clip(((P - a) @ ab) / (ab @ ab), 0, 1)
    q = a + u[..., None] * ab
    d2 = np.maximum(((P - q) ** 2).sum(-1), 1e-12)
    field = (sa + (sb - sa) * u) / d2
    verts, faces, _, _ = measure.marching_cubes(field, level, spacing=(h, h, h))
    v0, v1, v2 = verts[faces[:, 0]], verts[faces[:, 1]], verts[faces[:, 2]]
    print("%.9g" % abs(np.einsum("ij,ij->i", v0, np.cross(v1, v2)).sum() / 6.0))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "twist":
        twist(sys.argv[2])
    elif mode == "balls":
        balls(sys.argv[2])
    elif mode == "tube":
        tube(*[float(v) for v in sys.argv[2:11]])
    elif mode == "pixel":
        pixel(*sys.argv[2:6])
    else:
        sys.exit("unknown mode " + mode)
