# Region sizes of flood fills by scipy.ndimage.label: for each grid, the
# size of the 4-connected and of the 8-connected region of cells holding
# the start cell's byte.
# Input: int32 count, then per grid int32 w, h, x, y and w x h bytes.
# Output: one line per grid, "size4 size8".
import struct
import sys

import numpy as np
from scipy import ndimage

data = open(sys.argv[1], "rb").read()
(count,) = struct.unpack_from("<i", data, 0)
off = 4
out = []
for _ in range(count):
    w, h, x, y = struct.unpack_from("<4i", data, off)
    off += 16
    g = np.frombuffer(data, dtype=np.uint8, count=w * h, offset=off).reshape(h, w)
    off += w * h
    mask = g == g[y, x]
    sizes = []
    for structure in (ndimage.generate_binary_structure(2, 1), np.ones((3, 3), bool)):
        lab, _ = ndimage.label(mask, structure=structure)
        sizes.append(int((lab == lab[y, x]).sum()))
    out.append("%d %d" % tuple(sizes))
print("\n".join(out))
