#!/usr/bin/env python3
"""References of the whole-scene draw tests, by numpy and shapely.

Input (stdin, whitespace separated), one command first:

  mirror a b c d  W H  n  x0 y0 ... (n corners, clip space)
      The reflection about the plane a x + b y + c z + d = 0 (normalised
      here) as 16 row-major values of the row-vector convention (the
      translation in the last row), then the number of pixels of a W x H
      frame (top row first, clip y = +1 at the top) whose centres lie inside
      the outline, and their indices y * W + x.

  blur W H  taps step  r  n  x0 y0 ...  then W * H * 3 bytes
      The vertical box blur of `taps` texels `step` pixels apart, centred,
      of the RGB frame, at the pixels whose centres lie inside the outline
      shrunk by r pixels: their count, then index r g b for each.

  colours  k  then k cases of: kind texel(3) ambient(3) second(3) sun(3)
           daylight(3) normal(3)
      The colour of a flat surface in 0..255 for each case:
        kind 0: texel x second (ambient pass of a smoothed object);
        kind 1: texel x ambient (ambient pass, outdoor object);
        kind 2: texel x (ambient + daylight x max(0, N . -sun)) (the daylight
                applied in the ambient pass);
        kind 3: texel x max(ambient, daylight x max(0, N . -sun)) (an added
                object lit by the sun in the base pass).

  state path
      The GL state that a state dump of apitrace's replay (JSON) holds, one
      "name value" line each: depth test, function and writes,
      colour writes, stencil test and function, polygon offset.
"""
import json
import sys

import numpy as np
from shapely.geometry import Point, Polygon


def pixels_inside(poly, W, H):
    out = []
    for y in range(H):
        for x in range(W):
            if poly.contains(Point(x + 0.5, y + 0.5)):
                out.append(y * W + x)
    return out


def outline(take, W, H):
    n = int(take(1)[0])
    clip = take(2 * n).reshape(-1, 2)
    px = [((cx + 1) * 0.5 * W, (1 - cy) * 0.5 * H) for cx, cy in clip]
    return Polygon(px)


def mirror(take):
    p = take(4)
    scale = np.linalg.norm(p[:3])
    n, d = p[:3] / scale, p[3] / scale
    R = np.eye(4)
    # Row vectors: p' = p (I - 2 n n^T) - 2 d n.
    R[:3, :3] -= 2 * np.outer(n, n)
    R[3, :3] = -2 * d * n
    W, H = (int(v) for v in take(2))
    inside = pixels_inside(outline(take, W, H), W, H)
    print(" ".join("%.9g" % v for v in R.reshape(-1)))
    print(len(inside), " ".join(str(i) for i in inside))


def blur(take):
    W, H = (int(v) for v in take(2))
    taps, step = int(take(1)[0]), int(take(1)[0])
    r = float(take(1)[0])
    poly = outline(take, W, H).buffer(-r)
    img = take(W * H * 3).reshape(H, W, 3)
    half = (taps - 1) // 2
    acc = np.zeros_like(img)
    for k in range(-half, half + 1):
        rows = np.clip(np.arange(H) + k * step, 0, H - 1)
        acc += img[rows]
    acc /= taps
    inside = pixels_inside(poly, W, H)
    print(len(inside))
    for i in inside:
        y, x = divmod(i, W)
        print(i, " ".join("%.3f" % v for v in acc[y, x]))


def colours(take):
    k = int(take(1)[0])
    for _ in range(k):
        kind = int(take(1)[0])
        tex, amb, second, sun, day, normal = (take(3) for _ in range(6))
        towards = -sun / np.linalg.norm(sun)
        nl = max(0.0, float(normal @ towards))
        if kind == 0:
            c = tex * second
        elif kind == 1:
            c = tex * amb
        elif kind == 2:
            c = tex * np.clip(amb + day * nl, 0, 1)
        else:
            c = tex * np.maximum(amb, day * nl)
        print(" ".join("%.3f" % v for v in np.clip(c, 0, 1) * 255))


def state(path):
    with open(path) as f:
        p = json.loads(f.read(), strict=False)["parameters"]
    for name in ("GL_DEPTH_TEST", "GL_DEPTH_FUNC", "GL_DEPTH_WRITEMASK", "GL_COLOR_WRITEMASK",
                 "GL_STENCIL_TEST", "GL_STENCIL_FUNC", "GL_STENCIL_PASS_DEPTH_PASS", "GL_POLYGON_OFFSET_FILL"):
        v = p.get(name)
        print(name, ",".join(v) if isinstance(v, list) else v)


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "state":
        return state(sys.argv[2])
    it = iter(sys.stdin.read().split())
    take = lambda k: np.array([float(next(it)) for _ in range(k)])
    command = next(it)
    {"mirror": mirror, "blur": blur, "colours": colours}[command](take)


if __name__ == "__main__":
    main()
