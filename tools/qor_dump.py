#!/usr/bin/env python3
"""Reads a QOR scene package and prints every field it holds as JSON.

An independent reader of the package layout, for checking the writer:
it uses nothing but struct and zlib. Containers are inflated as raw
DEFLATE after the two stripped header bytes; packed streams (delta filter
and DEFLATE) are inflated raw and their filter undone.

    qor_dump.py scene.qor... [--flat] [--to-files] [--extract DIR] [--layout]

--extract writes the thumbnail and every stored picture to DIR
(thumb.png, tex<N>.png / tex<N>.jp2, bump<N>.jp2) for image checkers.
--to-files writes each package's lines to <package>.flat instead (an
"error=" line for a damaged one). --flat prints one key=value line per field (lists of numbers joined by
spaces). --layout prints where the object sections start in the package
and where each of their records (one per block) starts, as JSON. Large byte runs are summarised as {"size": n, "crc32": c}.
"""
import json
import os
import struct
import sys
import zlib


class Damaged(Exception):
    pass


class Reader:
    """Little-endian values from bytes; running past the end is damage."""

    def __init__(self, data, where="file"):
        self.data = data
        self.pos = 0
        self.where = where

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Damaged("%s: %d bytes wanted at %d of %d" % (self.where, n, self.pos, len(self.data)))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def un(self, fmt):
        size = struct.calcsize("<" + fmt)
        v = struct.unpack("<" + fmt, self.take(size))
        return v[0] if len(v) == 1 else list(v)

    def i32(self): return self.un("i")
    def u32(self): return self.un("I")
    def i16(self): return self.un("h")
    def u16(self): return self.un("H")
    def u8(self): return self.un("B")
    def f32(self): return self.un("f")
    def u24(self):
        b = self.take(3)
        return b[0] | b[1] << 8 | b[2] << 16
    def vec(self): return self.un("3f")
    def map(self): return self.un("2f")

    def string(self):
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise Damaged("%s: string without its zero byte" % self.where)
        s = self.data[self.pos:end]
        self.pos = end + 1
        return s.decode("latin-1")

    def done(self):
        return self.pos >= len(self.data)


def summary(b):
    return {"size": len(b), "crc32": zlib.crc32(b) & 0xFFFFFFFF}


def text(b):
    return b.split(b"\0", 1)[0].decode("latin-1")


# ------------------------------------------------------------------ header

HEADER = [
    ("Magic", "4s"), ("Banner", "256s"),
    ("WorldObjectsMode", "i"), ("AddedObjectsMode", "i"), ("LightsMode", "i"), ("Reserved272", "i"),
    ("TexturesMode", "i"), ("Reserved280", "i"), ("Reserved284", "i"), ("BumpMapsMode", "i"),
    ("SettingsLevel", "h"), ("WorldGroupWords", "h"), ("BoneTreesMode", "i"), ("PrecalcMode", "i"),
    ("LightmapsMode", "i"), ("NodeListsMode", "i"), ("SkinningMode", "h"), ("AddedSecondMeshes", "B"),
    ("WorldLightPairs", "B"), ("Reserved316", "i"), ("CompressedObjects", "i"),
    ("TextureCopies", "B"), ("LightmapsRGB", "B"), ("BumpMode", "B"), ("AddedTexts", "B"),
    ("MiscLevel", "B"), ("VegetationMode", "B"), ("ColoursLevel", "B"), ("Reserved331", "B"),
    ("PackMode", "B"), ("Reserved333", "B"), ("VegetationShadowMaps", "B"), ("HighPrecision", "B"),
    ("HasDescription", "B"), ("AnimationLevel", "B"), ("ScriptsLevel", "B"), ("HasThumbnail", "B"),
    ("SceneOption340", "B"), ("AddedFaceExtras", "B"), ("Reserved342", "B"), ("Reserved343", "B"),
    ("WorldMorphs", "B"), ("Reserved345", "3s"), ("DynamicFlagsLevel", "B"), ("AddedKindWords", "B"),
    ("RawContainers", "B"), ("LinksLevel", "B"), ("RawTextures", "B"), ("TextureLoadMode", "B"),
    ("ShadowLevel", "h"), ("EmbeddedFilesMode", "h"), ("PackedSettings", "B"), ("Reserved359", "B"),
]


def read_header(r):
    h = {}
    for name, fmt in HEADER:
        v = r.un(fmt)
        if name in ("Magic", "Banner"):
            v = text(v)
        elif name == "Reserved345":
            v = list(v)
        h[name] = v
    return h


# ---------------------------------------------------------------- framing

