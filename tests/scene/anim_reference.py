#!/usr/bin/env python3
"""Key-frame side files written with struct from their layouts, without the
engine. Usage: anim_reference.py anm|txt OUT W A N [single]. Every float is the
next value of a counter (multiples of 0.5), tags are 7 i mod 256."""
import struct
import sys


class Counter:
    def __init__(self):
        self.c = 0

    def f(self):
        self.c += 1
        return (self.c % 97) * 0.5 - 10

    def v(self, n=3):
        return [self.f() for _ in range(n)]


HEAD = dict(has=1, key=3, frame=4, speed=12)


def anm(w, a, n):
    c = Counter()
    k = n + 1
    out = b"ANM\0" + struct.pack("<5i", HEAD["has"], HEAD["key"], HEAD["frame"], n, HEAD["speed"])
    out += bytes((7 * i) % 256 if i < k else 0 for i in range(8192)) + b"XXX\0" + struct.pack("<2i", w, a)
    out += struct.pack("<10f", *c.v(10))
    out += b"".join(struct.pack("<10f", *c.v(10)) for _ in range(k))
    for _ in range(w):
        out += struct.pack("<6f", *c.v(6)) + b"".join(struct.pack("<7f", *c.v(7)) for _ in range(k))
    for _ in range(a):
        out += struct.pack("<6f", *c.v(6)) + b"".join(struct.pack("<11f", *c.v(11)) for _ in range(k))
    return out + b"END\0"


def line(tag, *vals):
    return "<%s>%s</%s>\n" % (tag, " ".join("%3.5f" % x for x in vals), tag)


def txt(w, a, n):
    c = Counter()
    k = n + 1
    out = "<KEY>3</KEY>\n<FRAME>4</FRAME>\n<NBFRAMES>%d</NBFRAMES>\n<SPEED>12</SPEED>\n" % n
    out += "".join("<TAG>%d</TAG>\n" % ((7 * i) % 256) for i in range(k))
    out += "<NBWORLD>%d</NBWORLD>\n<NBADDED>%d</NBADDED>\n" % (w, a)
    out += line("STARTCAMERA", *c.v()) + line("STARTTARGET", *c.v()) + line("STARTDECAL", *c.v())
    out += line("STARTZOOM", c.f())
    for i in range(k):
        out += "<KEY>%d</KEY>\n" % i + line("CAMERA", *c.v()) + line("TARGET", *c.v()) + line("DECAL", *c.v())
        out += line("ZOOM", c.f())
    for o in range(w):
        out += "<WORLDOBJECT>%d</WORLDOBJECT>\n" % o + line("STARTPOSITION", *c.v()) + line("STARTROTATION", *c.v())
        for i in range(k):
            out += "<KEY>%d</KEY>\n" % i + line("POSITION", *c.v()) + line("ROTATION", *c.v())
            out += line("MORPHKEY", c.f())
    for o in range(a):
        out += "<ADDEDOBJECT>%d</ADDEDOBJECT>\n" % o + added(c, k)
    return out + "END\n"


def added(c, k):
    out = line("STARTPOSITION", *c.v()) + line("STARTROTATION", *c.v())
    for i in range(k):
        out += "<KEY>%d</KEY>\n" % i + line("POSITION", *c.v()) + line("ROTATION", *c.v())
        out += line("QUATERNION", *c.v(4)) + line("MORPHKEY", c.f())
    return out


def single(obj, n):
    c = Counter()
    return "<KEY>0</KEY>\n<NBFRAMES>%d</NBFRAMES>\n<ADDEDOBJECT>%d</ADDEDOBJECT>\n" % (n, obj) + added(c, n + 1) + "END\n"


if __name__ == "__main__":
    kind, out, w, a, n = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    if kind == "anm":
        open(out, "wb").write(anm(w, a, n))
    elif kind == "txt":
        open(out, "w").write(txt(w, a, n))
    else:
        open(out, "w").write(single(a, n))
