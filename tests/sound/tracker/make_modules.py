#!/usr/bin/env python3
"""Writes the tracker test modules into a folder, byte by byte from the
formats' layouts (struct), with small synthetic samples:

  effects.mod   4-channel "M.K." module: arpeggio, portamentos, tone
                portamento, vibrato, tremolo, volume slides, set volume,
                sample offset, fine slides, note cut and delay, pattern
                delay, speed and tempo, break and jump
  effects.s3m   4-channel S3M: the same effects by letter (A B C D E F G H J
                K L O S T V), instruments at 8,363 Hz and 16,726 Hz, pans
  effects.xm    4-channel XM: instruments with maps, volume and panning
                envelopes, fadeout, volume column, ping-pong loop, the same
                effects and global volume
  demo.mod      the demo's 4-channel song (a few bars of a bass and a lead)

  make_modules.py OUT_DIR [NAME ...]
"""
import math
import os
import struct
import sys


def wave(kind, n, amp=100):
    out = []
    for i in range(n):
        t = i / n
        if kind == "sine":
            v = math.sin(2 * math.pi * t)
        elif kind == "square":
            v = 1.0 if t < 0.5 else -1.0
        elif kind == "saw":
            v = 2 * t - 1
        else:  # a decaying two-partial tone, no loop
            v = math.exp(-3 * t) * (math.sin(2 * math.pi * 40 * t) + 0.4 * math.sin(2 * math.pi * 97 * t)) / 1.4
        out.append(max(-127, min(127, int(round(v * amp)))))
    return out


# ---- MOD ----

MOD_PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
               428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
               214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
NOTE = {n: i for i, n in enumerate(["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"])}


def mod_period(name):
    """'C-2' etc.: the ProTracker octaves 1 to 3."""
    return MOD_PERIODS[(int(name[2]) - 1) * 12 + NOTE[name[:2]]]


def mod_cell(note=None, sample=0, effect=0, param=0):
    period = mod_period(note) if note else 0
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 15) << 4) | effect, param])


