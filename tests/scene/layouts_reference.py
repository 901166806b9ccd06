#!/usr/bin/env python3
"""Scene packages in the older layouts, written with struct from their layout
tables without the engine: key frames in formats 1 to 7, lights in layouts 1
to 4 (and 6, read as 3), trees in formats 1 to 3, world and added objects in
the raw layout, and a skeleton block of layout 5 with a node graph.
Blocks are raw DEFLATE from python's zlib behind their two sizes.

Usage: layouts_reference.py OUTDIR. For each package NAME it writes
NAME.qor and NAME.expect, whose key=value lines give every value the reader
must find (numbers separated by spaces)."""
import os
import struct
import sys
import zlib

HEADER = 360


class Counter:
    """Every float is the next value of a counter: multiples of 0.25."""

    def __init__(self, start=0):
        self.c = start

    def f(self):
        self.c += 1
        return (self.c % 211) * 0.25 - 20.0

    def v(self, n=3):
        return [self.f() for _ in range(n)]


def block(raw):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    packed = c.compress(raw) + c.flush()
    return struct.pack("<II", len(packed), len(raw)) + packed


def header(**fields):
    """The 360-byte header with the named fields at their offsets."""
    at = {"worldObjects": (260, "<i"), "addedObjects": (264, "<i"), "lights": (268, "<i"),
          "skeletons": (296, "<i"), "nodeLists": (308, "<i"), "vegetation": (329, "<B"),
          "keyFrames": (337, "<B"), "misc": (328, "<B")}
    h = bytearray(HEADER)
    h[0:4] = b"QOR\0"
    h[4:4 + 11] = b"version 6.2"
    for name, value in fields.items():
        off, fmt = at[name]
        struct.pack_into(fmt, h, off, value)
    return bytes(h)


ADDED_TAGS = bytes(2048)  # the misc section's tag bytes (misc level below 3)


def fmt(vals):
    return " ".join(repr(float(x)) if isinstance(x, float) else str(x) for x in vals)


# ---------------------------------------------------------------- key frames

def key_frames(form, W=2, A=2, N=2):
    c = Counter(form * 100)
    exp = {}
    ints = [1, 3, 4, N, 12]
    exp["anim.ints"] = ints
    tags = bytes((5 * i + form) % 256 for i in range(2048))
    exp["anim.tags"] = [tags[0], tags[1], tags[2047], 0]  # key 2048 stays 0
    head = struct.pack("<5i", *ints) + tags
    body = struct.pack("<2i", W, A)
    if form >= 2:
        start = c.v(9)
        zoom = c.f()
        body += struct.pack("<10f", *(start + [zoom]))
        exp["anim.start"] = start + [zoom]
        for k in range(N + 1):
            vals = c.v(10)
            body += struct.pack("<10f", *vals)
            exp["anim.camera.%d" % k] = vals
    world_morph = form >= 4
    world_int = form in (4, 5)
    quat = form >= 3
    added_morph = form >= 5
    added_int = form == 5
    for i in range(W):
        st = c.v(6)
        body += struct.pack("<6f", *st)
        exp["anim.world.%d.start" % i] = st
        for k in range(N + 1):
            pr = c.v(6)
            body += struct.pack("<6f", *pr)
            m = 0.0
            if world_morph:
                if world_int:
                    m = float(k + 2 * i)
                    body += struct.pack("<i", int(m))
                else:
                    m = c.f()
                    body += struct.pack("<f", m)
            exp["anim.world.%d.%d" % (i, k)] = pr + [m]
    for j in range(A):
        st = c.v(6)
        body += struct.pack("<6f", *st)
        exp["anim.added.%d.start" % j] = st
        for k in range(N + 1):
            pr = c.v(6)
            body += struct.pack("<6f", *pr)
            q = [1.0, 0.0, 0.0, 0.0]
            if quat:
                q = c.v(4)
                body += struct.pack("<4f", *q)
            m = 0.0
            if added_morph:
                if added_int:
                    m = float(3 * k + j)
                    body += struct.pack("<i", int(m))
                else:
                    m = c.f()
                    body += struct.pack("<f", m)
            exp["anim.added.%d.%d" % (j, k)] = pr + q + [m]
    if form == 7:
        section = b"ANM\0" + block(head + body)
    else:
        section = b"ANM\0" + head + b"XXX\0" + body + b"END\0"
    return header(keyFrames=form) + section + ADDED_TAGS, exp


