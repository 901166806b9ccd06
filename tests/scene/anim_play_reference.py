#!/usr/bin/env python3
"""Reference numbers for the key-frame playback tests.

  clock FRAMES SPEED NBFRAMES FRAME_DT CUT...   the clock of a looping play in
      float32, one line per frame: dt k1 k2 t loops (CUT: key numbers whose
      flag is 1)
  slerp S1 X1 Y1 Z1 S2 X2 Y2 Z2 T...  scipy's Slerp of two orientations
      (scalar first) at each T: one line of the rotation matrix's nine
      entries, row-major, per T
Several commands in one run: separated by a "/" argument; a "--" line then
follows each command's lines.
"""
import sys

import numpy as np


def clock(args):
    frames, speed, nbframes = int(args[0]), int(args[1]), int(args[2])
    frame_dt = np.float32(args[3])
    cut = {int(c) for c in args[4:]}
    step = np.float32(frame_dt * np.float32(0.001)) * np.float32(speed)
    dt, loops, n = np.float32(0), 0, nbframes + 1
    for _ in range(frames):
        k = int(np.trunc(dt))
        if k not in cut or (k + 1) in cut:
            dt = np.float32(dt + step)
        else:
            dt = np.float32(k + 1)
        if dt > n:
            dt = np.float32(dt - np.float32(n))
            loops += 1
        k1 = int(np.trunc(dt)) % n
        print(f"{dt:.9g} {k1} {(k1 + 1) % n} {np.float32(dt - np.float32(np.trunc(dt))):.9g} {loops}")


def slerp(args):
    from scipy.spatial.transform import Rotation, Slerp
    q1 = [float(v) for v in args[0:4]]
    q2 = [float(v) for v in args[4:8]]
    ts = [float(v) for v in args[8:]]
    # scipy takes the vector part first
    keys = Rotation.from_quat([[q1[1], q1[2], q1[3], q1[0]], [q2[1], q2[2], q2[3], q2[0]]])
    for m in Slerp([0.0, 1.0], keys)(ts).as_matrix():
        print(" ".join(f"{v:.9g}" for v in m.reshape(-1)))


def main(argv):
    commands = {"clock": clock, "slerp": slerp}
    groups, group = [], []
    for a in argv:
        if a == "/":
            groups.append(group)
            group = []
        else:
            group.append(a)
    groups.append(group)
    for g in groups:
        commands[g[0]](g[1:])
        if len(groups) > 1:
            print("--")


if __name__ == "__main__":
    main(sys.argv[1:])
