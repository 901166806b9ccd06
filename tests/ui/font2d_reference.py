#!/usr/bin/python3
"""Reference glyph strips made with FreeType's Python binding and numpy.

    font2d_reference.py FONT OUT CODE=VALUE ... [text=HEX]

Renders the generator text (0x21..0xFF, each followed by two blanks), or the
bytes given in hexadecimal, the way
the engine's atlas generator does, from the same parameter codes, and writes
"W H\n" and the RGBA bytes of the strip to OUT.
"""
import sys

import freetype
import numpy as np


def mulfix(a, b):
    sign = -1 if (a < 0) != (b < 0) else 1
    return sign * ((abs(a) * abs(b) + 0x8000) >> 16)


def tdiv(a, b):
    """Integer division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def floor64(v):
    return v // 64


def ceil64(v):
    return -((-v) // 64)


def unpack(v):
    return [v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF]


class Params:
    def __init__(self, pairs):
        self.body_top = self.body_bottom = [0, 0, 0]
        self.ring_top = self.ring_bottom = [0, 0, 0]
        self.shadow = None
        self.size = 0
        self.passes = 1
        self.shadow_alpha = 128
        self.bold = 0
        for code, value in pairs:
            if code == 1:
                self.body_top = self.body_bottom = unpack(value)
            elif code == 2:
                self.size = value
            elif code == 3:
                self.body_top = unpack(value)
            elif code == 4:
                self.body_bottom = unpack(value)
            elif code == 5:
                self.passes = value
            elif code == 6:
                self.shadow = (value & 0xFFFF, value >> 16)
            elif code == 8:
                self.ring_top = self.ring_bottom = unpack(value)
            elif code == 9:
                self.ring_top = unpack(value)
            elif code == 10:
                self.ring_bottom = unpack(value)
            elif code == 11:
                self.bold = value
            elif code == 13:
                self.shadow_alpha = value


def smear(a, times):
    """Each value adds its left neighbour's (the old one), saturating."""
    a = a.astype(np.int32)
    for _ in range(min(times, a.shape[-1])):
        b = a.copy()
        b[..., 1:] = np.minimum(255, a[..., 1:] + a[..., :-1])
        a = b
    return a.astype(np.uint8)


