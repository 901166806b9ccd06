# Peers of bench_group_fit, best seconds over a few repetitions:
#   knn FILE      float32 "ns nt" then ns source and nt target points:
#                 scipy's cKDTree built on the target and queried with
#                 every source point
#   groups FILE   int32 n, then n face tags and n x 9 float32 corners:
#                 numpy's grouped corner sums and covariance by add.at;
#                 with OUT, the g x 3 x 3 float64 covariances written there
import sys
import time

import numpy as np


def best(f, n=3):
    b = float("inf")
    for _ in range(n):
        t = time.perf_counter()
        f()
        b = min(b, time.perf_counter() - t)
    return b


def knn(path):
    from scipy.spatial import cKDTree

    data = np.fromfile(path, dtype="<f4")
    ns, nt = int(data[0]), int(data[1])
    s = data[2:2 + 3 * ns].reshape(ns, 3)
    t = data[2 + 3 * ns:2 + 3 * ns + 3 * nt].reshape(nt, 3)
    print("%.9f" % best(lambda: cKDTree(t).query(s)))


def groups(path):
    raw = open(path, "rb").read()
    n = int(np.frombuffer(raw, dtype="<i4", count=1)[0])
    tags = np.frombuffer(raw, dtype="<i4", count=n, offset=4)
    corners = np.frombuffer(raw, dtype="<f4", count=9 * n, offset=4 + 4 * n).reshape(n, 3, 3).astype(np.float64)
    g = int(tags.max()) + 1

    def run():
        sums = np.zeros((g, 3))
        np.add.at(sums, tags, corners.sum(axis=1))
        counts = np.bincount(tags, minlength=g) * 3.0
        mean = sums / np.maximum(counts, 1)[:, None]
        d = corners - mean[tags][:, None, :]
        cov = np.zeros((g, 3, 3))
        np.add.at(cov, tags, np.einsum("fki,fkj->fij", d, d))
        return cov / np.maximum(counts, 1)[:, None, None]

    print("%.9f" % best(run))
    if len(sys.argv) > 3:
        run().astype("<f8").tofile(sys.argv[3])


if __name__ == "__main__":
    {"knn": knn, "groups": groups}[sys.argv[1]](sys.argv[2])
