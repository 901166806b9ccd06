"""The complete elliptic integral of the first kind K(k) by scipy, for the
modulus k read from stdin (scipy's ellipk takes m = k^2)."""
import sys

from scipy.special import ellipk

k = float(sys.stdin.read().split()[0])
print("%.9g" % ellipk(k * k))
