#pragma once
// Whether a shadow volume of the built-in extrusion can reach the view.
//
// The extrusion effects move a vertex P of an edge buffer away from the
// light L by its first texture coordinate times the extrusion length, so
// every vertex of the volume lies on the ray from L through a vertex of the
// buffer, at most that far beyond it. For the buffer's bounding sphere
// (C, R) seen from a light outside it, the volume lies in the convex hull
// of that sphere and of the sphere scaled by k about L, with
// k = 1 + length / (|C - L| - R). When that hull lies wholly outside one
// clip plane of the view, the rasteriser clips every triangle of the
// volume away and its draw changes no pixel and no stencil value.
//
// The alternative technique also moves the vertices behind the near plane
// onto it, projected from the light: such a vertex lands between the light
// and the vertex (the light being in front of the plane), so the hull test
// holds for it only when the light is outside the same clip plane; with
// the light behind the plane, or the hull reaching behind it, the volume
// is drawn.
#include "foundation/matrix.h"

class C3DAPIBASE;
class CVertexBuffer;

// True when the built-in extrusion of `edges` from `light` by `extrusion`,
// at the API's world, view and projection matrices, lies outside the view.
// False whenever that cannot be shown: a morphing buffer, no CPU copy of
// the positions or extrusion flags, a negative flag or length, a light
// inside the bound, a world matrix that is not affine.
bool ShadowVolumeOutsideView(const C3DAPIBASE& api, const CVertexBuffer& edges, const CVector& light, float extrusion,
                             bool projectsNear);
