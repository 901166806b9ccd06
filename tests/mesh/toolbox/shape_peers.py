"""Reference answers for the twist and texel tests, from scipy and Pillow.

  twist FILE    lines "x y z ax ay az top bottom t sense": the point turned
                by scipy's Rotation.from_rotvec about the unit axis by
                sense * top and sense * bottom degrees, blended linearly by
                t from the bottom turn to the top turn (one point a line)
  pixel RAW W H FILE
                an RGBA image of W x H pixels; FILE holds "x y" lines: the
                r g b a Pillow's getpixel answers at each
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


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "twist":
        twist(sys.argv[2])
    elif mode == "pixel":
        pixel(*sys.argv[2:6])
    else:
        sys.exit("unknown mode " + mode)
