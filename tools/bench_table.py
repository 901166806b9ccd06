#!/usr/bin/env python3
"""The table of a benchmark run's rows, with its count of aims met.

Reads one row a line on standard input, fields separated by tabs:
    job, peer, kind, aim, figure [, earlier figure]
kind "time": the figure is ours over the peer's time, met when at most the
aim; kind "speed": the peer's time over ours, met when at least the aim. An
empty figure, or one not above zero, is a row "no figure" (not met). With
--before the ratio column shows the earlier build's figure first.

Prints
    job | peer | ratio | aim | met
    ---|---|---|---|---
    ... one line per row, "met" or "not met" ...

    N of M aims met
Used by tools/bench-geometry.sh and tools/bench-realtime.sh.
"""
import sys


def number(text):
    try:
        v = float(text)
    except ValueError:
        return None
    return v if v > 0 else None


def shown(v):
    return "%.2f" % v if v >= 0.1 else "%.3g" % v


def main():
    before = "--before" in sys.argv[1:]
    rows = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
    print("job | peer | %s | aim | met" % ("ratio (earlier build -> this one)" if before else "ratio"))
    print("---|---|---|---|---")
    met = 0
    for fields in rows:
        fields += [""] * (6 - len(fields))
        job, peer, kind, aim_text, figure, earlier = fields[:6]
        aim = float(aim_text)
        value = number(figure)
        if kind == "time":
            goal = "time <= %gx" % aim
            ok = value is not None and value <= aim
        else:
            goal = "speed >= %gx" % aim
            ok = value is not None and value >= aim
        met += ok
        ratio = "no figure" if value is None else "%sx the %s" % (shown(value), kind)
        if before:
            was = number(earlier)
            ratio = "%s -> %s" % ("?" if was is None else shown(was) + "x", ratio)
        print("%s | %s | %s | %s | %s" % (job, peer, ratio, goal, "met" if ok else "not met"))
    print()
    print("%d of %d aims met" % (met, len(rows)))


if __name__ == "__main__":
    main()
