#pragma once
// Treatments of the flat outline meshes traced from a picture: relief from
// the picture's first byte, or a random turn of every separate piece.
#include <cstddef>

class CObject3D;

// Type 1: heights from byte 0 of each 4-byte pixel of the w x h image,
// smoothed trunc(max(w, h) * 21 / 256) times, added to y by the vertex
// mapping (clamped to the picture; w, h <= 0 or a picture longer than
// `length` bytes changes no position). Type 2: each piece turned by
// rand() % 360 degrees about x, then about z, about its centre; type 3:
// about the z axis through the origin. Above 3 only the piece numbers are
// left in the face tags. Normals are recomputed for every type.
void PostProcessMarching(CObject3D* o, const char* image, int w, int h, int type, size_t length);
// The 11 x 11 box average of a w x h byte map (the window cut at the
// edges, sums divided in integers by the window's pixel count), in place.
void DiscreteSmooth(unsigned char* map, int w, int h);
// A compact copy: the faces with only the vertices they use.
CObject3D* Rebuild(CObject3D* o);
