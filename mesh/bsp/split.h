#pragma once
// Cutting one closed mesh into two closed meshes along a plane, as a solid
// boolean: a large triangle (the sheet) is laid in the plane, its part
// inside the mesh becomes the cap that closes both halves, and the mesh is
// split by the sheet into its two sides. Every cut works on a copy mapped
// into the unit box of its bounds, so a sheet of one size covers the
// section of any cut through the box centre. Also here: the open plane
// cut of an object to both sides, the concatenation that glues cap and
// side, the repeated weld-and-merge simplifier and the choice of the face
// that orients a fracture cut.
//
// The sources are never changed; every object returned or stored through
// an out pointer is new and belongs to the caller. The functions keep all
// their state on their own stack, so many may run at once on worker
// threads, each on its own objects.
#include <atomic>

#include "foundation/maths.h"
#include "mesh/bsp/figure.h"

class CObject3D;

// While non-zero, SplitObject raises its working copy by 0.2 box heights
// before cutting, so the cut lies below the centre. Written only by the
// thread that starts a fracture, before its workers run.
extern int SplitObjectDown;
// OptimizeCPX scales its weld tolerance by COEF_MUL_OPTIMIZEFROM_LOCAL
// (mesh/bsp/figure.h).

// The axis-aligned box of a mesh's stored positions and the map into its
// unit box: x' = (x - centre) / extent per axis. An axis of zero extent is
// only centred (extent taken as 1), so no position becomes infinite.
struct UnitBox {
  CVector mini{0, 0, 0}, maxi{0, 0, 0}, centre{0, 0, 0}, extent{1, 1, 1};
};
UnitBox BoxOfStok(const CObject3D* o);
void MapIntoBox(CObject3D* o, const UnitBox& b);
CVector MapIntoBox(const CVector& p, const UnitBox& b);
CVector MapFromBox(const CVector& p, const UnitBox& b);
// Bakes the rotation (degrees) and then the position into the stored
// positions (normals by the rotation) and zeroes both.
void BakePlacement(CObject3D* o);

// Splits source by the plane through its box centre whose normal is the
// direction of face f's centroid, turned by the angles (degrees) and
// multiplied by -sign. Halves in *out1 and *out2 (null for a side that
// keeps nothing); a plane that misses the mesh gives *out1 = a plain copy
// of the source. A face index outside the mesh, a zero sign or a zero
// centroid direction leaves the sheet unoriented: both halves null; so
// does a cut asked to end (qor::WorkStopRequested) while it runs.
void SplitObject(CObject3D* source, int f, float sign, float ax, float ay, float az, CObject3D** out1,
                 CObject3D** out2);
// As SplitObject with the lowering switch given instead of read from
// SplitObjectDown (the fracture's workers pass it).
// Each split whose plane cut gives up (its cap or sides past the cut's
// bounds, PlaneCut::NoCap or TooLarge) counts here, its half a plain copy
// of the source: the fracture tells how many of its cuts did.
extern std::atomic<int> SplitCutsGivenUp;
void SplitObjectAt(CObject3D* source, int f, float sign, float ax, float ay, float az, bool down,
                   CObject3D** out1, CObject3D** out2);
// Splits source by the plane through point p (world) of normal k x v; the
// normal is used unchanged in the unit box. A zero normal or factor: both
// halves null.
void SplitObjectPN(CObject3D* source, const CVector& p, const CVector& v, float k, CObject3D** out1,
                   CObject3D** out2);
// As SplitObjectPN with a sheet twice as large, a margin of SMALLF3 and
// the coarse rebuild on each half; true when the cap never reached a sheet
// corner (the sheet covered the whole section), and when the plane misses.
bool SplitObjectPNTest(CObject3D* source, const CVector& p, const CVector& v, float k, CObject3D** out1,
                       CObject3D** out2);

// The open plane cut to both sides of the plane through p of normal
// m = f x n: *out1 the part on the side opposite m, *out2 the part on m's
// side (each null when empty; points on the plane belong to both). Returns
// *out2. A zero m gives two null parts.
CObject3D* SplitObjectCUT(CObject3D* o, CObject3D** out1, CObject3D** out2, const CVector& p, const CVector& n,
                          float f);

// a's vertices and faces followed by b's (b's indices shifted). Only
// positions, normals and mappings of vertices, and the indices, normal,
// textures, tags and mark of faces are copied. AddObjsI turns a's faces
// inside out. Null when either is null.
CObject3D* AddObjs(const CObject3D* a, const CObject3D* b);
CObject3D* AddObjsI(const CObject3D* a, const CObject3D* b);

// Welds (COEF_MUL_OPTIMIZEFROM_LOCAL x SMALLF, mapping SMALLF2) and merges
// coplanar faces again and again while the face count falls; never more
// faces than the input. Keeps the source's scene group. Null for a mesh
// without faces or with faces naming vertices it lacks.
CObject3D* OptimizeCPX(CObject3D* o);

// The face that orients a fracture cut: among the faces whose normal lies
// away from the turned centroid direction (|cos| < 0.9), the one whose
// shortest edge is longest; when none, that face over all faces. -1 for an
// object without faces or when every face has a zero-length edge.
int GetLargerFace(const CObject3D* o, float ax, float ay, float az, float sign);
