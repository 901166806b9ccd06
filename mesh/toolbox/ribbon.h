#pragma once
// Ribbons from face strips: a chain of faces (each touching at most two
// others) is walked face by face, the midpoints of the crossed edges make
// a centre line with a normal at each point, and that line, smoothed,
// becomes a clean ribbon of constant width or a polyline.
#include <vector>

#include "foundation/maths.h"

class CObject3D;

struct RibbonPoint {
  CVector position;
  CVector normal;
};

// The centre line of one call: its points (the walk's, then one copy of
// the closing point after them, not counted), their count, and whether
// the strip is taken as a closed loop.
struct RibbonWalk {
  std::vector<RibbonPoint> ribbon;
  int nribbon = 0;
  bool ribbonclosed = true;
};

// Walks the strip from face f (face tags 1 = visited; the neighbour
// indices of SetF012Near): each step crosses to the first unvisited
// neighbour across edges 0-1, 1-2, 2-0 and adds the crossed edge's
// midpoint with the mean of its corners' normals. A walk that stops at an
// open end (every neighbour -1 or the face it came from) clears
// ribbonclosed. Nothing when f is already visited or out of range.
void ParseRecObj(RibbonWalk& w, CObject3D* obj, int f, int previous);
// One smoothing pass: parity 0 moves the odd points towards their two
// neighbours, parity 1 the even point 2i towards 2i + 1 and 2i + 3 (up to
// the last defined point). A point whose normal turns away from its
// neighbours' stays. Other parities, or fewer than 2 points: nothing.
void SmoothRibbon(RibbonWalk& w, int parity);
// A new ribbon of quads (owned by the caller) along the strip's smoothed
// centre line, half width = the strip's mean edge length x width, texture
// v along its length; closed into a loop unless the strip has ends. Null
// for a strip without faces or one that leaves fewer than 2 ribbon points.
CObject3D* MakeRibbon(CObject3D* strip, float width);
// The smoothed centre line as positions (array new, owned by the caller),
// their number in *count; a closed strip repeats its first point at the
// end. Null (count 0) for a strip without faces or without points.
CVector* MakeRibbonShape(CObject3D* strip, int* count);
