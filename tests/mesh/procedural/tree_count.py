#!/usr/bin/env python3
"""Faces per level of a procedural tree, counted from the recursion alone,
and how far from its base the tree can reach:
  tree_count.py levels branching leafSize sides woodLevels variant lengthRatio radiusRatio length
Prints the face counts of levels 0 .. levels on one line. A double-sided
card is two planes of two faces; an open tube of n sides has 2n faces, the
trunk's flared tube 6n.

The second line is the reach: no point of the tree lies farther than it
from the base along any axis. A segment starts on its parent's segment and
each level's segments are lengthRatio times their parent's, so the skeleton
reaches at most the sum of the level lengths; the widest piece round it is
the flared trunk's base (2.4 radiusRatio x length at most) or a leaf card's
half diagonal."""
import math
import sys

import numpy as np

L, branching, leaf, sides, wood, variant = (int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]),
                                             int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
length_ratio, radius_ratio, length = float(sys.argv[7]), float(sys.argv[8]), float(sys.argv[9])
faces = [0] * (L + 1)
CARD = 4


def walk(level):
    if level == L:
        faces[L] += CARD
        return
    bare = variant == 1 and level == L - 1
    if not bare:
        if level < wood:
            s = 3 if variant == 1 else max(3, int((sides - level) / 2))
            faces[level] += 6 * s if level == 0 else 2 * s
        else:
            faces[level] += 3 * CARD
    k = math.trunc(branching * 2) if level == L - 1 else math.trunc(branching * 5)
    skip = 6 if variant == 1 else 4
    for i in range(k + 1):
        if level < L - 1:
            walk(level + 1)
        elif i % skip != 0 and leaf > 0:
            walk(level + 1)
    if level == L - 1 and leaf > 0:
        walk(L)


walk(0)
print(" ".join(str(f) for f in faces))
levels = length * np.power(length_ratio, np.arange(L + 1, dtype=np.float64))
widest = max(2.4 * radius_ratio * length, math.sqrt(2.0) * leaf)
print("reach %.9g" % (levels.sum() + widest))
