#!/usr/bin/env python3
"""Expected GUI frames from the drawing rules, in numpy, compared with a
frame read back from the GPU.

  gui_reference.py DESCRIPTION FRAME.raw

DESCRIPTION lists what the test drew (a dialog and its controls, a menu
bar with its drop-down and the toolbar, a cascade of popup menus, or the
slots of the immediate interface) with the font metrics it drew them
with; FRAME.raw is the RGBA frame. Texts are drawn invisible by the test.
Every pixel outside the masked areas must match the expected colour within
2 levels, at the pixel or at one of its neighbours (edges within 1 pixel).
Prints the mismatches and exits 1 when there are any."""
import sys

import numpy as np


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.c = np.zeros((h, w, 3))
        self.mask = np.ones((h, w), bool)
        self.clip = (0, 0, w, h)

    def _span(self, x, y, w, h):
        # Pixels whose centres lie in [x, x + w) x [y, y + h), in the clip.
        cx0, cy0, cx1, cy1 = self.clip
        x0 = max(int(np.ceil(x - 0.5)), cx0)
        x1 = min(int(np.ceil(x + w - 0.5)), cx1)
        y0 = max(int(np.ceil(y - 0.5)), cy0)
        y1 = min(int(np.ceil(y + h - 0.5)), cy1)
        return x0, y0, x1, y1

    def quad(self, x, y, w, h, rgb, a=1.0, mode="alpha"):
        x0, y0, x1, y1 = self._span(x, y, w, h)
        if x1 <= x0 or y1 <= y0:
            return
        dst = self.c[y0:y1, x0:x1]
        src = np.array(rgb, float)
        if mode == "alpha":
            dst[:] = src * a + dst * (1 - a)
        elif mode == "add":
            dst[:] = np.minimum(dst + src, 1)
        else:
            dst[:] = src

    def diamond(self, cx, cy, half, rgb, a):
        r = half * np.sqrt(2)
        ys, xs = np.mgrid[0:self.h, 0:self.w]
        inside = np.abs(xs + 0.5 - cx) + np.abs(ys + 0.5 - cy) <= r
        self.c[inside] = np.array(rgb) * a + self.c[inside] * (1 - a)

    def line(self, x1, y1, x2, y2, rgb):
        if y1 == y2:
            y = int(y1)
            if 0 <= y < self.h:
                a, b = sorted((int(x1), int(x2)))
                self.c[y, max(a, 0):min(b + 1, self.w)] = rgb
        else:
            # GL puts a vertical line at a whole x in the column left of it.
            x = int(np.ceil(x1)) - 1
            if 0 <= x < self.w:
                a, b = sorted((int(y1), int(y2)))
                self.c[max(a, 0):min(b + 1, self.h), x] = rgb

    def outline(self, x, y, w, h, rgb):
        self.line(x, y, x + w, y, rgb)
        self.line(x, y + h, x + w, y + h, rgb)
        self.line(x, y, x, y + h, rgb)
        self.line(x + w, y, x + w, y + h, rgb)

    def hide(self, x0, y0, x1, y1):
        self.mask[max(int(y0), 0):max(int(y1), 0), max(int(x0), 0):max(int(x1), 0)] = False


def dialog(cv, x, y, w, h, th, controls):
    title = (1, 0.13, 0.13)
    body = (0.13, 0.13, 0.13)
    cv.quad(x, y, w, th, title, 0.65)
    cv.quad(x, y + th, w, h, body, 0.9)
    cv.outline(x, y, w, int(th + h), (0.75,) * 3)
    y0 = int(y + th)
    for c in controls:
        if c["kind"] == 3:
            static_box(cv, x + c["x"], y0 + c["y"], c)
    for c in controls:
        cx, cy = x + c["x"], y0 + c["y"]
        control(cv, cx, cy, c)


def static_box(cv, x, y, c):
    w, h, fh = c["w"], c["h"], c["fonth"]
    cv.quad(x, y, w, h, (0.3,) * 3, 0.5)
    g = (0.75,) * 3
    lw = c["labelw"]
    cv.line(x, y + h, x + w, y + h, g)
    cv.line(x, y, x, y + h, g)
    cv.line(x + w, y, x + w, y + h, g)
    cv.line(x, y, x + 24, y, g)
    cv.line(x + 40 + lw, y, x + w, y, g)
    # The label's tab with its slanted ends.
    top = y - 1 - fh / 3
    cv.hide(x + 14, top - 2, x + 50 + lw, y + 2 + int(0.8 * fh))