def coverage(face, p, text, ascender, bold_advance):
    def step(m, c):
        extra = 128 * ceil64(m.width) + 128 if m.width != 0 else 384
        s = (m.horiAdvance + extra) // 3
        if p.bold:
            s += bold_advance
        if c == 0x20:
            s += 640
        return s + 320

    pen, left, right, bottom = 1280, 2024, -2024, 2024
    for c in text:
        face.load_glyph(face.get_char_index(c), 0)
        m = face.glyph.metrics
        gl = floor64(m.horiBearingX) + pen // 64
        left = min(left, gl)
        right = max(right, gl + ceil64(m.width))
        bottom = min(bottom, floor64(m.horiBearingY) - ceil64(m.height))
        pen += step(m, c)
    w = max(pen // 64, right) - left + 2
    h = ascender - bottom + 1
    if p.shadow:
        w += p.shadow[0]
        h += p.shadow[1]
    w += w & 1
    h += h & 1
    img = np.zeros((h, w), np.uint8)
    cells = []
    pen = 1280 - 64 * left
    for c in text:
        face.load_glyph(face.get_char_index(c), 0)
        slot = face.glyph
        m = slot.metrics
        s = step(m, c)
        by = m.horiBearingY
        slot.render(freetype.FT_RENDER_MODE_NORMAL)
        bm = slot.bitmap
        rows, cols, pitch = bm.rows, bm.width, bm.pitch
        col = pen // 64 + slot.bitmap_left + 1
        row = ascender - floor64(by)
        if rows and cols:
            g = np.array(bm.buffer, np.uint8).reshape(rows, pitch)[:, :cols]
            y0, y1 = max(row, 0), min(row + rows, h)
            x0, x1 = max(col, 0), min(col + cols, w)
            if y0 < y1 and x0 < x1:
                part = g[y0 - row : y1 - row, x0 - col : x1 - col]
                dst = img[y0:y1, x0:x1]
                dst[part > 0] = part[part > 0]
        if c != 0x20:
            cells.append((col, col + cols))
        pen += s
    if p.bold and bold_advance >= 64 and w >= 2:
        img = smear(img, bold_advance // 64)
    return img, cells


def outline(mask):
    h, w = mask.shape
    out = np.zeros_like(mask)
    if h < 3 or w < 3:
        return out
    inner = mask[1:-1, 1:-1]
    near = (mask[1:-1, :-2] > 0) | (mask[1:-1, 2:] > 0) | (mask[:-2, 1:-1] > 0) | (mask[2:, 1:-1] > 0)
    out[1:-1, 1:-1] = np.where(inner == 255, 255, np.where(near, 128, 0))
    return out


def strip(path, pairs, text=None):
    p = Params(pairs)
    face = freetype.Face(path)
    face.set_char_size(p.size * 128, 0, 0, 0)
    y_scale = face.size.y_scale
    ascender = (mulfix(face.bbox.yMax, y_scale) + 63) >> 6
    bold_advance = int(face.size.y_ppem * 0.64 * p.bold)
    if text is None:
        text = []
        for c in range(0x21, 0x100):
            text += [c, 0x20, 0x20]
    cov, cells = coverage(face, p, text, ascender, bold_advance)
    h, w = cov.shape
    mask = np.where(cov > 120, 255, 0).astype(np.uint8)
    for _ in range(p.passes):
        mask = outline(mask)
    work = np.zeros((h, w, 4), np.int32)
    if p.shadow:
        sx, sy = p.shadow
        hit = np.zeros((h, w), bool)
        hit[sy:, sx:] = mask[: h - sy, : w - sx] > 0
        work[hit] = [0, 0, 0, p.shadow_alpha]
    for y in range(h):
        body = [p.body_top[k] + tdiv((p.body_bottom[k] - p.body_top[k]) * y, h) for k in range(3)]
        ring = [p.ring_top[k] + tdiv((p.ring_bottom[k] - p.ring_top[k]) * y, h) for k in range(3)]
        row = work[y]
        row[mask[y] == 255] = body + [255]
        row[mask[y] == 128] = ring + [255]
    sh, sw = h // 2, w // 2
    s = (work[0:2 * sh:2, 0:2 * sw:2] + work[0:2 * sh:2, 1:2 * sw:2] + work[1:2 * sh:2, 0:2 * sw:2] +
         work[1:2 * sh:2, 1:2 * sw:2]) // 4
    s = s.astype(np.uint8)
    # One run per character: bridge gaps inside a cell, mark an empty cell.
    inked = s[:, :, 3].any(axis=0)
    for i, (start, end) in enumerate(cells):
        lo = 0 if i == 0 else (cells[i - 1][1] + start) // 4
        hi = sw if i + 1 == len(cells) else min(sw, (end + cells[i + 1][0]) // 4)
        xs = [x for x in range(max(lo, 0), hi) if inked[x]]
        if not xs:
            x = min(max(start // 2, max(lo, 0)), max(hi - 1, 0))
            if x < sw and s[0, x, 3] == 0:
                s[0, x, 3] = 1
            continue
        for x in range(xs[0] + 1, xs[-1]):
            if not inked[x] and s[0, x, 3] == 0:
                s[0, x, 3] = 1
    return s


def main():
    path, out = sys.argv[1], sys.argv[2]
    # text=HEX: the bytes of another text than the generator's.
    text = [bytes.fromhex(a[5:]) for a in sys.argv[3:] if a.startswith("text=")]
    pairs = [tuple(int(v, 0) for v in a.split("=")) for a in sys.argv[3:] if not a.startswith("text=")]
    s = strip(path, pairs, list(text[0]) if text else None)
    with open(out, "wb") as f:
        f.write(b"%d %d\n" % (s.shape[1], s.shape[0]))
        f.write(s.tobytes())


if __name__ == "__main__":
    main()
