#pragma once
// The silhouette highlight of a mesh: a strip of quads standing on the
// edges where one adjacent face turns towards a light and the other away,
// extruded from each such edge along the light direction. The light is
// handed in by the caller (the scene resolves which light an object uses),
// so this unit reads no scene or render state.
#include "foundation/maths.h"

class CObject3D;

struct HighlightLight {
  enum Kind {
    None,       // no usable light: every edge is skipped
    Point,      // a light at `vector`: the direction runs from it to each edge
    Direction,  // one direction for every edge, `vector` as stored (its
                // length scales the extrusion)
  };
  Kind kind = None;
  CVector vector{0, 0, 0};
};

// Builds the highlight of obj for the light, each quad `length` long.
// The faces taking part are those whose selection mark (tag2) is 1, or
// every face when none is; an edge is counted once whichever way its faces
// run, and an edge with one face only takes the reverse of its normal as
// the other side. obj gets its calculated positions (Calculate) and ends
// with every selection mark 0. Returns a new mesh owned by the caller,
// named "HIGHLIGHT", in the space of obj's calculated positions (placed
// at the origin), welded and merged; null when no quad was made or obj's
// faces name vertices it does not have.
CObject3D* GenHighlightObj(CObject3D* obj, const HighlightLight& light, float length);