# -------------------------------------------------------------------- lights

def lights(layout, n=3):
    c = Counter(layout * 10)
    exp = {"lights.count": [n]}
    out = struct.pack("<i", n)
    read_as = 3 if layout > 5 else layout
    for i in range(n):
        pos, col = c.v(3), [0.25 * (i + 1), 0.5, 0.75]
        att, rng = 0.5 + i, 100.0 + i
        rec = struct.pack("<8f", *(pos + col + [att, rng]))
        shadow, pen, four = 1, 0.042, 1
        if read_as >= 3:
            shadow = i % 2
            rec += struct.pack("<i", shadow)
        if read_as >= 4:
            pen = 0.125 * (i + 1)
            rec += struct.pack("<f", pen)
        out += rec
        if read_as == 1:
            rng = 12.0
        exp["lights.%d" % i] = pos + col + [att, rng, shadow, pen, four]
    return header(lights=layout) + ADDED_TAGS + out, exp


# ---------------------------------------------------------------- vegetation

def vegetation(form, n=2):
    c = Counter(form * 7)
    exp = {"trees.count": [n]}
    raw = struct.pack("<I", n)
    for k in range(n):
        r = [0] * 28
        r[0] = 40 + k
        raw += struct.pack("<I", r[0])
        f9 = c.v(9)
        raw += struct.pack("<9f", *f9)
        for j, x in enumerate(f9):
            r[1 + j] = struct.unpack("<I", struct.pack("<f", x))[0]
        if form == 3:
            r10 = -2.9 if k else 2.9  # stored as a float, truncated toward zero
            raw += struct.pack("<f", r10)
            r[10] = int(r10) & 0xFFFFFFFF
            f7 = c.v(7)
            raw += struct.pack("<7f", *f7)
            for j, x in enumerate(f7):
                r[11 + j] = struct.unpack("<I", struct.pack("<f", x))[0]
        else:
            r[10] = r[0]
        for j in range(18, 28):
            r[j] = 100 * k + j
        raw += struct.pack("<10I", *r[18:28])
        pos = c.v(3)
        raw += struct.pack("<3f", *pos)
        blend = 0
        if form >= 2:
            blend = k + 1
            raw += struct.pack("<I", blend)
        exp["trees.%d.record" % k] = r
        exp["trees.%d.place" % k] = pos + [blend]
    return header(vegetation=form) + block(raw) + ADDED_TAGS, exp


# ---------------------------------------------------- raw objects (no blocks)

def raw_world():
    c = Counter(5)
    exp = {}
    name = b"raw ground"
    nv, nf = 4, 2
    out = struct.pack("<i", 1)
    out += name.ljust(128, b"\0") + struct.pack("<2i", nv, nf)
    coo, rot = c.v(3), c.v(3)
    out += struct.pack("<6f", *(coo + rot))
    out += struct.pack("<i", 7)                        # option word
    planes = c.v(24)
    out += struct.pack("<24f", *planes)                # reflection block
    out += struct.pack("<8i", *range(8))               # read and ignored
    out += struct.pack("<3i", 2, 99, 5)                # reflective, status, level word
    verts = []
    for v in range(nv):
        xyz, uv = c.v(3), c.v(2)
        out += struct.pack("<5f", *(xyz + uv))
        verts.append(xyz + uv)
    faces = [(0, 1, 2, 3, 9), (1, 2, 3, 4, 0)]
    for a, b, d, t, t2 in faces:
        out += struct.pack("<3i", a, b, d) + struct.pack("<HH", t, t2)
        out += struct.pack("<BB", 1, 2) + b"\0\0" + struct.pack("<i", 77)
    exp["world.name"] = [name.decode()]
    exp["world.place"] = coo + rot + [7, 2, 99, 5]
    exp["world.plane0"] = planes[0:4]
    for v in range(nv):
        exp["world.v%d" % v] = verts[v]
    for i, (a, b, d, t, t2) in enumerate(faces):
        exp["world.f%d" % i] = [a, b, d, t, t2, 0]
    hdr = header(worldObjects=2)
    return hdr + out + ADDED_TAGS, exp


