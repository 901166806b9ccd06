#!/usr/bin/python3
# The ceiling's pixels of the headless demo frame and the light its
# lightmap should give each, for the headless test. The ceiling is the one
# surface of the room the load bakes a lightmap for, from the point light
# over the room's ambient colour A: at a ceiling point P at distance d
# from the light, facing it at cos a, the light's term is
#   cos a / (attenuation x d), faded by 1 - sqrt((d - 0.7 R) / 0.3 R)
#   past 0.7 R and 0 past the reach R,
# and the lightmap holds min(1, A + that term).
# The render API draws a lightmapped world object through its lightmapped
# bump effect: 2 x texel x lightmap x the signed dot product of the bump
# texel and the direction map's texel. The direction map holds
# e = normalise((0, 0, 1) + t), t the unit direction to the light in the
# patch's tangent frame (third component cos a), as bytes 128 + 127 e; with the
# bump texel taken as flat (0, 0, 1), the draw multiplies texel x
# lightmap by 2 (2 b / 255 - 1), b = int(128 + 127 sqrt((1 + cos a) / 2)):
# about 1.41 where the light grazes the ceiling, 2 straight over it.
# Each pixel centre is cast through the inverse of the view-projection
# demo_direct gives; a pixel counts where its ray leaves the room's box
# through the ceiling, a margin away from the walls (the camera stands
# outside the room, whose near walls face away and are not drawn).
#
#   ceiling_light.py IN.json CEILING_Y ATTENUATION REACH OUT.txt [MARGIN [AMBIENT]]
# IN: demo_direct's OUT.png.shadow.json ("w", "h", "viewproj", "light",
#     "half"). OUT: one "pixel light map factor" line per ceiling pixel: the
#     light's term, the lightmap's value and the draw's factor. MARGIN (0.3
#     when not given; negative reaches past the walls' edges); AMBIENT, the
#     grey of the ambient colour (0 when not given).
import json
import sys

import numpy as np
from pixel_rays import pixel_rays


def main():
    doc = json.load(open(sys.argv[1]))
    ceiling, attenuation, reach = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    margin = float(sys.argv[6]) if len(sys.argv) > 6 else 0.3
    ambient = float(sys.argv[7]) if len(sys.argv) > 7 else 0.0
    half = doc["half"]
    light = np.asarray(doc["light"], dtype=float)
    a, d = pixel_rays(doc)
    with np.errstate(divide="ignore", invalid="ignore"):
        walls = np.minimum.reduce([np.where(d[:, k] > 0, (half - a[:, k]) / d[:, k], (-half - a[:, k]) / d[:, k])
                                   for k in (0, 2)])
        t = (ceiling - a[:, 1]) / d[:, 1]
    # Up is -y: a ray rising (d.y < 0) leaves through the ceiling when it
    # reaches the ceiling's plane before any wall.
    up = (d[:, 1] < 0) & np.isfinite(t) & (t > 0) & (t < walls)
    p = a + d * np.where(up, t, 0)[:, None]
    inside = up & (np.abs(p[:, 0]) < half - margin) & (np.abs(p[:, 2]) < half - margin)
    delta = light[None, :] - p
    dist = np.linalg.norm(delta, axis=1)
    cos = delta[:, 1] / np.maximum(dist, 1e-9)  # the ceiling faces +y, down into the room
    with np.errstate(divide="ignore", invalid="ignore"):
        f = np.where((cos > 0) & (dist > 0), 1.0 / (attenuation * dist), 0.0)
        fade = np.where(dist > 0.7 * reach, 1.0 - np.sqrt(np.clip((dist - 0.7 * reach) / (0.3 * reach), 0, 1)), 1.0)
    term = np.clip(cos * f * fade, 0.0, None)
    value = np.clip(ambient + term, 0.0, 1.0)
    ez = np.sqrt((1.0 + np.clip(cos, 0.0, 1.0)) / 2.0)
    factor = 2.0 * (2.0 * np.floor(128.0 + 127.0 * ez) / 255.0 - 1.0)
    with open(sys.argv[5], "w") as out:
        for i in np.nonzero(inside)[0]:
            out.write("%d %.5f %.5f %.5f\n" % (i, term[i], value[i], factor[i]))


if __name__ == "__main__":
    main()
