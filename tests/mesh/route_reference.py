# Shortest routes of the graphs in a file, by networkx's Dijkstra: for each graph its
# route length from point a to point c and the first step taken by the
# lowest-numbered link of a that lies on a shortest route.
# Input: int32 count, then per graph: int32 np, nl, a, c; np x 3 float32;
# nl x 2 int32. Output: one line per graph, "length next" (-1 -1 for none).
import struct
import sys

import networkx as nx
import numpy as np

data = open(sys.argv[1], "rb").read()
off = 0


def take(fmt, n):
    global off
    size = np.dtype(fmt).itemsize * n
    out = np.frombuffer(data, dtype=fmt, count=n, offset=off)
    off += size
    return out


(count,) = take("<i4", 1)
lines = []
for _ in range(count):
    npts, nl, a, c = (int(v) for v in take("<i4", 4))
    pts = take("<f4", npts * 3).reshape(npts, 3).astype(np.float64)
    links = take("<i4", nl * 2).reshape(nl, 2)
    g = nx.Graph()
    g.add_nodes_from(range(npts))
    lengths = np.linalg.norm(pts[links[:, 0]] - pts[links[:, 1]], axis=1) if nl else np.zeros(0)
    # The shortest of the links joining each pair of points, self-links
    # left out (numpy sorts the pairs; networkx gets each edge once).
    u, v = links[:, 0], links[:, 1]
    real = u != v
    lo, hi, w = np.minimum(u, v)[real], np.maximum(u, v)[real], lengths[real]
    order = np.lexsort((w, hi, lo))
    lo, hi, w = lo[order], hi[order], w[order]
    first = np.ones(len(lo), dtype=bool)
    first[1:] = (lo[1:] != lo[:-1]) | (hi[1:] != hi[:-1])
    # Each edge with its own attribute dict, as add_weighted_edges_from
    # makes them, without its extra generator's call a link.
    g.add_edges_from(zip(lo[first].tolist(), hi[first].tolist(), ({"weight": x} for x in w[first].tolist())))
    if a == c:
        lines.append("-1 -1")
        continue
    # networkx's Dijkstra from c: the route length from a, and every
    # neighbour's distance for the first step.
    to_c = nx.single_source_dijkstra_path_length(g, c, weight="weight")
    if a not in to_c or to_c[a] >= 1e6:
        lines.append("-1 -1")
        continue
    d = to_c[a]
    nxt = -1
    # The links of a in link order.
    for i in np.flatnonzero(real & ((u == a) | (v == a))).tolist():
        w_ = int(v[i]) if u[i] == a else int(u[i])
        if w_ in to_c and to_c[w_] + float(lengths[i]) <= d * (1 + 1e-9) + 1e-12:
            nxt = w_
            break
    lines.append("%.17g %d" % (d, nxt))
print("\n".join(lines))