def lz_block(r, h):
    """A compressed block: u32 stored length, u32 raw length, stored bytes."""
    n = r.u32()
    raw = r.u32()
    if n == 0 or raw == 0:
        return Reader(b"", "empty block")
    body = r.take(n)
    if h["RawContainers"]:
        if n != raw:
            raise Damaged("raw container with stored %d != raw %d" % (n, raw))
        return Reader(body, "block")
    d = zlib.decompressobj(-15)
    out = d.decompress(body, raw + 1)
    if len(out) != raw:
        raise Damaged("block inflates to %d bytes, %d announced" % (len(out), raw))
    return Reader(out, "block")


def undelta(b, stride):
    out = bytearray(b)
    for i in range(stride, len(out)):
        out[i] = (out[i] + out[i - stride]) & 0xFF
    return bytes(out)


LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115,
               131, 163, 195, 227, 258]
LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537,
             2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577]
DIST_EXTRA = [0, 0, 0, 0] + [k for k in range(1, 14) for _ in (0, 1)]
CODE_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


class Bits:
    def __init__(self, data):
        self.data, self.pos, self.bit = data, 0, 0

    def get(self, n):
        v = 0
        for i in range(n):
            if self.pos >= len(self.data):
                raise Damaged("packed stream ends inside its codes")
            v |= ((self.data[self.pos] >> self.bit) & 1) << i
            self.bit += 1
            if self.bit == 8:
                self.bit, self.pos = 0, self.pos + 1
        return v


def huffman(lengths):
    """Canonical code table {(length, code): symbol}; unused code space is
    allowed, as the engine's own coder leaves some."""
    table, code = {}, 0
    for n in range(1, 16):
        for sym, ln in enumerate(lengths):
            if ln == n:
                table[(n, code)] = sym
                code += 1
        code <<= 1
    return table


def decode_symbol(bits, table):
    code = 0
    for n in range(1, 16):
        code = code << 1 | bits.get(1)
        sym = table.get((n, code))
        if sym is not None:
            return sym
    raise Damaged("packed stream holds an unassigned code")