def control(cv, x, y, c):
    k, w, h = c["kind"], c["w"], c["h"]
    if k == 1:
        cv.quad(x, y, w, h, (0.3,) * 3, mode="add")
        cv.outline(x, y, w, h, (0.8,) * 3)
    elif k == 2:
        top = y + (h - 18) / 2
        cv.quad(x, top, 18, 18, (0, 0.5, 0), 0.5)
        cv.quad(x + 2, top + 2, 14, 14, (1, 0, 0) if c["value"] == 1 else (0, 0, 0), 0.5)
    elif k == 6:
        cv.quad(x, y, w, h, (0, 1, 0), 0.5)
        cv.outline(x, y, w, h, (0.5, 0.8, 0.5))
    elif k == 7:
        d = 0.70710677 * h
        cv.quad(x + d, y + h // 3, w - 2 * d, h // 3, (1, 0, 0), 0.5)
        steps = c["max"] - c["min"] + 1
        cx = x + w * (2 * (c["value"] - c["min"]) + 1) / (2 * steps)
        cv.diamond(cx, y + h / 2, (h // 2) / 2, (0, 1, 0), 0.5)
    elif k == 9:
        rh = c["rowh"]
        visible = int(h / rh)
        cv.quad(x, y, w, h, (0, 0, 0), 0.4)
        cv.quad(x, y, w, h, (0, 1, 1), 0.25)
        cv.quad(x + w - 16, y, 16, h, (0, 1, 1), 0.4)
        cv.outline(x, y, w, h, (1, 1, 1))
        rows = int(c["rows"])
        for r in range(min(rows, visible)):
            if r == c["selection"]:
                cv.quad(x + 1, y + r * rh, w, rh, (1, 0.1, 0), 0.35)
        n = max(1, rows - visible)
        thumb = int((h - 1) / n)
        if rows > 0:
            cv.quad(x + w - 16, y + 1, 15, thumb, (0, 0, 0), 0.6)
    elif k == 10:
        cv.quad(x, y, w, h, (0, 0, 0), 0.3)
        bar = w * c["level"] / c["range"] - 6 if c["range"] else w - 6
        cv.quad(x + 3, y + 3, bar, h - 6, (0, 1, 0), 0.5)


def menus(cv, bar_h, widths, column_w, rows, open_index, tools, width):
    # The toolbar first, as the windowing layer draws it.
    k = width // ((20 + 10) * len(tools))
    d = int(20 * k)
    y0 = bar_h
    cv.quad(0, y0, width, d + 8, (1, 1, 1))
    l = d + int(8 * k)
    X = 0
    for t in tools:
        if t["enabled"] and t["toggle"] == 1:
            cv.quad(X, y0, l, l, (0.8, 0.9, 1))
        grey = 1 if t["enabled"] else 128 / 255
        if t["toggle"] == 1:
            cv.quad(X + 5, y0 + 3, d, d, (grey,) * 3)
        else:
            cv.quad(X + 3, y0 + 3, d, d, (0.9 * grey,) * 3)
        X += k * 10 + d
    menu = (0.13, 0.13, 0.13)
    x0 = 0
    for i, w in enumerate(widths):
        cv.quad(x0, 0, w, bar_h, menu, 0.9 if i == open_index else 0.75)
        x0 += w
    cv.quad(x0, 0, width - x0, bar_h, menu, 0.75)
    top = 0.0
    y = int(bar_h)
    for _ in range(rows):
        nxt = int(top + 4 + bar_h)
        cv.quad(0, y + top, column_w, nxt - top, menu, 0.75)
        top = nxt
    cv.outline(0, y, column_w, int(top), (0.65,) * 3)


def popups(cv, fh, columns):
    # Each column: its rows of 4 + fh pixels (truncated as they add up) in
    # the menu colour, the row whose submenu is open more opaque, then the
    # outline of the column; a submenu opens at the right edge of its
    # parent, level with the row that holds it.
    menu = (0.13, 0.13, 0.13)
    x, y = columns[0]["x"], columns[0]["y"]
    for c in columns:
        top = 0.0
        tops = []
        for r in range(c["rows"]):
            nxt = int(top + 4 + fh)
            tops.append(top)
            cv.quad(x, y + top, c["w"], nxt - top, menu, 0.9 if r == c["open"] else 0.75)
            top = nxt
        cv.outline(x, y, c["w"], int(top), (0.65,) * 3)
        if c["open"] < 0:
            break
        x, y = x + c["w"], int(y + tops[c["open"]])


def interface(cv, slots):
    # The immediate interface's DRAW: opaque quads in the slot colour or
    # its inverse, in slot order.
    for s in slots:
        x, y, w, h = s["x"], s["y"], s["w"], s["h"]
        col = np.array([s["r"], s["g"], s["b"]]) / 255
        inv = 1 - col
        k = s["kind"]
        if k == 2:
            cv.quad(x, y, h, h, col)
            if s["check"]:
                cv.quad(x + 2, y + 2, h - 4, h - 4, inv)
        elif k == 3:
            cv.quad(x, y, w, h, col)
            cv.quad(x + 1 + (w - h) * 0.01 * s["slider"], y + 2, h - 4, h - 4, inv)
        elif k == 4:
            cv.quad(x, y, w, h, inv if s["state"] == 1 else col)
        elif k == 1:
            lines = set(s["lines"])
            last = max(lines) if lines else 0
            rows, first = int(s["rows"]), int(s["position"])
            if rows < last:
                cv.quad(x + w + 5, y, h, rows * h, col)
                cv.quad(x + w + 7, y + 2 + first * (rows - 1) * h / last, h - 4, h - 4, inv)
            else:
                first = 0
            for k in range(rows):
                line = first + k
                if line not in lines:
                    cv.quad(x, y + k * h, w, h, col)
                elif line not in s["editable"]:
                    cv.quad(x, y + k * h, w, h, inv if k == s["selected"] else col)


def fields(line):
    # "key value key value ...": numbers, or comma lists in brackets.
    out = {}
    for key, val in zip(line[0::2], line[1::2]):
        if val.startswith("["):
            out[key] = [int(v) for v in val.strip("[]").split(",") if v]
        else:
            out[key] = float(val)
    return out


def main():
    desc, raw = sys.argv[1], sys.argv[2]
    lines = [l.split() for l in open(desc) if l.strip()]
    w, h = int(lines[0][1]), int(lines[0][2])
    cv = Canvas(w, h)
    head = lines[1]
    if head[0] == "dialog":
        x, y, dw, dh, th = (float(v) for v in head[1:6])
        controls = []
        for l in lines[2:]:
            keys = l[0::2]
            vals = [float(v) for v in l[1::2]]
            controls.append(dict(zip(keys, vals)))
        for c in controls:
            c["kind"] = int(c["kind"])
        dialog(cv, x, y, dw, dh, th, controls)
    elif head[0] == "popups":
        columns = [fields(l[1:]) for l in lines[2:]]
        for c in columns:
            c["rows"], c["open"] = int(c["rows"]), int(c["open"])
        popups(cv, float(head[1]), columns)
    elif head[0] == "interface":
        interface(cv, [fields(l[1:]) for l in lines[2:]])
    else:
        bar_h = float(head[1])
        widths = [int(v) for v in lines[2][1:]]
        column_w, rows, open_index = int(lines[3][1]), int(lines[3][2]), int(lines[3][3])
        tools = [dict(enabled=int(l[1]), toggle=int(l[2])) for l in lines[4:]]
        menus(cv, bar_h, widths, column_w, rows, open_index, tools, w)
    frame = np.fromfile(raw, np.uint8).reshape(h, w, 4)[:, :, :3].astype(int)
    want = np.round(cv.c * 255).astype(int)
    ok = np.zeros((h, w), bool)
    pad = np.pad(want, ((1, 1), (1, 1), (0, 0)), mode="edge")
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            near = pad[dy:dy + h, dx:dx + w]
            ok |= np.all(np.abs(frame - near) <= 2, axis=2)
    bad = np.argwhere(~ok & cv.mask)
    for yy, xx in bad[:20]:
        print(f"({xx},{yy}) frame {frame[yy, xx].tolist()} want {want[yy, xx].tolist()}")
    print(f"{len(bad)} of {int(cv.mask.sum())} pixels differ")
    sys.exit(1 if len(bad) else 0)


main()
