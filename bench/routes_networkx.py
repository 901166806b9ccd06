# networkx's astar_path on the grid graph of bench_routes: the seconds of
# one search, averaged over the first few start and goal pairs (networkx is
# too slow for all of them; the figure is an estimate per search).
# Input: int32 w, h, pairs; w x h bytes (1 = blocked); pairs x 2 int32.
import math
import struct
import sys
import time

import networkx as nx
import numpy as np

data = open(sys.argv[1], "rb").read()
w, h, npairs = struct.unpack_from("<3i", data, 0)
blocked = np.frombuffer(data, dtype=np.uint8, count=w * h, offset=12).reshape(h, w)
pairs = np.frombuffer(data, dtype="<i4", count=npairs * 2, offset=12 + w * h).reshape(npairs, 2)
g = nx.Graph()
free = ~blocked.astype(bool)
diag = math.sqrt(2)
for dy, dx, wt in ((0, 1, 1.0), (1, 0, 1.0), (1, 1, diag), (1, -1, diag)):
    ys, xs = np.nonzero(free)
    ny, nx_ = ys + dy, xs + dx
    ok = (ny < h) & (nx_ >= 0) & (nx_ < w)
    ys, xs, ny, nx_ = ys[ok], xs[ok], ny[ok], nx_[ok]
    ok = free[ny, nx_]
    a = ys[ok] * w + xs[ok]
    b = ny[ok] * w + nx_[ok]
    g.add_weighted_edges_from(zip(a.tolist(), b.tolist(), [wt] * len(a)))


def heuristic(u, v):
    return math.hypot(u % w - v % w, u // w - v // w)


runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
t0 = time.perf_counter()
done = 0
for s, t in pairs[:runs]:
    try:
        nx.astar_path(g, int(s), int(t), heuristic=heuristic, weight="weight")
    except (nx.NetworkXNoPath, nx.NodeNotFound):
        pass
    done += 1
print((time.perf_counter() - t0) / max(done, 1))
