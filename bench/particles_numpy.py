#!/usr/bin/env python3
"""One step of N kind-1 (fire) and N kind-7 (field-driven) particles as
vectorised float32 numpy passes: the reference of bench_particles. Prints
"kind seconds" per kind, the best of several runs."""
import sys
import time
import numpy as np

f32 = np.float32
PI = f32(np.pi)


def fire_step(s, dt):
    k, lift = f32(0.035) * dt, f32(0.0035) * dt
    s["prev2"][:] = s["prev"]
    s["prev"][:] = s["pos"]
    s["alpha"] = np.clip(s["alpha"] + s["dalpha"], 0, 1)
    s["vel"] += s["force"] * k
    t = f32(1) - f32(0.005) * s["life"]
    s["vel"][:, 1] -= lift
    s["pos"] += s["vel"] * k
    s["color"] = s["c1"] + t[:, None] * (s["c2"] - s["c1"])
    s["radius"] = f32(0.25) * (f32(1) - t) * s["r0"]
    s["phase"] = t
    s["life"] -= dt
    alive = (s["life"] > 0) & (s["pos"][:, 1] >= s["up"]) & (s["pos"][:, 1] <= s["down"])
    return alive


def chaos_step(s, dt, rng):
    lift = f32(0.0035) * dt
    s["prev2"][:] = s["prev"]
    s["prev"][:] = s["pos"]
    s["alpha"] = np.clip(s["alpha"] + s["dalpha"], 0, 1)
    pos = s["pos"]
    n = pos.shape[0]
    e = (rng.integers(0, 32768, n) & 511).astype(f32) * f32(2) * PI / f32(512)
    best = np.zeros(n, dtype=f32)
    chosen = np.zeros((n, 3), dtype=f32)
    c = lambda v: np.cos(f32(0.75) * PI * v)
    for phi in (-PI / 2, f32(0), PI / 2):
        cp, sp = np.cos(f32(phi)), np.sin(f32(phi))
        for q in range(4):
            th = e + f32(q) * PI / f32(2)
            u = np.stack([cp * np.cos(th), cp * np.sin(th), np.full(n, sp, dtype=f32)], axis=1)
            p = pos + f32(0.1) * u
            X, Y, Z = p[:, 0], p[:, 1], p[:, 2]
            xyz = X * Y * Z / f32(8)
            f1 = f32(0.05) * np.cos(c(Y) + X * X / 4 + Z * Z / 4 + xyz)
            f2 = f32(0.05) * np.cos(c(X) + Y * Y / 4 + Z * Z / 4 + xyz)
            f3 = f32(0.05) * np.cos(c(Z) + X * X / 4 + Y * Y / 4 + xyz)
            E = np.exp(f32(-0.2) * (f1 * f1 + f2 * f2 + f3 * f3))
            win = E > best
            best = np.where(win, E, best)
            chosen = np.where(win[:, None], u, chosen)
    vel = f32(-0.15) * chosen
    d = pos - s["origin"]
    ln = np.sqrt((d * d).sum(axis=1))
    t = f32(1) - s["life"] / (f32(200) * s["lapse"])
    vel[:, 0] += f32(0.1) * d[:, 0] / ln
    vel[:, 2] += f32(0.1) * d[:, 2] / ln
    vel[:, 1] -= f32(200) * s["lapse"] * lift * t
    s["vel"] = vel
    s["pos"] = pos + vel * (f32(0.5) * dt)
    s["color"] = s["c1"] + t[:, None] * (s["c2"] - s["c1"])
    s["radius"] = f32(0.25) * (f32(1) - t) * s["r0"]
    s["phase"] = t
    s["life"] -= dt
    return (s["life"] > 0) & (s["pos"][:, 1] >= s["up"]) & (s["pos"][:, 1] <= s["down"])


def system(n, rng):
    r = lambda *shape: rng.random(shape, dtype=np.float32)
    return {"pos": r(n, 3) * 4 - 2, "prev": np.zeros((n, 3), f32), "prev2": np.zeros((n, 3), f32),
            "vel": np.zeros((n, 3), f32), "c1": r(n, 3), "c2": r(n, 3), "color": np.zeros((n, 3), f32),
            "alpha": np.full(n, 0.3, f32), "dalpha": np.zeros(n, f32), "force": np.zeros(3, f32),
            "r0": np.full(n, 4, f32), "radius": np.zeros(n, f32), "phase": np.zeros(n, f32),
            "life": np.full(n, 200, f32), "lapse": np.full(n, 1, f32), "origin": np.zeros((n, 3), f32),
            "up": f32(-1e9), "down": f32(1e9)}


def best(fn, runs=7):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    rng = np.random.default_rng(3)
    fire, chaos = system(n, rng), system(n, rng)
    dt = f32(1e-4)
    print("1 %.9f" % best(lambda: fire_step(fire, dt)))
    print("7 %.9f" % best(lambda: chaos_step(chaos, dt, rng)))


if __name__ == "__main__":
    main()
