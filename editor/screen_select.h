#pragma once
// Selection by screen regions: the vertices, faces or objects of the scene
// that a dragged rectangle or circle covers. One set of rules serves them
// all and the live overlays (region_overlays.h) and the mapping window
// (mapping_window.h): the target object, its pose, the facing sign, the
// candidates, the projection, the two region tests and how a gesture
// combines with the selection before it. The vertex selection is `Fixed`
// of the vertices; `mark` holds the selection as it stood when the drag
// began, which the caller of a gesture fills before each call (building a
// vertex buffer rewrites it).
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

class C3DAPIBASE;
class CObject3D;
class QOR;

// Non-zero: only vertices of faces turned to the camera may be selected.
extern int32_t FILTER_CULLING;
// How a gesture combines with the previous selection: 1 intersect, 2 add,
// 666 subtract, anything else replace (0 at start).
extern int32_t LASTQ;
constexpr int32_t LASTQ_INTERSECT = 1, LASTQ_ADD = 2, LASTQ_SUBTRACT = 666;
// Screen centre of the last face-selection region.
extern CVector2 CenterSelected;

// A region from two opposite corners in any order; points strictly inside
// count. The circle is the ellipse inscribed in the rectangle, scaled to a
// circle of half its width.
struct ScreenRegion {
  float xmin, xmax, ymin, ymax;
  bool circle;
  static ScreenRegion Rect(int x1, int y1, int x2, int y2);
  static ScreenRegion Circle(int x1, int y1, int x2, int y2);
  bool Inside(float sx, float sy) const;
  float cx() const { return 0.5f * (xmin + xmax); }
  float cy() const { return 0.5f * (ymin + ymax); }
};

// A world point through the render API's view, projection and viewport
// matrices, each step divided by its w: window pixels.
CVector2 SelectionProject(const C3DAPIBASE& api, const CVector& p);
// The same projection for many points: where the view and viewport steps
// keep w at 1 (affine matrices, as the API builds them) the three matrices
// are one product and one division, else the three steps.
struct SelectionProjector {
  explicit SelectionProjector(const C3DAPIBASE& api);
  CVector2 operator()(const CVector& p) const;
  const C3DAPIBASE& api;
  CMatrix M;
  bool fused;
};
// The selected object of the table TOGGLE_ADDED chooses, or null.
CObject3D* SelectionTarget(QOR& scene);
// Entry `index` of that table, or null.
CObject3D* SelectionObject(QOR& scene, int index);
// How the tools bring the target to its current pose, and the facing sign
// they then use (1, or -1 for faces that point inward).
enum class SelectionPose {
  Vertices,  // a tree poses a world object; sign -1 for a positive property
  Faces,     // as Vertices, sign -1 also for a tree; splat objects placed
  Plain,     // no tree pose: CObject3D::Calculate for every object
};
int PoseSelection(QOR& scene, CObject3D* o, int index, SelectionPose kind);
// Candidate flags in the vertices' `tag`: all 1 without FILTER_CULLING,
// else 1 only for the corners of faces whose NormCalc . view x sign < 0.
void MarkCandidates(CObject3D* o, int sign);
// The new selection of one vertex under the mode (LASTQ's meaning), from
// its candidate flag, its previous state, the region test and what it
// holds now (the subtract mode keeps that where the previous state is 0).
int CombineSelection(int32_t mode, int candidate, int previous, bool inside, int current);
// True when a face faces the camera for the candidate rule (view direction
// vd, facing sign e).
inline bool FacesCamera(const CVector& n, const CVector& vd, int e) {
  return (n.x * vd.x + n.y * vd.y + n.z * vd.z) * float(e) < 0;
}
// normalise(Target - Camera).
CVector SelectionViewDirection();

// Vertex selection in a rectangle or in the circle inscribed in it.
void SelectVertices(QOR& scene, int x1, int y1, int x2, int y2);
void SelectVerticesCircle(QOR& scene, int x1, int y1, int x2, int y2);
// The vertex nearest the centre of a small rectangle, over the selected and
// the second selected object; 1 when one was marked.
int SelectVertices2(QOR& scene, int x1, int y1, int x2, int y2);
// Face selection (face `tag`) by the centroid and the centroid-corner
// midpoints of each face.
void SelectVerticesSelectingFaces(QOR& scene, int x1, int y1, int x2, int y2);
void SelectVerticesSelectingFacesCircle(QOR& scene, int x1, int y1, int x2, int y2);
// Toggles WorldObjectSelected of every object drawn this frame that the
// rectangle touches.
void SelectObjects(QOR& scene, int x1, int y1, int x2, int y2);