def raw_added():
    c = Counter(9)
    exp = {}
    name = b"raw door"
    nv, nf = 3, 1
    out = struct.pack("<i", 1) + name.ljust(128, b"\0") + struct.pack("<2i", nv, nf)
    coo, rot = c.v(3), c.v(3)
    out += struct.pack("<6f", *(coo + rot)) + struct.pack("<2i", 88, 0)  # status, no morph keys
    verts = []
    for v in range(nv):
        xyz, uv = c.v(3), c.v(2)
        out += struct.pack("<5f", *(xyz + uv))
        verts.append(xyz + uv)
    colours = []
    for v in range(nv):
        n = c.v(3)
        col = [10 * v + 1, 20, 30, 255]
        out += struct.pack("<3f", *n) + bytes(col)
        colours.append(n + [x / 255.0 for x in col])
    out += struct.pack("<3i", 0, 1, 2) + struct.pack("<HH", 5, 6)
    exp["added.name"] = [name.decode()]
    exp["added.place"] = coo + rot + [88]
    for v in range(nv):
        exp["added.v%d" % v] = verts[v] + colours[v]
    exp["added.f0"] = [0, 1, 2, 5, 6]
    return header(addedObjects=1) + out + ADDED_TAGS, exp


def bone_tree_1003(c, n):
    """A tree record of layout version 1003: a chain of n nodes, 256 keys."""
    out = struct.pack("<ii", n, 1) + struct.pack("<6f", *c.v(6))
    pivots = [c.v(3) for _ in range(n)]
    for p in pivots:
        out += struct.pack("<3f", *p)
    out += struct.pack("<3f", 0, 0, 0) * n                 # euler
    out += struct.pack("<3f", 0, 0, 0) * n                 # translate
    out += struct.pack("<3f", 1, 1, 1) * n                 # scale
    out += struct.pack("<4f", 1, 0, 0, 0) * n              # quaternion
    for i in range(n):
        kids = [i + 1] if i + 1 < n else []
        link = [len(kids), i - 1] + kids
        out += struct.pack("<18i", *(link + [-1] * (18 - len(link))))
    keys = [c.v(3) for _ in range(n)]
    for k in keys:                                         # Euler keys: slot 255 set
        out += struct.pack("<3f", 0, 0, 0) * 255 + struct.pack("<3f", *k)
    out += struct.pack("<3f", 0, 0, 0) * 256 * n
    out += struct.pack("<3f", 1, 1, 1) * 256 * n
    out += struct.pack("<4f", 1, 0, 0, 0) * 256 * n
    out += struct.pack("<16f", *([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])) * n
    return out, pivots, keys


def skeletons(index):
    """The raw world object with a skeleton block of layout 5 and a node
    graph; with index 7 the skeleton names no object and is refused."""
    world, exp = raw_world()
    c = Counter(3)
    hdr = header(worldObjects=2, skeletons=5, nodeLists=1)
    tree, pivots, keys = bone_tree_1003(c, 3)
    block = struct.pack("<i", index) + tree + struct.pack("<i", -1)
    graph = struct.pack("<ii", 0, 2) + struct.pack("<3f", *pivots[0]) + struct.pack("<ii", 1, 1)
    graph += struct.pack("<3f", *pivots[1]) + struct.pack("<i", 0) + struct.pack("<i", -1)
    data = hdr + world[HEADER:] + block + graph
    if index != 0:
        return data, {"refused": ["a skeleton names no world object"]}
    exp = {"tree.pivots": sum(pivots, []), "tree.key255": sum(keys, []), "graph.pivot1": pivots[1]}
    return data, exp


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    packages = {}
    for f in range(1, 8):
        packages["keys%d" % f] = key_frames(f)
    for layout in (1, 2, 3, 4, 6):
        packages["lights%d" % layout] = lights(layout)
    for f in (1, 2, 3):
        packages["trees%d" % f] = vegetation(f)
    packages["rawworld"] = raw_world()
    packages["rawadded"] = raw_added()
    packages["skeleton"] = skeletons(0)
    packages["skeletonrefused"] = skeletons(7)
    for name, (data, exp) in packages.items():
        with open(os.path.join(out, name + ".qor"), "wb") as f:
            f.write(data)
        with open(os.path.join(out, name + ".expect"), "w") as f:
            for k, v in exp.items():
                f.write("%s=%s\n" % (k, fmt(v)))


if __name__ == "__main__":
    main()
