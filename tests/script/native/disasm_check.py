#!/usr/bin/env python3
"""Decodes the emitters' output with two disassemblers and compares each
emitter's instructions with the expected sequence of its table line.

usage: disasm_check.py CODE INDEX TABLE (objdump|capstone)

CODE holds every emitter's bytes back to back; INDEX has one line per
emitter: name, offset, length and its fill values in order (hex). TABLE
lines are "name: instr; instr; ..." with $k standing for the k-th fill
value and +N for a branch target N bytes into the emitter's own bytes.
Exit status 0 when all agree, 1 on a mismatch, 77 when the tool is missing.
"""
import re
import shutil
import subprocess
import sys


def canon_number(tok):
    neg = tok.startswith("-")
    v = int(tok.lstrip("-"), 0)
    if neg:
        v = (1 << 32) - v
    return hex(v)


def canon(mnem, ops, start, end):
    mnem = mnem.lower().strip()
    ops = ops.lower().strip()
    ops = re.sub(r"\s+ptr\s+", " ", ops)
    ops = re.sub(r"\s*#.*$", "", ops)
    parts = [p.strip() for p in ops.split(",")] if ops else []
    out = []
    for p in parts:
        p = re.sub(r"\s+", " ", p)
        m = re.match(r"^ds:(0x[0-9a-f]+)$", p)
        if m:
            p = "[" + m.group(1) + "]"
        # a size keyword on an absolute (moffs) operand is dropped
        m = re.match(r"^(byte|word|dword|qword) \[(0x[0-9a-f]+)\]$", p)
        if m:
            p = "[" + m.group(2) + "]"
        # inside brackets: no spaces, no *1, displacements in hex
        def fix_mem(mm):
            inner = mm.group(1).replace(" ", "").replace("*1", "")
            inner = re.sub(r"(?<=[+\-])(\d+)\b(?!\*)", lambda q: hex(int(q.group(1))), inner)
            return "[" + inner + "]"
        p = re.sub(r"\[([^\]]*)\]", fix_mem, p)
        if re.fullmatch(r"-?(0x[0-9a-f]+|\d+)", p):
            p = canon_number(p)
        out.append(p)
    if mnem == "movabs" and any(o.startswith("[") for o in out):
        mnem = "mov"
    # "st(1),st" and "st(1)" are the same operand pair
    if len(out) == 2 and re.fullmatch(r"st\(\d\)", out[0]) and out[1] in ("st", "st(0)"):
        out = out[:1]
    # and so are "st,st(1)" and "st(1)" (fcomip)
    if len(out) == 2 and out[0] in ("st", "st(0)") and re.fullmatch(r"st\(\d\)", out[1]):
        out = out[1:]
    # branch targets relative to the emitter's first byte
    if mnem.startswith("j") and len(out) == 1 and out[0].startswith("0x"):
        out = ["+%d" % (int(out[0], 16) - start)]
    return (mnem + " " + ",".join(out)).strip()


def decode_objdump(path):
    text = subprocess.run(["objdump", "-D", "-b", "binary", "-mi386:x86-64", "-M", "intel", path],
                          capture_output=True, text=True, check=True).stdout
    res = []
    for line in text.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+)\t(\S+)\s*(.*)$", line)
        if not m:
            m2 = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+)\s*$", line)
            if m2 and res:  # continuation of a long encoding
                res[-1][1] += len(m2.group(2).split())
            continue
        off = int(m.group(1), 16)
        n = len(m.group(2).split())
        res.append([off, n, m.group(3), m.group(4)])
    return res


def decode_capstone(path):
    import capstone
    md = capstone.Cs(capstone.CS_ARCH_X86, capstone.CS_MODE_64)
    code = open(path, "rb").read()
    return code, md


def main():
    code_path, index_path, table_path, tool = sys.argv[1:5]
    table = {}
    for line in open(table_path):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, seq = line.split(":", 1)
        table[name.strip()] = [s.strip() for s in seq.split(";") if s.strip()]
    entries = []
    for line in open(index_path):
        f = line.split()
        entries.append((f[0], int(f[1]), int(f[2]), [int(v, 16) for v in f[3:]]))
    if tool == "objdump":
        if not shutil.which("objdump"):
            return 77
        decoded = decode_objdump(code_path)
        by_off = {d[0]: d for d in decoded}

        def slice_of(start, length):
            got, at = [], start
            while at < start + length:
                d = by_off.get(at)
                if not d:
                    return None, at
                got.append((d[1], canon(d[2], d[3], start, start + length)))
                at += d[1]
            return got, at
    else:
        try:
            code, md = decode_capstone(code_path)
        except ImportError:
            return 77

        def slice_of(start, length):
            got, at = [], start
            for ins in md.disasm(code[start:start + length], start):
                got.append((ins.size, canon(ins.mnemonic, ins.op_str, start, start + length)))
                at += ins.size
            return got, at
    bad = 0
    for name, start, length, fills in entries:
        if name not in table:
            print("%s: no table line" % name)
            bad += 1
            continue
        want = []
        for ins in table[name]:
            ins = re.sub(r"\$(\d+)", lambda m: hex(fills[int(m.group(1)) - 1]), ins)
            mn, _, ops = ins.partition(" ")
            want.append(canon(mn, ops, 0, 0) if not mn.startswith("j") else ins)
        got, end = slice_of(start, length)
        if got is None or end != start + length:
            print("%s [%s]: instructions do not end at the emitter's length %d" % (name, tool, length))
            bad += 1
            continue
        texts = [g[1] for g in got]
        if sum(g[0] for g in got) != length:
            print("%s [%s]: lengths sum to %d, not %d" % (name, tool, sum(g[0] for g in got), length))
            bad += 1
        if texts != want:
            print("%s [%s]:\n  got  %s\n  want %s" % (name, tool, "; ".join(texts), "; ".join(want)))
            bad += 1
    print("%d emitters checked with %s, %d mismatches" % (len(entries), tool, bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