def inflate_raw(data, raw):
    """DEFLATE until raw bytes are out or a final block ends."""
    bits, out = Bits(data), bytearray()
    fixed = huffman([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8), huffman([5] * 30)
    while len(out) < raw:
        final, kind = bits.get(1), bits.get(2)
        if kind == 0:
            if bits.bit:
                bits.bit, bits.pos = 0, bits.pos + 1
            n = bits.data[bits.pos] | bits.data[bits.pos + 1] << 8
            bits.pos += 4
            out += bits.data[bits.pos:bits.pos + n]
            bits.pos += n
        elif kind in (1, 2):
            if kind == 1:
                lit, dist = fixed
            else:
                hlit, hdist, hclen = bits.get(5) + 257, bits.get(5) + 1, bits.get(4) + 4
                cl = [0] * 19
                for i in range(hclen):
                    cl[CODE_ORDER[i]] = bits.get(3)
                ct = huffman(cl)
                lengths = []
                while len(lengths) < hlit + hdist:
                    sym = decode_symbol(bits, ct)
                    if sym < 16:
                        lengths.append(sym)
                    elif sym == 16:
                        lengths += [lengths[-1]] * (3 + bits.get(2))
                    elif sym == 17:
                        lengths += [0] * (3 + bits.get(3))
                    else:
                        lengths += [0] * (11 + bits.get(7))
                lit, dist = huffman(lengths[:hlit]), huffman(lengths[hlit:])
            while len(out) < raw:
                sym = decode_symbol(bits, lit)
                if sym < 256:
                    out.append(sym)
                elif sym == 256:
                    break
                else:
                    k = sym - 257
                    length = LENGTH_BASE[k] + bits.get(LENGTH_EXTRA[k])
                    d = decode_symbol(bits, dist)
                    back = DIST_BASE[d] + bits.get(DIST_EXTRA[d])
                    if back > len(out):
                        raise Damaged("packed stream reaches before its start")
                    for _ in range(length):
                        out.append(out[-back])
        else:
            raise Damaged("packed stream with block type 3")
        if final:
            break
    return bytes(out[:raw])


def packed_stream(r, raw, stride):
    """u32 length and a delta-filtered DEFLATE stream (stride 0: no filter)."""
    n = r.u32()
    body = r.take(n)
    if raw == 0:
        return b""
    try:
        out = zlib.decompressobj(-15).decompress(body, raw)
    except zlib.error:
        # zlib refuses code sets that leave code space unused.
        out = inflate_raw(body, raw)
    if len(out) != raw:
        raise Damaged("packed stream gives %d bytes, %d expected" % (len(out), raw))
    return undelta(out, stride) if stride else out


def len_bytes(r):
    return r.take(r.u32())


# ------------------------------------------------------------ leading blocks

def read_scripts(r, level):
    if level != 5:
        raise Damaged("script level %d is not read here" % level)
    texts = [text(len_bytes(r))]
    options = [r.i32() for _ in range(16)]
    for _ in range(3):
        n = r.u32()
        texts.append(text(r.take(n)) if n else None)
    return {"texts": texts, "options": options}


def read_links(r):
    links = []
    for _ in range(r.u32()):
        owner, first = r.un("hh")
        n = r.i16()
        value = r.i16()
        numbers = [r.i16() for _ in range(2 * n)]
        offsets = [r.vec() for _ in range(n)]
        links.append({"owner": owner, "first": first, "count": n, "value": value,
                      "linked": numbers[:n], "offsets": offsets})
    return links


def read_animation(r, h):
    if r.take(4) != b"ANM\0":
        raise Damaged("animation block without ANM")
    level = h["AnimationLevel"]
    if level not in (7, 8):
        raise Damaged("animation level %d is not read here" % level)
    b = lz_block(r, h)
    a = {"hasKeys": b.u32(), "value1": b.u32(), "value2": b.u32(), "nKeys": b.u32(), "value3": b.u32()}
    flags = b.take(8192 if level == 8 else 2048)
    a["flags"] = {str(i): v for i, v in enumerate(flags) if v}
    nw, na = b.u32(), b.u32()
    a["worldCount"], a["addedCount"] = nw, na
    a["camera"] = [b.f32() for _ in range(10)]
    keys = a["nKeys"] + 1
    a["cameraKeys"] = [[b.vec(), b.vec(), b.vec(), b.f32()] for _ in range(keys)]
    a["world"] = []
    for _ in range(nw):
        start = [b.vec(), b.vec()]
        a["world"].append({"start": start, "keys": [[b.vec(), b.vec(), b.f32()] for _ in range(keys)]})
    a["added"] = []
    for _ in range(na):
        start = [b.vec(), b.vec()]
        a["added"].append({"start": start,
                           "keys": [[b.vec(), b.vec(), [b.f32() for _ in range(4)], b.f32()] for _ in range(keys)]})
    if not b.done():
        raise Damaged("animation block has %d bytes left" % (len(b.data) - b.pos))
    return a


def read_settings(r, level):
    s = {"focus": r.i32(), "focus2": r.i32(), "superRendu": r.i32(), "A": r.i32(), "B": r.i32()}
    pad = [r.u8()]
    s["angleX"] = r.i32()
    pad.append(r.u8())
    s["angleY"] = r.i32()
    pad.append(r.u8())
    s["zoom"] = r.f32()
    pad.append(r.u8())
    if pad != [0, 0, 0, 1]:
        raise Damaged("settings separator bytes %r" % pad)
    s["C"] = r.i32()
    s["addedToggle"] = r.i32()
    s["D"] = [r.i32() for _ in range(4)]
    s["E"] = [r.u8() for _ in range(4)]
    if level >= 2:
        s["F"] = [r.i32() for _ in range(4)]
        s["sceneID"] = r.i32()
    if level >= 3:
        s["G"] = [r.i32(), r.i32()]
    return s


def read_colours(r, level):
    c = {"ambient": r.un("4f")}
    if level >= 2:
        c["ambient2"] = r.un("4f")
    c["daylight"] = r.un("4f")
    c["light"] = r.un("4f")
    c["sun"] = r.vec()
    c["multi"] = r.vec()
    return c


# -------------------------------------------------------------- quantising

INV = struct.unpack("<f", struct.pack("<f", 0.000015259022))[0]


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def dequantise(q, lo, hi):
    return [f32(lo[a] + q[a] * f32(f32(hi[a] - lo[a]) * INV)) for a in range(3)]


def idx(r, pack):
    return r.u32() if pack == 4 else r.u16()


def sext16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


# ----------------------------------------------------------- world objects

def world_record(b, h, quantised):
    pack = h["PackMode"]
    o = {}
    o["name"] = text(b.take(64 if quantised else 128))
    nv, nf = (idx(b, pack), idx(b, pack)) if quantised else (b.u32(), b.u32())
    o["nv"], o["nf"] = nv, nf
    if h["SettingsLevel"] >= 2:
        o["sceneWord"] = b.u32()
    if h["WorldGroupWords"]:
        o["group"] = b.u32()
    o["position"], o["rotation"] = b.vec(), b.vec()
    o["attribute"] = b.u8() if quantised else b.u32()
    o["planes"] = b.un("24f")
    if h["WorldLightPairs"]:
        o["lights"] = [[b.u32(), b.f32()] for _ in range(6)]
    if quantised:
        o["nPlanes"], o["type"] = b.u16(), b.u16()
        if h["WorldObjectsMode"] >= 2:
            o["visibility"] = b.u16()
        lo, hi = b.vec(), b.vec()
        o["box"] = [lo, hi]
        o["vertices"] = [dequantise(b.un("3H"), lo, hi) + b.map() for _ in range(nv)]
        o["faces"] = [[idx(b, pack), idx(b, pack), idx(b, pack), sext16(b.u16()), b.u8(), b.u8(), b.u16()]
                      for _ in range(nf)]
    else:
        o["nPlanes"], o["type"] = b.u32(), b.u32()
        if h["WorldObjectsMode"] >= 2:
            o["visibility"] = b.u32()
        o["vertices"] = [b.vec() + b.map() for _ in range(nv)]
        faces = []
        for _ in range(nf):
            f = b.un("3I") + [sext16(b.u32()), b.u8(), b.u8()]
            if b.u16() != 0:
                raise Damaged("face padding not zero")
            faces.append(f + [b.i32()])
        o["faces"] = faces
    return o


def world_plain(r):
    o = {"name": text(r.take(128))}
    nv, nf = r.i32(), r.i32()
    o["nv"], o["nf"] = nv, nf
    o["position"], o["rotation"] = r.vec(), r.vec()
    o["attribute"] = r.i32()
    o["planes"] = r.un("24f")
    r.take(32)
    o["nPlanes"], o["type"], o["visibility"] = r.i32(), r.i32(), r.i32()
    o["vertices"] = [r.un("5f") for _ in range(nv)]
    faces = []
    for _ in range(nf):
        f = r.un("3i") + [sext16(r.u16()), sext16(r.u16()), r.u8(), r.u8()]
        r.u16()
        faces.append(f + [r.i32()])
    o["faces"] = faces
    return o


# Package offsets of the object sections and of their records, filled by
# read_objects_section: {"added": {"start": n, "records": [n, ...]}, ...}.
LAYOUT = {}


def read_objects_section(r, h, mode, plain, record):
    """The framings of the world, added and lit-copy sections."""
    pack = h["PackMode"]
    place = LAYOUT.setdefault(record, {"start": r.pos, "records": []})
    if plain:
        return [plain() for _ in range(r.u32())]
    if mode <= (2 if record != "added" else 1):
        b = lz_block(r, h)
        n = b.u16() if pack else b.u32()
        out = [record_fn(b) for record_fn in [RECORDS[record](h, False)] for _ in range(n)]
        if not b.done():
            raise Damaged("%s container has bytes left" % record)
        return out
    out = []
    for _ in range(r.u32()):
        place["records"].append(r.pos)
        b = lz_block(r, h)
        out.append(RECORDS[record](h, True)(b))
        if not b.done():
            raise Damaged("%s block has bytes left" % record)
    return out


# ----------------------------------------------------------- added objects

def point_lights(b):
    lights = []
    while True:
        slot = b.u32()
        if slot == 0xFFFFFFFF:
            return lights
        lights.append([slot] + b.vec() + b.vec() + b.vec())


def colour(v):
    return [((v >> (8 * k)) & 0xFF) for k in range(4)]


def added_record(h, per_object):
    def read(b):
        pack = h["PackMode"]
        o = {"name": text(b.take(64 if pack else 128))}
        o["kind"] = b.u32() if h["AddedKindWords"] else 2
        nv, nf = (idx(b, pack), idx(b, pack)) if pack else (b.u32(), b.u32())
        o["nv"], o["nf"] = nv, nf
        if h["SettingsLevel"] >= 2:
            o["sceneIndex"] = b.u32()
        o["position"], o["rotation"] = b.vec(), b.vec()
        o["type"], k = (b.u16(), b.u16()) if pack else (b.u32(), b.u32())
        o["keys"] = k
        tex2 = 0
        if h["AddedFaceExtras"]:
            tex2 = b.u8()
            o["hasTexture2"] = tex2
        if h["AddedTexts"]:
            o["text"] = b.string()
            o["pointLights"] = point_lights(b)
        if k > 0:
            maps = [b.map() for _ in range(nv)]
            o["maps"] = maps
            o["keyPositions"] = []
            for _ in range(k):
                if pack:
                    lo, hi = b.vec(), b.vec()
                    o["keyPositions"].append([dequantise(b.un("3H"), lo, hi) for _ in range(nv)])
                else:
                    o["keyPositions"].append([b.vec() for _ in range(nv)])
        else:
            if pack:
                lo, hi = b.vec(), b.vec()
                o["box"] = [lo, hi]
                o["vertices"] = [dequantise(b.un("3H"), lo, hi) + b.map() for _ in range(nv)]
            else:
                o["vertices"] = [b.vec() + b.map() for _ in range(nv)]
            if per_object and o["type"] == 88:
                o["extras"] = [[b.vec(), colour(b.u32())] for _ in range(nv)]
            elif per_object and o["type"] == 99:
                o["extras"] = [colour(b.u32()) for _ in range(nv)]
        faces = []
        for _ in range(nf):
            if pack:
                f = [idx(b, pack), idx(b, pack), idx(b, pack), sext16(b.u16())]
                if h["AddedFaceExtras"] and tex2:
                    f.append(sext16(b.u16()))
            else:
                f = b.un("3I") + [sext16(b.u32())]
                if h["AddedFaceExtras"] and tex2:
                    f.append(sext16(b.u32()))
            if h["AddedFaceExtras"] == 2:
                f.append(b.u8())
            faces.append(f)
        o["faces"] = faces
        return o
    return read


def added_plain(r, h):
    o = {"name": text(r.take(128))}
    o["kind"] = r.i32() if h["AddedKindWords"] else 2
    nv, nf = r.i32(), r.i32()
    o["nv"], o["nf"] = nv, nf
    o["position"], o["rotation"] = r.vec(), r.vec()
    o["type"], k = r.i32(), r.i32()
    o["keys"] = k
    if h["AddedTexts"]:
        o["text"] = r.string()
        lights = []
        while True:
            slot = r.i32()
            if slot == -1:
                break
            lights.append([slot] + r.vec() + r.vec() + r.vec())
        o["pointLights"] = lights
    if k == 0:
        o["vertices"] = [r.un("5f") for _ in range(nv)]
        if o["type"] == 88:
            o["extras"] = [[r.vec(), colour(r.u32())] for _ in range(nv)]
        elif o["type"] == 99:
            o["extras"] = [colour(r.u32()) for _ in range(nv)]
    else:
        o["maps"] = [r.map() for _ in range(nv)]
        o["keyPositions"] = [[r.vec() for _ in range(nv)] for _ in range(k)]
    o["faces"] = [r.un("3i") + [sext16(r.u16()), sext16(r.u16())] for _ in range(nf)]
    return o


# -------------------------------------------------------------- lit copies

def precalc_record(h, per_object):
    def read(b):
        pack = h["PackMode"]
        if pack:
            nv, nf = idx(b, pack), idx(b, pack)
        else:
            nv, nf = b.u32(), b.u32()
        o = {"nv": nv, "nf": nf, "position": b.vec(), "rotation": b.vec()}
        if pack:
            lo, hi = b.vec(), b.vec()
            o["vertices"] = [dequantise(b.un("3H"), lo, hi) + b.map() + b.map() for _ in range(nv)]
            ind = [[idx(b, pack), idx(b, pack), idx(b, pack)] for _ in range(nf)]
            attrs = [b.u24() for _ in range(nf)]
            l1 = [b.u24() for _ in range(nf)]
            l2 = [b.u24() for _ in range(nf)]
            o["faces"] = [ind[f] + [attrs[f] & 0x7FF, (attrs[f] >> 11) & 7, (attrs[f] >> 14) & 3,
                                    (attrs[f] >> 16) & 15, l1[f], l2[f]] for f in range(nf)]
        else:
            o["vertices"] = [b.vec() + b.map() + b.map() for _ in range(nv)]
            faces = []
            for _ in range(nf):
                f = b.un("3I") + [sext16(b.u32()), b.u32(), b.u32(), b.u8(), b.u8()]
                b.u16()
                faces.append(f + [b.u32()])
            o["faces"] = faces
        return o
    return read


def precalc_plain(r):
    nv, nf = r.u32(), r.u32()
    o = {"nv": nv, "nf": nf, "position": r.vec(), "rotation": r.vec()}
    o["vertices"] = [r.un("7f") for _ in range(nv)]
    faces = []
    for _ in range(nf):
        f = r.un("3I") + [sext16(r.u16()), sext16(r.u16()), r.u32(), r.u32(), r.u8(), r.u8()]
        r.u16()
        faces.append(f + [r.u32()])
    o["faces"] = faces
    return o


RECORDS = {
    "world": lambda h, per: (lambda b: world_record(b, h, h["PackMode"] != 0)),
    "added": added_record,
    "precalc": precalc_record,
}


def read_lightmaps(r, h):
    level = h["LightmapsMode"]
    S, n = r.u32(), r.u32()
    maps = []
    for _ in range(n):
        if level == 2:
            px = packed_stream(r, S * S * 4, 4)
            maps.append({"factor": 4, "rgba": summary(px)})
            continue
        k = r.i32()
        d = k * S // 4 if k > 0 else 0
        if level == 5:
            px = r.take(d * d * 3)
        elif level == 3:
            stride = (3 if h["LightmapsRGB"] else 4) if h["CompressedObjects"] else 0
            px = packed_stream(r, d * d * (3 if h["LightmapsRGB"] else 4), stride)
        else:
            raise Damaged("lightmap level %d is not read here" % level)
        maps.append({"factor": k, "side": d, "rgb": summary(px)})
    return {"S": S, "maps": maps}


# ------------------------------------------------------------------- misc

# Skeleton block kind: tree layout version, drawing values per record.
BONE_TREE_KINDS = {1: (0, False), 2: (1001, False), 3: (1001, False), 4: (1002, False), 5: (1003, False),
                   6: (1003, True), 7: (1004, True), 8: (1005, True), 9: (1006, True), 10: (1007, True)}
# Tree layout version: translations and scales stored, ints per link block,
# keys per node and channel, bytes of the names block.
BONE_TREE_LAYOUTS = {0: (True, 18, 256, 0), 1001: (False, 18, 128, 0), 1002: (True, 18, 128, 0),
                     1003: (True, 18, 256, 0), 1004: (True, 18, 256, 4096), 1005: (True, 18, 1024, 4096),
                     1006: (True, 18, 1024, 6144), 1007: (True, 130, 1024, 49152)}


def key_slots(values, default):
    """The key slots of one channel that differ from the constructor's value."""
    return {str(k): v for k, v in enumerate(values) if v != default}


def read_bone_tree(r, version):
    ts, link_ints, keys, names_bytes = BONE_TREE_LAYOUTS[version]
    n, active = r.i32(), r.i32()
    if not 0 <= n <= 1536:
        raise Damaged("bone tree of %d nodes" % n)
    t = {"n": n, "active": active, "position": r.vec(), "rotation": r.vec()}
    nodes = [{} for _ in range(n)]
    fields = ["pivot", "euler"] + (["translate", "scale"] if ts else [])
    for f in fields:
        for node in nodes:
            node[f] = r.vec()
    for node in nodes:
        node["q"] = r.un("4f")
    for node in nodes:
        link = r.un("%di" % link_ints)
        if not 0 <= link[0] <= link_ints - 2:
            raise Damaged("bone tree node with %d children" % link[0])
        node["parent"] = link[1]
        node["children"] = link[2:2 + link[0]]
    channels = [("keyEuler", "3f", [0.0, 0.0, 0.0])]
    if ts:
        channels += [("keyTranslate", "3f", [0.0, 0.0, 0.0]), ("keyScale", "3f", [1.0, 1.0, 1.0])]
    channels.append(("keyQuaternion", "4f", [1.0, 0.0, 0.0, 0.0]))
    for name, fmt, default in channels:
        for node in nodes:
            node[name] = key_slots([r.un(fmt) for _ in range(keys)], default)
    if names_bytes:
        block = r.take(names_bytes)
        at = 0
        for node in nodes:
            end = block.find(b"\0", at)
            if end < 0 or end - at > 31:
                raise Damaged("bone tree name without its zero byte")
            node["name"] = block[at:end].decode("latin-1")
            at = end + 1
    t["nodes"] = nodes
    t["savedMatrices"] = [r.un("16f") for _ in range(n)]
    return t


def read_bone_trees(r, kind):
    version, drawing = BONE_TREE_KINDS[kind]
    trees = {}
    while True:
        i = r.i32()
        if i == -1:
            return trees
        t = {}
        if drawing:
            t["factor"], t["bump"] = r.i32(), r.i32()
        t.update(read_bone_tree(r, version))
        trees[str(i)] = t


def read_node_graphs(r):
    graphs = {}
    while True:
        i = r.i32()
        if i == -1:
            return graphs
        n = r.i32() & 0xFFFF
        n = n - 0x10000 if n >= 0x8000 else n
        nodes = []
        for _ in range(max(n, 0)):
            pivot = r.vec()
            count = r.i32()
            if count < 0:
                raise Damaged("node graph child count %d" % count)
            nodes.append({"pivot": pivot, "children": [r.i32() for _ in range(count)]})
        graphs[str(i)] = nodes

def read_misc(r, h):
    m = {}
    tags = r.take(8192 if h["MiscLevel"] >= 3 else 2048)
    m["addedTags"] = {str(i): v for i, v in enumerate(tags) if v}
    if h["LightsMode"]:
        lights = []
        for _ in range(r.i32()):
            lights.append({"position": r.vec(), "values": [r.f32() for _ in range(5)], "shadow": r.i32(),
                           "soft": r.f32(), "value": r.i32()})
        m["lights"] = lights
    if 1 <= h["BoneTreesMode"] <= 10:
        m["boneTrees"] = read_bone_trees(r, h["BoneTreesMode"])
    if h["NodeListsMode"]:
        m["nodeLists"] = read_node_graphs(r)
    if h["WorldMorphs"]:
        morphs = {}
        if h["WorldObjectsMode"] > 2:
            while True:
                i = r.i32()
                if i == -1:
                    break
                b = lz_block(r, h)
                nv, k = b.u32(), b.u32()
                morphs[str(i)] = [[b.vec() for _ in range(nv)] for _ in range(k)]
        else:
            b = lz_block(r, h)
            while True:
                i = b.u32()
                if i == 0xFFFFFFFF:
                    break
                nv, k = b.u32(), b.u32()
                morphs[str(i)] = [[b.vec() for _ in range(nv)] for _ in range(k)]
        m["morphs"] = morphs
    if h["AddedSecondMeshes"]:
        second = {}
        while True:
            i = r.i32()
            if i == -1:
                break
            b = lz_block(r, h)
            nv, nf, tex2 = b.u32(), b.u32(), b.u8()
            verts = [b.vec() + b.map() for _ in range(nv)]
            faces = []
            for _ in range(nf):
                f = b.un("3I") + [sext16(b.u32())]
                if tex2:
                    f.append(sext16(b.u32()))
                faces.append(f + [b.u8()])
            second[str(i)] = {"nv": nv, "nf": nf, "hasTexture2": tex2, "vertices": verts, "faces": faces}
        m["second"] = second
    if h["SkinningMode"]:
        skin = {}
        def weights(b):
            nv = b.u32()
            return [[b.un("4I"), b.un("4f")] for _ in range(nv)]
        if h["WorldObjectsMode"] > 2:
            while True:
                i = r.i32()
                if i == -1:
                    break
                skin[str(i)] = weights(lz_block(r, h))
        else:
            b = lz_block(r, h)
            while True:
                i = b.u32()
                if i == 0xFFFFFFFF:
                    break
                skin[str(i)] = weights(b)
        m["skinning"] = skin
    return m


# --------------------------------------------------------------- pictures

def picture(b, name, out, ext):
    if out:
        with open(os.path.join(out, name + ext), "wb") as f:
            f.write(b)
    return summary(b)


def read_textures(r, h, out):
    tex = []
    while True:
        slot = r.i32()
        if slot == -1:
            return tex
        t = {"slot": slot}
        if h["RawTextures"]:
            t["animation"] = r.i32()
            t["opacity"], t["glowMode"], t["glowParam"] = r.u8(), r.u8(), r.u16()
            w, hh = r.i32(), r.i32()
            t["width"], t["height"] = w, hh
            t["rgba"] = summary(r.take(w * hh * 4))
        else:
            if h["TexturesMode"] >= 2:
                t["kind"] = r.i32()
            t["opacity"], t["glowMode"], t["glowParam"] = r.u8(), r.u8(), r.u16()
            data = len_bytes(r)
            jp2 = h["TextureCopies"] and (t.get("kind", 0) & 0x20000)
            t["format"] = "jp2" if jp2 else "png"
            t["picture"] = picture(data, "tex%d" % slot, out, ".jp2" if jp2 else ".png")
        tex.append(t)


def read_bumps(r, h, out):
    bumps = []
    while True:
        slot = r.i32()
        if slot < 0:
            return bumps
        w, hh = r.i32(), r.i32()
        b = {"slot": slot, "width": w, "height": hh}
        if h["RawTextures"]:
            b["heights"] = summary(r.take(w * hh))
            bumps.append(b)
            continue
        kind = r.i32() if h["BumpMapsMode"] >= 2 else 1
        b["kind"] = kind
        if h["CompressedObjects"] == 0:
            b["heights"] = summary(r.take(w * hh))
        elif h["TextureCopies"] or kind == 2:
            b["format"] = "jp2"
            b["picture"] = picture(len_bytes(r), "bump%d" % slot, out, ".jp2")
        elif kind == 1:
            b["heights"] = summary(packed_stream(r, w * hh, 1))
        bumps.append(b)


def read_files(r, h):
    files = []
    while True:
        mark = r.i32()
        if mark == -1:
            return files
        if mark != 666:
            raise Damaged("embedded file mark %d" % mark)
        if h["EmbeddedFilesMode"] == 2:
            rec = Reader(len_bytes(r), "file record")
        else:
            rec = lz_block(r, h)
        name = rec.string()
        size = rec.u32()
        data = rec.take(size)
        if not rec.done():
            raise Damaged("embedded file record has bytes left")
        files.append({"name": name, "content": summary(data)})


def read_trailer_with(r, world):
    t = {}
    if r.i32() != 1992 or r.i32() != 448:
        raise Damaged("trailer without its colour block")
    t["colours"] = [r.u32() for _ in range(448)]
    if r.i32() != 1997:
        raise Damaged("trailer without its point-cloud block")
    t["pointCloudSize"] = r.i32()
    clouds = {}
    while True:
        i = r.i32()
        if i == -1:
            break
        if i < 0 or i >= len(world):
            raise Damaged("point cloud of object %d, which the file does not hold" % i)
        clouds[str(i)] = [r.un("7f") for _ in range(world[i]["nv"])]
    t["pointClouds"] = clouds
    return t


# ------------------------------------------------------------------- body

def dump(data, out=None):
    LAYOUT.clear()
    r = Reader(data)
    h = read_header(r)
    d = {"header": h}
    if h["HasDescription"]:
        d["description"] = text(r.take(4096))
    if h["HasThumbnail"]:
        d["thumbnail"] = picture(len_bytes(r), "thumb", out, ".png")
    if h["ScriptsLevel"]:
        d["scripts"] = read_scripts(r, h["ScriptsLevel"])
    if h["DynamicFlagsLevel"]:
        flags = r.take(8192)
        d["dynamic"] = {str(i): v for i, v in enumerate(flags) if v}
    if h["LinksLevel"]:
        d["links"] = read_links(r)
    if h["AnimationLevel"]:
        d["animation"] = read_animation(r, h)
    if h["SettingsLevel"]:
        d["settings"] = read_settings(r, h["SettingsLevel"])
    if h["ColoursLevel"]:
        d["colours"] = read_colours(r, h["ColoursLevel"])
    if h["VegetationMode"]:
        b = lz_block(r, h)
        d["vegetation"] = {"count": b.u32()}
    plain = h["PackMode"] == 0 and h["CompressedObjects"] == 0
    if h["PrecalcMode"]:
        d["precalc"] = read_objects_section(r, h, h["WorldObjectsMode"],
                                            (lambda: precalc_plain(r)) if plain else None, "precalc")
    if h["LightmapsMode"]:
        d["lightmaps"] = read_lightmaps(r, h)
    d["world"] = []
    if h["WorldObjectsMode"]:
        d["world"] = read_objects_section(r, h, h["WorldObjectsMode"],
                                          (lambda: world_plain(r)) if plain else None, "world")
    if h["AddedObjectsMode"]:
        d["added"] = read_objects_section(r, h, h["AddedObjectsMode"],
                                          (lambda: added_plain(r, h)) if plain else None, "added")
    d["misc"] = read_misc(r, h)
    if h["TexturesMode"]:
        d["textures"] = read_textures(r, h, out)
    if h["BumpMapsMode"]:
        d["bumps"] = read_bumps(r, h, out)
    if h["EmbeddedFilesMode"]:
        d["files"] = read_files(r, h)
    d["trailer"] = read_trailer_with(r, d["world"])
    if not r.done():
        raise Damaged("%d bytes after the trailer" % (len(data) - r.pos))
    d["size"] = len(data)
    return d


def flat_text(v):
    return v.replace("\\", "\\\\").replace("\n", "\\n")


def flatten(value, key, lines):
    """key=value lines: lists of numbers joined by spaces, the rest by path;
    texts with backslash and newline escaped."""
    if isinstance(value, dict):
        for k, v in value.items():
            flatten(v, key + "." + k if key else k, lines)
    elif isinstance(value, list) and not value:
        lines.append("%s=" % key)
        lines.append("%s.count=0" % key)
    elif isinstance(value, list) and all(isinstance(v, (int, float)) for v in value):
        lines.append("%s=%s" % (key, " ".join(repr(v) for v in value)))
    elif isinstance(value, list):
        lines.append("%s.count=%d" % (key, len(value)))
        for i, v in enumerate(value):
            flatten(v, "%s.%d" % (key, i), lines)
    elif isinstance(value, str):
        lines.append("%s=%s" % (key, flat_text(value)))
    else:
        lines.append("%s=%r" % (key, value))


def flat_lines(d):
    lines = []
    flatten(d, "", lines)
    return "\n".join(lines) + "\n"


def main(argv):
    args = argv[1:]
    out = None
    if "--extract" in args:
        i = args.index("--extract")
        out = args[i + 1]
        del args[i:i + 2]
        os.makedirs(out, exist_ok=True)
    flat = "--flat" in args
    layout = "--layout" in args
    to_files = "--to-files" in args
    paths = [a for a in args if not a.startswith("--")]
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        try:
            d = dump(data, out)
            if layout:
                text_out = json.dumps(LAYOUT) + "\n"
            else:
                text_out = flat_lines(d) if flat or to_files else json.dumps(d) + "\n"
        except Damaged as e:
            status = 1
            print("damaged package %s: %s" % (path, e), file=sys.stderr)
            text_out = "error=%s\n" % flat_text(str(e))
        if to_files:
            with open(path + ".flat", "w") as f:
                f.write(text_out)
        elif not text_out.startswith("error="):
            sys.stdout.write(text_out)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
