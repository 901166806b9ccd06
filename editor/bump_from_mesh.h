#pragma once
// A grey height image of a mesh seen straight along y: its x and z extents
// stretched over w x h pixels, each pixel the byte of the lowest surface
// under it (255 at the mesh's lowest height, 0 at its highest).
#include <cstdint>

class CObject3D;

// A malloc'd w x h image (row 0 first), released by the caller with free.
// Pixels no face covers read 0; a mesh without extent along y reads 255
// where covered. Null for no vertices, no extent along x or z, a size that
// is not positive, or when the image cannot be allocated.
uint8_t* CreateBumpMapFromObject(CObject3D* obj, int w, int h);
