#!/usr/bin/env python3
"""numpy evaluation of recorded vertex programs, for the emulator tests.

Usage: emulator_reference.py DIR
DIR/inputs.bin holds n, then float32 positions (n x 3), normals (n x 3),
diffuse (n x 4), weights (n x 4) and uint8 indices (n x 4). DIR/programs.txt
holds one or more programs: "program", then lines "const i x y z w",
"matrix i m0 ... m15" and "op OPCODE DST SRC1 [SRC2]" with the operand texts
as the emulator records them. For each program, in order, DIR/out.bin gets
float32 positions (n x 3) then diffuse (n x 4): the whole program run on
every vertex at once with the opcode table's rules.
"""
import sys

import numpy as np

f32 = np.float32


def parse(text):
    """(kind, number, mask, k, indexed) of an operand text, kind None when
    no register is named."""
    if text.startswith('-'):
        return None, 0, 15, 0, False
    close = text.find(']')
    tail = text[close:] if close >= 0 else text
    mask = 15
    if '.' in tail:
        mask = 0
        for ch in tail[tail.index('.') + 1:]:
            mask |= {'x': 1, 'y': 2, 'z': 4, 'w': 8}.get(ch.lower(), 0)
    name = text
    if close >= 0 and '[' in name:
        name = name[:name.index('[')]
    name = name.split('.')[0]
    indexed = '[' in text
    k = 0
    if indexed:
        inner = text[text.index('[') + 1:].split('+')[0]
        digits = ''
        for ch in inner:
            if not ch.isdigit():
                break
            digits += ch
        k = int(digits) if digits else 0

    def number_after():
        digits = ''
        for ch in name[1:]:
            if not ch.isdigit():
                break
            digits += ch
        return int(digits) if digits else None
    c = name[:1]
    if c == 'a':
        return 'a0', 0, mask, k, indexed
    if c == 'c':
        num = number_after()
        return 'c', (num or 0), mask, k, indexed
    if c == 'o':
        kinds = {'oPos': 'oPos', 'oD0': 'oD0', 'oD1': 'oD1', 'oT0': 'oT0', 'oT1': 'oT1', 'oT2': 'oT2'}
        return kinds.get(name), 0, mask, k, indexed
    if c == 'r':
        return 'r', (number_after() or 0), mask, k, indexed
    if c == 'v':
        num = number_after()
        if num is None or num > 9:
            return None, 0, mask, k, indexed
        return 'v%d' % num, 0, mask, k, indexed
    return None, 0, mask, k, indexed


def trunc_index(a):
    return np.trunc(a).astype(np.int64)


