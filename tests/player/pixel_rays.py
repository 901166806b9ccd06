# The rays through a frame's pixel centres, for the headless demo test's
# reference scripts: each centre in normalised device coordinates is cast
# through the inverse of demo_direct's view-projection at two depths.
import numpy as np


def pixel_rays(doc):
    """Origins and directions (n x 3 each, row-major pixels) of the rays
    through the pixel centres of a doc's "w" x "h" frame, cast through its
    "viewproj" (16 floats, row vectors) at depths 0 and 0.5."""
    w, h = doc["w"], doc["h"]
    inv = np.linalg.inv(np.asarray(doc["viewproj"], dtype=float).reshape(4, 4))
    cols, rows = np.meshgrid(np.arange(w) + 0.5, np.arange(h) + 0.5)
    nx, ny = cols.ravel() * 2.0 / w - 1.0, 1.0 - rows.ravel() * 2.0 / h

    def through(z):
        q = np.stack([nx, ny, np.full_like(nx, z), np.ones_like(nx)], axis=1) @ inv
        return q[:, :3] / q[:, 3:4]

    a = through(0.0)
    return a, through(0.5) - a
