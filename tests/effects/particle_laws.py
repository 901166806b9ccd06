#!/usr/bin/env python3
"""Reference steps of the particle laws in numpy, one kind per system.

Reads systems from stdin until its end, each a first line "kind dt steps
state fx fy fz n" (state: the system generator's state), then n lines, one
per particle, of 30 numbers:
pos(3) vel(3) color1(3) color2(3) aux(3) vel0(3) origin(3) radius0 life
lapse phase alpha dalpha rate scaled jitter. Writes per system one line per
particle: pos(3) vel(3) color(3) aux(3) radius life phase alpha, then the
final generator state. Every value is float32 and computed in the order the law
states, vectorised over the particles of the system."""
import sys
import numpy as np

f32 = np.float32
PI = f32(3.14159265358979)


# The C library's float functions round the exact value; numpy's float32
# ones may be an ulp away, which a chaotic field (kind 7) grows. The float64
# function rounded to float32 is the C library's value.
def cosf(x):
    return np.cos(np.asarray(x, dtype=np.float64)).astype(f32)


def sinf(x):
    return np.sin(np.asarray(x, dtype=np.float64)).astype(f32)


def expf(x):
    return np.exp(np.asarray(x, dtype=np.float64)).astype(f32)


class Lcg:
    def __init__(self, state):
        self.state = state

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    def draws(self, n):
        return np.array([self.next() for _ in range(n)], dtype=np.int64)


def pulse(phase, div, fac, idx):
    return (f32(0.2) * sinf(phase * PI / f32(div) + f32(fac) * idx.astype(f32)) + f32(0.8)).astype(f32)


def derivate(pos, rnd):
    n = pos.shape[0]
    e = (rnd.draws(n) & 511).astype(f32) * f32(2.0) * PI / f32(512.0)
    best = np.zeros(n, dtype=f32)
    chosen = np.zeros((n, 3), dtype=f32)
    c = lambda v: cosf(f32(3.0) * PI / f32(4.0) * v)
    for phi in (-PI / f32(2), f32(0), PI / f32(2)):
        cp, sp = cosf(f32(phi)), sinf(f32(phi))
        for q in range(4):
            theta = (e + f32(q) * PI / f32(2.0)).astype(f32)
            u = np.stack([cp * cosf(theta), cp * sinf(theta), np.full(n, sp, dtype=f32)], axis=1).astype(f32)
            q3 = pos + f32(0.1) * u
            X, Y, Z = q3[:, 0], q3[:, 1], q3[:, 2]
            xyz = X * Y * Z / f32(8)
            f1 = f32(0.05) * cosf(c(Y) + X * X / f32(4) + Z * Z / f32(4) + xyz)
            f2 = f32(0.05) * cosf(c(X) + Y * Y / f32(4) + Z * Z / f32(4) + xyz)
            f3 = f32(0.05) * cosf(c(Z) + X * X / f32(4) + Y * Y / f32(4) + xyz)
            E = expf(f32(-0.2) * (f1 * f1 + f2 * f2 + f3 * f3)).astype(f32)
            win = E > best
            best = np.where(win, E, best)
            chosen = np.where(win[:, None], u, chosen)
    return (f32(-0.15) * chosen).astype(f32)


def main():
    lines = sys.stdin.read().splitlines()
    at = 0
    while at < len(lines):
        head = lines[at].split()
        n = int(head[7])
        system(head, lines[at + 1:at + 1 + n])
        at += 1 + n