def mod_module(name, samples, patterns, orders, channels=4):
    """samples: (name, data, volume, loop_start, loop_len) in bytes;
    patterns: list of {(row, channel): cell bytes}."""
    out = bytearray(name.encode()[:20].ljust(20, b"\0"))
    for i in range(31):
        if i < len(samples):
            sname, data, vol, ls, ll = samples[i]
            out += sname.encode()[:22].ljust(22, b"\0")
            out += struct.pack(">HBBHH", len(data) // 2, 0, vol, ls // 2, max(ll // 2, 1))
        else:
            out += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([len(orders), 127]) + bytes(orders).ljust(128, b"\0")
    out += b"M.K."
    for p in patterns:
        for row in range(64):
            for ch in range(channels):
                out += p.get((row, ch), b"\0\0\0\0")
    for s in samples:
        out += bytes(b & 0xFF for b in s[1])
    return bytes(out)


def effects_mod():
    sine = wave("sine", 64)
    square = wave("square", 32, 80)
    saw = wave("saw", 128, 90)
    pluck = wave("pluck", 4000)
    samples = [("sine", sine * 4, 64, 0, 256), ("square", square * 4, 48, 0, 128),
               ("saw", saw, 56, 0, 128), ("pluck", pluck, 64, 0, 0)]
    C = mod_cell
    p0 = {(0, 0): C("C-2", 1, 0xF, 0x06), (0, 1): C("E-2", 2), (0, 2): C("G-2", 3), (0, 3): C("C-1", 4),
          (4, 0): C(None, 0, 0x0, 0x47), (8, 0): C("C-2", 1),
          (8, 1): C("A-2", 2, 0x1, 0x02), (16, 1): C(None, 0, 0x2, 0x03),
          (16, 2): C("C-3", 3, 0x3, 0x08), (24, 2): C("C-2", 0, 0x3, 0x00),
          (24, 0): C("D-2", 1, 0x4, 0x46), (28, 0): C(None, 0, 0x4, 0x00),
          (32, 3): C("G-1", 4, 0x9, 0x04), (36, 3): C(None, 4, 0x9, 0x08),
          (40, 0): C("C-2", 1, 0xA, 0x02), (44, 0): C(None, 0, 0xA, 0x10),
          (48, 1): C("F-2", 2, 0xC, 0x20), (52, 1): C(None, 0, 0xC, 0x40),
          (56, 0): C(None, 0, 0xF, 0x7D), (60, 2): C("E-2", 3, 0x0, 0x37)}
    p1 = {(0, 0): C("C-2", 1, 0x7, 0x48), (0, 1): C("C-1", 4, 0xE, 0xC3), (0, 2): C("G-2", 3, 0xE, 0xD2),
          (0, 3): C("E-2", 2), (4, 0): C(None, 0, 0x7, 0x00), (8, 0): C(None, 0, 0xE, 0xB4),
          (9, 0): C(None, 0, 0xE, 0xA2), (12, 3): C(None, 0, 0xE, 0x12), (13, 3): C(None, 0, 0xE, 0x22),
          (16, 0): C("A-2", 1, 0xE, 0xE2), (20, 1): C("D-2", 2, 0x5, 0x03), (21, 1): C("A-2", 0, 0x5, 0x20),
          (24, 2): C("C-2", 3, 0x4, 0x34), (26, 2): C(None, 0, 0x6, 0x02),
          (32, 0): C("C-3", 1, 0xF, 0x04), (40, 0): C("C-2", 1, 0xF, 0x06),
          (44, 3): C("G-1", 4), (48, 1): C("F-2", 2), (52, 2): C("D-3", 3, 0x1, 0x04),
          (60, 0): C(None, 0, 0xD, 0x10)}
    p2 = {(0, 0): C("E-2", 1), (0, 1): C("G-2", 2), (0, 2): C("B-2", 3), (0, 3): C("E-1", 4),
          (8, 0): C("F-2", 1, 0xC, 0x30), (16, 2): C("A-2", 3, 0xA, 0x01),
          (24, 1): C("C-3", 2, 0x2, 0x01), (31, 3): C(None, 0, 0xB, 0x03)}
    p3 = {(0, 0): C("G-2", 1), (0, 3): C("G-1", 4), (16, 1): C("D-3", 2), (32, 2): C("B-2", 3),
          (48, 0): C("C-2", 1)}
    return mod_module("effects", samples, [p0, p1, p2, p3], [0, 1, 2, 1, 3])


def demo_mod():
    sine = wave("sine", 64)
    saw = wave("saw", 64, 70)
    pluck = wave("pluck", 3000)
    samples = [("bass", saw * 4, 48, 0, 256), ("lead", sine * 4, 40, 0, 256), ("drum", pluck, 64, 0, 0)]
    C = mod_cell
    bass = ["C-1", "C-1", "G-1", "A#1"]
    lead = ["E-2", "G-2", "C-3", "G-2", "A-2", "F-2", "D-2", "G-2"]
    pats = []
    for k in range(2):
        p = {}
        for r in range(0, 64, 8):
            p[(r, 0)] = C(bass[(r // 16) % 4], 1)
            p[(r, 2)] = C("C-1", 3)
        for r in range(0, 64, 8):
            p[(r + 4, 1)] = C(lead[(r // 8 + 4 * k) % 8], 2, 0x4 if r % 16 else 0, 0x34 if r % 16 else 0)
        p[(0, 3)] = C(None, 0, 0xF, 0x05)
        pats.append(p)
    return mod_module("demo", samples, pats, [0, 1, 0, 1])


# ---- S3M ----

def s3m_note(name):
    """'C-4' etc.: octave and semitone."""
    return (int(name[2]) << 4) | NOTE[name[:2]]


def s3m_pattern(cells):
    """cells: {(row, channel): (note or None, instrument, volume or None, letter or None, param)}."""
    body = bytearray()
    for row in range(64):
        for (r, ch), (note, ins, vol, letter, param) in sorted(cells.items()):
            if r != row:
                continue
            e = ch
            part = bytearray()
            if note is not None or ins:
                e |= 32
                part += bytes([s3m_note(note) if isinstance(note, str) else (255 if note is None else note), ins])
            if vol is not None:
                e |= 64
                part += bytes([vol])
            if letter:
                e |= 128
                part += bytes([ord(letter) - 64, param])
            body += bytes([e]) + part
        body += b"\0"
    return struct.pack("<H", len(body) + 2) + bytes(body)


def s3m_module(name, instruments, patterns, orders, pans, speed=6, tempo=125, global_volume=64):
    """instruments: (name, unsigned 8-bit data, volume, loop (start, end) or None, c2spd)."""
    ni, npat, no = len(instruments), len(patterns), len(orders)
    head = bytearray(name.encode()[:28].ljust(28, b"\0"))
    head += bytes([0x1A, 16, 0, 0])
    head += struct.pack("<HHHHHH", no, ni, npat, 0, 0x1320, 2) + b"SCRM"
    head += bytes([global_volume, speed, tempo, 0xB0, 0, 0]) + b"\0" * 10
    head += bytes(pans).ljust(32, b"\xff")
    head += bytes(orders)
    pointer_at = len(head)
    head += b"\0" * (2 * ni + 2 * npat)
    blob = bytearray(head)

    def align():
        while len(blob) % 16:
            blob.append(0)
        return len(blob) // 16

    ins_ptrs, data_fix = [], []
    for (iname, data, vol, loop, c2spd) in instruments:
        p = align()
        ins_ptrs.append(p)
        h = bytearray(b"\x01" + b"sample.raw".ljust(12, b"\0"))
        h += b"\0\0\0"  # data parapointer, set below
        ls, le = loop if loop else (0, 0)
        h += struct.pack("<III", len(data), ls, le)
        h += bytes([vol, 0, 0, 1 if loop else 0])
        h += struct.pack("<I", c2spd) + b"\0" * 12
        h += iname.encode()[:28].ljust(28, b"\0") + b"SCRS"
        data_fix.append(len(blob) + 13)
        blob += h
    pat_ptrs = []
    for pat in patterns:
        p = align()
        pat_ptrs.append(p)
        blob += s3m_pattern(pat)
    for k, (_, data, _, _, _) in enumerate(instruments):
        p = align()
        blob[data_fix[k]] = p >> 16
        blob[data_fix[k] + 1:data_fix[k] + 3] = struct.pack("<H", p & 0xFFFF)
        blob += bytes(data)
    for k, p in enumerate(ins_ptrs + pat_ptrs):
        blob[pointer_at + 2 * k:pointer_at + 2 * k + 2] = struct.pack("<H", p)
    return bytes(blob)


def unsigned(data):
    return [(b + 128) & 0xFF for b in data]


def effects_s3m():
    sine = unsigned(wave("sine", 64) * 4)
    square = unsigned(wave("square", 32, 80) * 8)
    pluck = unsigned(wave("pluck", 4000))
    ins = [("sine", sine, 64, (0, 256), 8363), ("square", square, 48, (0, 256), 16726),
           ("pluck", pluck, 60, None, 8363)]
    p0 = {(0, 0): ("C-4", 1, None, "A", 6), (0, 1): ("E-4", 2, None, None, 0), (0, 2): ("G-3", 3, None, None, 0),
          (0, 3): ("C-5", 1, 32, None, 0), (4, 0): (None, 0, None, "J", 0x47), (8, 0): ("C-4", 1, None, None, 0),
          (8, 1): ("A-4", 2, None, "F", 0x04), (12, 1): (None, 0, None, "E", 0x06),
          (16, 2): ("C-4", 3, None, "G", 0x10), (20, 2): ("G-4", 0, None, "G", 0),
          (24, 0): ("D-4", 1, None, "H", 0x46), (28, 0): (None, 0, None, "K", 0x02),
          (32, 3): ("G-4", 1, None, "D", 0x04), (36, 3): (None, 0, None, "D", 0xF2),
          (40, 0): ("C-4", 1, None, "D", 0x20), (44, 0): (None, 0, None, "D", 0x2F),
          (48, 1): (None, 0, None, "F", 0xF2), (49, 1): (None, 0, None, "F", 0xE4),
          (52, 2): ("E-4", 3, None, "O", 0x04), (56, 0): (None, 0, None, "T", 0x8C),
          (60, 3): ("C-4", 1, None, "L", 0x03)}
    p1 = {(0, 0): ("C-4", 1, None, "V", 0x20), (0, 1): ("G-4", 2, None, "S", 0xC3),
          (0, 2): ("E-4", 3, None, "S", 0xD2), (0, 3): ("C-3", 1, None, "S", 0x8F),
          (8, 0): (None, 0, None, "V", 0x40), (16, 0): ("A-4", 1, None, None, 0), (24, 1): ("D-4", 2, None, "S", 0xE2),
          (32, 2): ("C-4", 3, 40, None, 0), (40, 3): (254, 0, None, None, 0),
          (48, 0): ("C-5", 1, None, "A", 3), (56, 0): ("C-4", 1, None, "A", 6), (60, 1): (None, 0, None, "C", 0x08)}
    p2 = {(0, 0): ("E-4", 1), (0, 1): ("G-4", 2), (0, 2): ("B-4", 3), (0, 3): ("E-3", 1),
          (32, 1): ("C-5", 2, None, "E", 0x01), (47, 3): (None, 0, None, "B", 0x03)}
    p2 = {k: (v + (None, None, 0))[:5] if len(v) == 2 else v for k, v in p2.items()}
    p3 = {(0, 0): ("G-4", 1, None, None, 0), (16, 1): ("D-5", 2, None, None, 0),
          (32, 2): ("B-4", 3, None, None, 0)}
    pans = [3, 11, 7, 12]  # L4, R4, L8, R5
    return s3m_module("effects", ins, [p0, p1, p2, p3], [0, 1, 2, 254, 1, 3, 255], pans)


# ---- XM ----

def xm_note(name):
    return (int(name[2])) * 12 + NOTE[name[:2]] + 1


def xm_pattern(cells, rows, channels):
    body = bytearray()
    for row in range(rows):
        for ch in range(channels):
            c = cells.get((row, ch))
            if c is None:
                body += b"\x80"
                continue
            note, ins, vol, eff, par = c
            nb = 97 if note == "off" else (xm_note(note) if note else 0)
            mask = 0x80 | (1 if nb else 0) | (2 if ins else 0) | (4 if vol else 0) | (8 if eff else 0) | (16 if par else 0)
            body += bytes([mask]) + bytes(x for x, m in ((nb, 1), (ins, 2), (vol, 4), (eff, 8), (par, 16)) if mask & m)
    return struct.pack("<IBHH", 9, 0, rows, len(body)) + bytes(body)


def xm_deltas8(data):
    out, prev = bytearray(), 0
    for b in data:
        out.append((b - prev) & 0xFF)
        prev = b
    return bytes(out)


def xm_deltas16(data):
    out, prev = bytearray(), 0
    for b in data:
        out += struct.pack("<H", (b - prev) & 0xFFFF)
        prev = b
    return bytes(out)


def xm_instrument(name, samples, vol_env=None, pan_env=None, fadeout=0, sample_map=None):
    """samples: (name, signed data, volume, finetune, loop type, loop (start, len) samples, pan, relative,
    16 bit); envelopes: (points [(x, y)], sustain, loop start, loop end, type)."""
    if not samples:
        return struct.pack("<I", 29) + name.encode()[:22].ljust(22, b"\0") + b"\0" + struct.pack("<H", 0)
    h = bytearray(name.encode()[:22].ljust(22, b"\0")) + b"\0" + struct.pack("<HI", len(samples), 40)
    h += bytes(sample_map or [0] * 96)
    for env in (vol_env, pan_env):
        pts = env[0] if env else []
        h += b"".join(struct.pack("<HH", x, y) for x, y in pts).ljust(48, b"\0")
    for env in (vol_env, pan_env):
        h += bytes([len(env[0]) if env else 0])
    for env in (vol_env, pan_env):
        h += bytes(env[1:4]) if env else b"\0\0\0"
    h += bytes([vol_env[4] if vol_env else 0, pan_env[4] if pan_env else 0, 0, 0, 0, 0])
    h += struct.pack("<H", fadeout) + b"\0" * 22
    head = struct.pack("<I", 4 + len(h)) + bytes(h)
    sh, sd = bytearray(), bytearray()
    for (sname, data, vol, fine, ltype, loop, pan, rel, wide) in samples:
        w = 2 if wide else 1
        ls, ll = loop
        sh += struct.pack("<IIIBbBBbB", len(data) * w, ls * w, ll * w, vol, fine, ltype | (16 if wide else 0), pan,
                          rel, 0) + sname.encode()[:22].ljust(22, b"\0")
        sd += xm_deltas16(data) if wide else xm_deltas8(data)
    return head + bytes(sh) + bytes(sd)


def xm_module(name, patterns, instruments, orders, channels, speed=6, tempo=125):
    out = bytearray(b"Extended Module: " + name.encode()[:20].ljust(20, b"\0") + b"\x1a")
    out += b"python-writer".ljust(20, b"\0") + struct.pack("<H", 0x104)
    out += struct.pack("<IHHHHHHHH", 276, len(orders), 0, channels, len(patterns), len(instruments), 0, speed, tempo)
    out += bytes(orders).ljust(256, b"\0")
    for rows, cells in patterns:
        out += xm_pattern(cells, rows, channels)
    for ins in instruments:
        out += ins
    return bytes(out)


def effects_xm():
    sine = wave("sine", 64) * 4
    square = wave("square", 32, 80) * 8
    pluck = wave("pluck", 4000)
    wide = [v * 200 for v in wave("saw", 128, 120)]
    i1 = xm_instrument("sine", [("sine", sine, 64, 0, 1, (0, 256), 128, 0, False)],
                       vol_env=([(0, 0), (4, 64), (20, 40), (60, 0)], 2, 0, 0, 1 | 2), fadeout=0,
                       sample_map=[0] * 96)
    i2 = xm_instrument("two", [("square", square, 48, 0, 2, (16, 200), 64, 0, False),
                               ("saw16", wide, 56, -16, 1, (0, 128), 200, 12, True)],
                       pan_env=([(0, 0), (16, 64), (32, 32)], 1, 0, 2, 1 | 4),
                       sample_map=[0] * 48 + [1] * 48)
    i3 = xm_instrument("pluck", [("pluck", pluck, 60, 20, 0, (0, 0), 128, 0, False)],
                       vol_env=([(0, 64), (10, 48), (30, 48), (60, 16), (90, 0)], 0, 1, 2, 1 | 4))
    i4 = xm_instrument("empty", [])
    p0 = {(0, 0): ("C-4", 1, 0, 0xF, 0x06), (0, 1): ("E-4", 2, 0, 0, 0), (0, 2): ("G-3", 3, 0, 0, 0),
          (0, 3): ("C-5", 2, 0x30, 0, 0), (4, 0): (None, 0, 0, 0x0, 0x47), (8, 1): ("A-4", 2, 0, 0x1, 0x02),
          (12, 1): (None, 0, 0, 0x2, 0x03), (16, 2): ("C-4", 3, 0, 0x3, 0x08), (20, 2): ("G-4", 0, 0, 0x3, 0),
          (24, 0): ("D-4", 1, 0, 0x4, 0x46), (28, 0): (None, 0, 0, 0x6, 0x02), (30, 0): ("off", 0, 0, 0, 0),
          (32, 3): ("G-4", 3, 0, 0x9, 0x04), (36, 3): (None, 0, 0, 0xA, 0x20), (40, 0): ("C-4", 1, 0, 0xC, 0x20),
          (44, 1): ("C-5", 2, 0, 0x7, 0x48), (48, 0): (None, 0, 0, 0x10, 0x20), (56, 0): (None, 0, 0, 0xF, 0x8C),
          (60, 2): ("E-4", 3, 0x40, 0xE, 0xA4)}
    p1 = {(0, 0): ("C-4", 1, 0, 0x10, 0x40), (0, 1): ("G-4", 2, 0, 0xE, 0xC3), (0, 2): ("E-4", 3, 0, 0xE, 0xD2),
          (0, 3): ("C-3", 2, 0, 0, 0), (8, 0): (None, 0, 0, 0x11, 0x02), (16, 0): ("A-4", 1, 0, 0x10, 0x40),
          (16, 3): ("A-3", 4, 0, 0, 0), (24, 1): ("D-4", 2, 0, 0xE, 0xE2), (32, 2): ("C-4", 3, 0x28, 0, 0),
          (40, 3): ("E-4", 2, 0, 0x5, 0x02), (48, 0): ("C-5", 1, 0, 0xF, 3), (52, 0): ("C-4", 1, 0, 0xF, 6),
          (28, 1): (None, 0, 0, 0xD, 0x04)}
    p2 = {(0, 0): ("E-4", 1, 0, 0, 0), (0, 1): ("G-4", 2, 0, 0, 0), (0, 2): ("B-4", 3, 0, 0, 0),
          (16, 3): ("E-3", 2, 0, 0, 0), (31, 3): (None, 0, 0, 0xB, 0x03)}
    p3 = {(0, 0): ("G-4", 1, 0, 0, 0), (8, 1): ("D-5", 2, 0, 0, 0), (24, 2): ("B-4", 3, 0, 0, 0)}
    return xm_module("effects", [(64, p0), (32, p1), (48, p2), (40, p3)], [i1, i2, i3, i4], [0, 1, 2, 1, 3], 4)


def bench32_xm():
    """32 channels, a note on every channel every 4 rows at spread pitches,
    looping samples with some vibrato and slides: the benchmark's song."""
    sine = wave("sine", 64) * 4
    saw = [v * 180 for v in wave("saw", 128, 120)]
    i1 = xm_instrument("sine", [("sine", sine, 48, 0, 1, (0, 256), 128, 0, False)])
    i2 = xm_instrument("saw16", [("saw16", saw, 40, 0, 2, (0, 128), 100, 0, True)])
    names = ["C-", "D-", "E-", "F-", "G-", "A-", "B-"]
    pats = []
    for k in range(4):
        cells = {}
        for ch in range(32):
            for r in range(ch % 4, 64, 4):
                note = names[(ch + r + k) % 7] + str(3 + (ch + k) % 3)
                eff, par = [(0, 0), (4, 0x34), (0xA, 0x01), (0, 0x37)][(r // 4 + ch) % 4]
                cells[(r, ch)] = (note, 1 + ch % 2, 0x30, eff, par)
        pats.append((64, cells))
    return xm_module("bench32", pats, [i1, i2], [0, 1, 2, 3] * 8, 32)


MODULES = {"bench32.xm": bench32_xm, "effects.mod": effects_mod, "effects.s3m": effects_s3m, "effects.xm": effects_xm, "demo.mod": demo_mod}

if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in sys.argv[2:] or MODULES:
        with open(os.path.join(out, name), "wb") as f:
            f.write(MODULES[name]())
