#!/usr/bin/env python3
"""World matrix of an added object of a secondary scene drawn at the slot's
base placement, computed with numpy from the engine's conventions: row
vectors (p' = p x M), Euler angles in degrees turned as X(x) Y(y) then
Z(z), translation in the last row; the object's own matrix, then the
slot's rotation and translation, then its base matrix.

Input (one line): the object's rotation and position, the slot's base
rotation and translation, then the 16 values of the base matrix as a script
holds them (column by column). Output: the 16 values of the engine matrix,
row by row."""
import sys

import numpy as np


def euler(rx, ry, rz):
    x, y, z = np.radians([rx, ry, rz])
    X = np.array([[1, 0, 0], [0, np.cos(x), -np.sin(x)], [0, np.sin(x), np.cos(x)]])
    Y = np.array([[np.cos(y), 0, np.sin(y)], [0, 1, 0], [-np.sin(y), 0, np.cos(y)]])
    Z = np.array([[np.cos(z), -np.sin(z), 0], [np.sin(z), np.cos(z), 0], [0, 0, 1]])
    return X @ Y @ Z


def placement(rot, pos):
    m = np.eye(4)
    m[:3, :3] = euler(*rot)
    m[3, :3] = pos
    return m


def main():
    v = [float(t) for t in sys.stdin.read().split()]
    own = placement(v[0:3], v[3:6])
    slot = placement(v[6:9], v[9:12])
    base = np.array(v[12:28]).reshape(4, 4).T  # script order is column by column
    world = own @ slot @ base
    print(" ".join("%.9g" % x for x in world.reshape(-1)))


if __name__ == "__main__":
    main()