def system(head, records):
    kind, dt, steps, state = int(head[0]), f32(head[1]), int(head[2]), int(head[3])
    force = np.array([f32(x) for x in head[4:7]], dtype=f32)
    rows = np.array([[float(x) for x in line.split()] for line in records], dtype=f32)
    n = rows.shape[0]
    pos, vel, c1, c2 = rows[:, 0:3].copy(), rows[:, 3:6].copy(), rows[:, 6:9], rows[:, 9:12]
    aux, vel0, origin = rows[:, 12:15].copy(), rows[:, 15:18], rows[:, 18:21]
    radius0, life, lapse = rows[:, 21], rows[:, 22].copy(), rows[:, 23]
    phase, alpha, dalpha = rows[:, 24].copy(), rows[:, 25].copy(), rows[:, 26]
    rate, scaled, jitter = rows[:, 27], rows[:, 28], rows[:, 29]
    color = c1.copy()
    radius = (f32(0.4) * radius0).astype(f32)
    rnd = Lcg(state)
    k, g, s = f32(0.035) * dt, f32(0.34335) * dt, f32(0.0035) * dt
    idx = np.arange(n)
    for _ in range(steps):
        if kind in (3, 12):
            continue
        if kind in (10, 13, 15):
            phase = (phase + f32(0.01) * dt).astype(f32)
            radius = (pulse(phase, 4, 0.77, idx) * radius0).astype(f32)
            if kind == 15:
                aux = np.stack([radius, pulse(phase, 7, 0.37, idx) * radius0,
                                pulse(phase, 5, 0.17, idx) * radius0], axis=1).astype(f32)
            if kind == 13:
                life = (life - f32(0.25) * dt).astype(f32)
                for i in np.nonzero(life < 0)[0]:
                    life[i] = life[i] + f32(200)
                    aux[i] = [f32(rnd.next() % 100) * f32(0.01) for _ in range(3)]
        elif kind == 14:
            phase = (phase + rate * f32(0.05) * dt).astype(f32)
            a = np.where(scaled != 0, f32(0.7), f32(0.2)).astype(f32)
            b = np.where(scaled != 0, f32(0.3), f32(0.8)).astype(f32)
            radius = ((a * sinf(phase * PI / f32(4) + f32(0.77) * idx.astype(f32)) + b) * radius0).astype(f32)
            life = (life - rate * dt).astype(f32)
            wrap = life < 0
            life = np.where(wrap, life + f32(200), life).astype(f32)
            aux = np.where(wrap[:, None], f32(0), aux).astype(f32)
            vel = np.where(wrap[:, None], vel0, vel).astype(f32)
            aux = (aux + vel * k).astype(f32)
            vel[:, 1] = vel[:, 1] + g
        if kind in (10, 13, 14, 15):
            alpha = np.clip(alpha + dalpha, 0, 1).astype(f32)
            continue
        alpha = np.clip(alpha + dalpha, 0, 1).astype(f32)
        vel = (vel + force * k).astype(f32)
        if kind in (6, 7, 8):
            t = (f32(1) - life / (f32(200) * lapse)).astype(f32)
        elif kind == 2:
            t = (f32(1) - life / f32(230)).astype(f32)
        elif kind in (4, 5):
            t = np.zeros(n, dtype=f32)
        else:
            t = (f32(1) - f32(0.005) * life).astype(f32)
        if kind in (0, 9, 11):
            vel[:, 1] = vel[:, 1] + g
        elif kind in (1, 2, 6, 8):
            vel[:, 1] = vel[:, 1] - s
        elif kind == 7:
            vel = derivate(pos, rnd)
            d = pos - origin
            ln = np.sqrt((d * d).sum(axis=1, dtype=f32)).astype(f32)
            vel[:, 0] = vel[:, 0] + f32(0.1) * d[:, 0] / ln
            vel[:, 2] = vel[:, 2] + f32(0.1) * d[:, 2] / ln
            vel[:, 1] = vel[:, 1] - f32(200) * lapse * s * t
        if kind == 7:
            pos = (pos + vel * (f32(0.5) * dt)).astype(f32)
        else:
            pos = (pos + vel * k).astype(f32)
        if kind == 11:
            r = rnd.draws(2 * n).reshape(n, 2)
            pos[:, 0] = pos[:, 0] + ((r[:, 0] % 200) - 100).astype(f32) * jitter * f32(0.01)
            pos[:, 2] = pos[:, 2] + ((r[:, 1] % 200) - 100).astype(f32) * jitter * f32(0.01)
        color = (c1 + t[:, None] * (c2 - c1)).astype(f32)
        radius = (f32(0.25) * (f32(1) - t) * radius0).astype(f32)
        phase = t
        if kind not in (4, 5):
            life = (life - dt).astype(f32)
    out = sys.stdout
    for i in range(n):
        vals = list(pos[i]) + list(vel[i]) + list(color[i]) + list(aux[i]) + [radius[i], life[i], phase[i], alpha[i]]
        out.write(" ".join("%.9g" % v for v in vals) + "\n")
    out.write("%d\n" % rnd.state)


if __name__ == "__main__":
    main()
