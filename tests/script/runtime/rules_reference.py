# What every path must leave in the globals of rules_table.qs, computed
# with numpy's int32 and float32: printed as qorscript prints them.
import numpy as np

I32, F32 = np.int32, np.float32


def wrap(v):
    return int(np.array([v & 0xFFFFFFFF], dtype=np.uint32).view(np.int32)[0])


def trunc(x):
    x = float(F32(x))
    return int(x) if -2147483648.0 <= x < 2147483648.0 else -2**31


def quotient(a, b):  # an int quotient: by zero 999999
    return 999999 if b == 0 else int(a / b) if abs(a) < 2**53 else 0


def script_abs(x):  # below 0 negated; -0.0 and NaN kept
    x = F32(x)
    return -x if x < 0 else x


def byte_add(byte, v):  # the value truncated, added modulo 256
    return (byte + trunc(v)) & 0xFF


out = []


def put_int(name, v):
    out.append(f"{name} int {int(v)}")


def put_float(name, v):
    out.append(f"{name} float {float(F32(v)):.9g}")


a, b, c, z = 50331652, 3, 2147483647, 0
put_int("d0", quotient(a, z))
put_int("d1", quotient(7, z))
put_int("d2", trunc(F32(quotient(a, z)) + F32(1)))
put_int("d3", quotient(a, z * b))
put_float("fd", F32(quotient(a, z)))
put_int("m0", a)  # a remainder by zero gives the left operand
a = 16777217
put_int("p0", wrap(a * b))  # two int leaves into an int: all 32 bits
put_int("p1", wrap(a + a))
put_int("p2", wrap(c + a))
put_int("p3", wrap(c * b))
put_int("p4", trunc(F32(a) * F32(b) + F32(0)))  # anything else: floats
put_int("p5", trunc(F32(a) * F32(1.0)))
put_int("p6", wrap(a * 3))
put_float("fp", F32(a) * F32(b))
put_int("e0", trunc(F32(a) * F32(b)))  # an element target: floats
nz = F32(0) * F32(-1)
put_float("ab0", script_abs(nz))
put_float("ab1", script_abs(F32(-2.5)))
put_float("ab2", script_abs(nz * F32(3)))
put_float("ab3", script_abs(nz) + script_abs(nz))
put_int("c1", byte_add(233, 2.75))
put_int("c2", byte_add(100, 2.75))
put_int("c3", byte_add(200, -0.5))
put_int("c4", byte_add(10, -12.25))
put_int("c5", (233 + 3) & 0xFF)
put_int("c6", byte_add(250, 7.5))
put_int("c7", byte_add(5, F32(0) - F32(0.75)))
out.append("ts text 99999999")  # the constant text evaluators keep their own values
put_float("tf", 100000000)
# An int variable past either end: the sum or difference of two int leaves
# written to an int wraps, after each statement of a run of them, and so do
# += and ++ of an int literal.
put_int("w0", wrap(c + 1))
put_int("w1", wrap(wrap(c + 1) + 1))
put_int("w2", wrap(wrap(c + 1) - 1))
put_int("w3", wrap(wrap(c + 1) + 1))
put_int("w4", wrap(wrap(c + 1) + 1))
put_int("w5", wrap(1 + c))
print("\n".join(out))