def run(n, inputs, prog):
    P, N, D, W, I = inputs
    regs = {}
    ones = np.ones((n, 1), f32)
    zeros = np.zeros((n, 1), f32)
    regs['v0'] = np.hstack([P, ones])
    regs['v3'] = np.hstack([N, zeros])
    regs['v5'] = D.copy()
    regs['v1'] = W.copy()
    regs['v2'] = I.astype(f32)
    for name in ('v4', 'v6', 'v7', 'v8', 'v9', 'oPos', 'oD0', 'oD1', 'oT0', 'oT1', 'oT2', 'a0'):
        regs[name] = np.zeros((n, 4), f32)
    temps = np.zeros((12, n, 4), f32)
    consts = np.zeros((2048, 4), f32)
    defined = np.zeros(2048, bool)
    mats = np.tile(np.eye(4, dtype=f32), (2048, 1, 1))
    for line in prog['consts']:
        consts[line[0]] = line[1:]
        defined[line[0]] = True
    for line in prog['matrices']:
        mats[line[0]] = np.array(line[1:], f32).reshape(4, 4)

    def gather_bank(bank, base):
        # base: per-vertex index array; zero outside the bank.
        out = np.zeros((n, 4), f32)
        ok = (base >= 0) & (base < len(bank))
        if bank is temps:
            idx = np.nonzero(ok)[0]
            out[idx] = temps[base[idx], idx]
        else:
            out[ok] = bank[base[ok]]
        return out

    def vector(kind, num, k, indexed, any_constant):
        a0 = trunc_index(regs['a0'][:, 0]) if indexed else np.zeros(n, np.int64)
        if kind == 'c':
            if not indexed and not defined[num]:
                return None
            return gather_bank(consts, num + k + a0)
        if kind == 'r':
            return gather_bank(temps, num + k + a0)
        if kind is None:
            return None
        return regs[kind]

    for op, dst, s1, s2 in prog['ops']:
        dk, dn, dmask, _, _ = parse(dst)
        if dk is None or (dk == 'c' and not defined[dn]):
            continue
        k1, n1, m1, kk1, ix1 = parse(s1)
        a = vector(k1, n1, kk1, ix1, True)
        b = None
        M = None
        m2 = 15
        if s2 is not None:
            k2, n2, m2, kk2, ix2 = parse(s2)
            is_matrix = k2 is None or (k2 == 'c' and not defined[n2])
            if is_matrix:
                if ix2:
                    slot = n2 + kk2 + trunc_index(regs['a0'][:, 0] * f32(0.5))
                else:
                    slot = np.full(n, n2 + kk2, np.int64)
                ok = (slot >= 0) & (slot < 2048)
                M = np.zeros((n, 4, 4), f32)
                M[ok] = mats[slot[ok]]
            else:
                b = vector(k2, n2, kk2, ix2, True)
        if a is None:
            continue
        if op in (1, 2, 3, 6, 7, 10, 11, 12, 13, 22, 25, 26) and b is None:
            continue
        if op in (8, 9) and M is None:
            continue

        def prime(v, m):
            if m in (1, 2, 4, 8):
                c = {1: 0, 2: 1, 4: 2, 8: 3}[m]
                return np.repeat(v[:, c:c + 1], 4, axis=1)
            return v

        def splat(s):
            return np.repeat(s.reshape(n, 1).astype(f32), 4, axis=1)
        with np.errstate(all='ignore'):
            if op == 0:
                r = prime(a, m1)
            elif op == 1:
                r = prime(a, m1) + prime(b, m2)
            elif op == 2:
                r = prime(a, m1) - prime(b, m2)
            elif op == 3:
                r = prime(a, m1) * prime(b, m2)
            elif op == 4:
                r = splat(f32(1) / a[:, 3])
            elif op == 5:
                r = splat((1.0 / np.sqrt(np.abs(a[:, 3].astype(np.float64)))).astype(f32))
            elif op == 6:
                r = (a >= b).astype(f32)
            elif op == 7:
                r = (a < b).astype(f32)
            elif op == 8:
                r = (a[:, 0:1] * M[:, 0] + a[:, 1:2] * M[:, 1] + a[:, 2:3] * M[:, 2] + a[:, 3:4] * M[:, 3])
            elif op == 9:
                r = (a[:, 0:1] * M[:, 0] + a[:, 1:2] * M[:, 1] + a[:, 2:3] * M[:, 2])
                r[:, 3] = 0
            elif op == 10:
                r = np.zeros((n, 4), f32)
                r[:, :3] = np.cross(a[:, :3], b[:, :3])
            elif op == 11:
                pa, pb = prime(a, m1), prime(b, m2)
                r = np.where(pa > pb, pa, pb)
            elif op == 12:
                pa, pb = prime(a, m1), prime(b, m2)
                r = np.where(pa < pb, pa, pb)
            elif op == 13:
                r = splat((a[:, :3] * b[:, :3]).sum(axis=1))
            elif 14 <= op <= 19:
                if m1 == 15:
                    s = a[:, 0]
                else:
                    c = 3 if m1 & 8 else 2 if m1 & 4 else 1 if m1 & 2 else 0
                    s = a[:, c]
                fn = [np.sin, np.cos, np.tan, np.arcsin, np.arccos, np.arctan][op - 14]
                r = splat(fn(s))
            elif op == 20:
                r = splat(np.exp2(a[:, 3]))
            elif op == 21:
                w = a[:, 3]
                bad = (w == 0) | np.isnan(w)
                r = splat(np.where(bad, f32(-1e9), np.log(np.abs(w)) * f32(1.442695)))
            elif op == 22:
                d = (a[:, :3] * b[:, :3]).sum(axis=1, keepdims=True)
                r = np.zeros((n, 4), f32)
                r[:, :3] = a[:, :3] - b[:, :3] * d
            elif op == 23:
                r = np.trunc(a)
            elif op == 24:
                x, y = a[:, 0], a[:, 1]
                p = np.clip(a[:, 3], f32(-127.9961), f32(127.9961))
                lit = x > 0
                r = np.zeros((n, 4), f32)
                r[:, 0] = 1
                r[:, 3] = 1
                r[:, 1] = np.where(lit, x, 0)
                r[:, 2] = np.where(lit & (y > 0), np.power(np.where(y > 0, y, 1), p), 0)
            elif op == 25:
                r = splat((b[:, :3] * a[:, :3]).sum(axis=1) + b[:, 3])
            elif op == 26:
                r = a.copy()
                r[:, 3] = -(a[:, :3] * b[:, :3]).sum(axis=1)
            elif op == 27:
                r = np.abs(a)
            else:
                continue
        r = r.astype(f32)
        mask = 15 if op >= 24 else dmask
        if dk == 'c':
            target = None
        elif dk == 'r':
            target = temps[dn]
        else:
            target = regs[dk]
        for c in range(4):
            if mask & (1 << c):
                if dk == 'c':
                    consts[dn, c] = r[-1, c]
                else:
                    target[:, c] = r[:, c]
    return regs['oPos'][:, :3].copy(), regs['oD0'].copy()


def main():
    d = sys.argv[1]
    raw = open(d + '/inputs.bin', 'rb').read()
    n = int(np.frombuffer(raw[:4], np.int32)[0])
    off = 4
    arrays = []
    for width in (3, 3, 4, 4):
        a = np.frombuffer(raw[off:off + n * width * 4], f32).reshape(n, width)
        arrays.append(a)
        off += n * width * 4
    arrays.append(np.frombuffer(raw[off:off + n * 4], np.uint8).reshape(n, 4))
    progs = []
    for line in open(d + '/programs.txt'):
        w = line.split()
        if not w:
            continue
        if w[0] == 'program':
            progs.append({'consts': [], 'matrices': [], 'ops': []})
        elif w[0] == 'const':
            progs[-1]['consts'].append([int(w[1])] + [float(x) for x in w[2:6]])
        elif w[0] == 'matrix':
            progs[-1]['matrices'].append([int(w[1])] + [float(x) for x in w[2:18]])
        elif w[0] == 'op':
            progs[-1]['ops'].append((int(w[1]), w[2], w[3], w[4] if len(w) > 4 else None))
    with open(d + '/out.bin', 'wb') as out:
        for p in progs:
            pos, dif = run(n, arrays, p)
            out.write(pos.astype(f32).tobytes())
            out.write(dif.astype(f32).tobytes())


if __name__ == '__main__':
    main()
