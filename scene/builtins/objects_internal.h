#pragma once
// What the built-ins of this library share beside the object lookups of
// object_lookup.h: vector, matrix and text arguments, the assignment of
// clones, and the view tests (frustum, view pyramid, closest objects) of the
// visibility rows.
#include <functional>

#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"

class QOR;

namespace builtins {

// The matrix rebuild of the placing setters: M := identity x rotation of
// Rot x translation Coo, then the matrix mode is MATRIX_MODE_STORED. MR
// is not changed.
void Rebuild(CObject3D* o);


// The six planes (a, b, c, d; inside where a x + b y + c z + d >= 0, with
// (a, b, c) of unit length) of the scene's current view and projection,
// depth from 0 to 1. `valid` is false when the scene has no render API or
// the matrices give no plane.
struct ViewFrustum {
  float plane[6][4];
  bool valid = false;
};
ViewFrustum CurrentFrustum(QOR& s);
// Whether the sphere (c, r) or the box [lo, hi] reaches into the frustum.
// A NaN anywhere answers "not inside".
bool SphereInFrustum(const ViewFrustum& f, const CVector& c, float r);
bool BoxInFrustum(const ViewFrustum& f, const CVector& lo, const CVector& hi);
// The sphere test of the scene's camera: the frustum and the view distance
// (ViewDistance[0] from the eye, when positive).
bool SphereInView(QOR& s, const CVector& c, float r);


// Object n of scene q of the table the clone type names (world for 0 and
// 1, added for 2 and 3); null when the slot is outside the table or empty.
CObject3D* CloneSource(QOR& q, uint8_t type, int n);
// Clone c of q becomes an empty clone (QOR::resetClone) of object n of the
// given type, with its tag recomputed at the next draw, and the clone count
// grows to c + 1 when it was not past c. False, with nothing changed, for a
// clone number outside the table or an object CloneSource refuses.
bool AssignClone(QOR& q, int c, int n, uint8_t type);

// The storage of a text argument that a built-in writes into: its buffer
// and capacity in bytes (the terminating NUL included); no storage for a
// literal of the program or a variable without text.
struct TextDest {
  char* s = nullptr;
  int32_t cap = 0;
};
TextDest TextOf(Variable& v);
// Copies src into d whole; false, with d unchanged, when it does not fit
// or d has no storage.
bool PutText(TextDest d, const char* src);

// Whether the box of world object n, or of added object n moved by its
// matrix, reaches into the frustum (false for an empty slot).
bool WorldBoxIn(QOR& s, const ViewFrustum& f, int n);
bool AddedBoxIn(QOR& s, const ViewFrustum& f, int n);

// Searches reach no object farther than this from the point.
constexpr float kSearchRadius = 1000000.0f;

// Where the scene draws an object: the translation of M while the matrix
// is used as stored, else Coo.
CVector DrawnPosition(const CObject3D& o);
// The added object nearest to p (at its drawn position) among those keep
// accepts, the lowest number of equal distances; -1 when none is within
// the search radius.
using AddedFilter = std::function<bool(int, const CObject3D&)>;
int ClosestAdded(QOR& s, const CVector& p, const AddedFilter& keep);
// The first world object whose box holds p strictly, or -1.
int WorldHolding(QOR& s, const CVector& p);

// The box [lo, hi] against the view pyramid F (the eye and the four
// corners at unit depth, as C3DAPIBASE::GetFrustum gives them): true when
// the eye lies strictly inside the box or no side plane has all eight
// corners outside; false for a NaN box.
bool BoxInPyramid(const float* F, const CVector& eye, const CVector& lo, const CVector& hi);
// The pyramid's apex and the unit normals of its four sides, and the box
// test on them.
struct PyramidPlanes {
  CVector apex;
  CVector normal[4];
};
PyramidPlanes PyramidSides(const float* F);
bool BoxInSides(const PyramidPlanes& P, const CVector& eye, const CVector& lo, const CVector& hi);

}  // namespace builtins
