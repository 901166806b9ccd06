#pragma once
// Oriented boxes fitted to the faces of a mesh that carry a face tag, with
// the toolbox's own eigen-solver (JacobiResolve): the axes are the
// eigenvectors of the covariance of the faces' corners (a vertex counted
// once per face that uses it).
#include "mesh/pob.h"

class CObject3D;

// Axes and corner centroid of the faces tagged `tag`; the half extents are
// left 0. Every vertex's 16-bit tag (CVertex::mark) becomes 1 on the
// corners of those faces and 0 elsewhere. A tag no face carries gives the
// unit axes at the origin.
CPOB* POBFromBaseRaw(CObject3D* o, int tag);
// The same box with its extents: the largest and smallest projections of
// the marked corners on each axis, the centre moved to their middle.
CPOB* POBFromBase(CObject3D* o, int tag);
// One box per tag 1 .. n - 1 in a single pass (record 0 is left as
// constructed); an array of n records owned by the caller (delete[]), null
// for n < 1. Every vertex's mark (CVertex::tag) becomes the tag of the last
// face in face order that uses it, 0 when none does. Faces whose tag lies
// outside 1 .. n - 1 take no part; a tag with no face gets the unit axes at
// the origin with zero extents.
CPOB* POBsFromBase(CObject3D* o, int n);
