#!/usr/bin/env python3
# Independent recomputation of the near-name distance: for every window of
# a as long as b, the differences with b, and the differences once one
# character of the window is removed (the text's terminator taking part).
# Input: lines "a b"; output: one distance per line.
import sys

def distance(a, b):
    n = len(b)
    if len(a) < n:
        return 10000
    if n == 0:
        return 0
    padded = a + "\0"
    best = 10000
    for i in range(len(a) - n + 1):
        best = min(best, sum(1 for k in range(n) if a[i + k] != b[k]))
        for j in range(n):
            w = padded[i:i + j] + padded[i + j + 1:i + n + 1]
            w = (w + "\0" * n)[:n]
            best = min(best, sum(1 for k in range(n) if w[k] != b[k]))
    return best

for line in sys.stdin:
    parts = line.rstrip("\n").split(" ")
    a, b = parts[0], parts[1] if len(parts) > 1 else ""
    print(distance(a, b))
