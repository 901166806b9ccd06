"""Sums the step's update in float64 for bodies in free flight: each
sub-step moves a body by its old velocity, then adds gravity to the velocity.
Reads "steps sub_steps interval gravity" and then "x y z vx vy vz" lines on
stdin; prints each body's final position."""
import sys

import numpy as np

lines = sys.stdin.read().split("\n")
steps, subs, interval, gravity = lines[0].split()
steps, subs, interval, gravity = int(steps), int(subs), float(interval), float(gravity)
state = np.array([[float(v) for v in l.split()] for l in lines[1:] if l.strip()], dtype=np.float64)
p, v = state[:, :3].copy(), state[:, 3:].copy()
h = np.float64(np.float32(interval) / np.float32(subs))
g = np.array([0.0, gravity, 0.0])
for _ in range(steps * subs):
    p += v * h
    v += g * h
for row in p:
    print("%.9g %.9g %.9g" % tuple(row))
