#pragma once
// Spatial queries of scripts: rays against the scene's objects and their
// records (rays.cpp), bounds, distances and inside tests
// (bounds_queries.cpp), closest vertices and longest edges (closest.cpp),
// navigation meshes (navmesh.cpp), squares fitted onto surfaces
// (quad_fit.cpp), clones and faces under the mouse (picking.cpp), the
// occlusion spheres of clones (clone_occlusion.cpp).
// Each unit binds its own rows.
#include <cstdint>

#include "mesh/object3d.h"
#include "script/compiler/program.h"

// Binds the rows of every unit below and of maths.cpp; called by
// ScriptBuiltinsInstall.
void SpatialBuiltinsInstall();
void RaysBuiltinsInstall();
void BoundsQueriesInstall();
void ClosestBuiltinsInstall();
void NavMeshBuiltinsInstall();
void QuadFitInstall();
void PickingBuiltinsInstall();
void CloneOcclusionInstall();

namespace spatial {

// The half-line from A through B against face f of obj, on the calculated
// positions: true when it meets the face at or beyond A. A hit nearer than
// the recorded one replaces obj's hitPoint, hitRatio and hitNormal.
bool IntersectFaceClose(CObject3D& obj, const CVector& A, const CVector& B, const CFace& f);
// The nearest face of obj (through its face tree) from a clear record
// (hitRatio 100000, hitFace -1); hitFace ends as the nearest face nearer
// than 100000 lengths of B - A, the lower one on equal distance. True when
// a face was recorded. A direction of no length meets nothing and leaves
// the record as it was.
bool IntersectObjectClose(CObject3D& obj, const CVector& A, const CVector& B);
// The screen position of a world point through the render API's view,
// projection and viewport, each product divided by its w; x / w and y / w
// are the pixel.
CVector4 ScreenOf(const CVector& p);

}  // namespace spatial
