#pragma once
// The collision queries of the scripts, without script types: segments and
// spheres against the faces of one mesh, in its calculated state, placed by
// a matrix the caller gives, or deformed by the quarter height grid; the
// face filters (texture switches, the closeness margins, the facing rule),
// the choice among several hits, and the last collision record they fill.
//
// A query never answers from a number that is not finite: a NaN or
// infinite point, direction or radius meets nothing, and a crossing whose
// point is not finite is never taken.
#include <cstdint>
#include <vector>

#include "foundation/matrix.h"
#include "mesh/face_boxes.h"
#include "mesh/object3d.h"
#include "scene/collision_record.h"

class QOR;

namespace collide {

constexpr float DEFAULT_MINIMAL_RADIUS = 3.0f;
// The closeness margin of the ray queries around their start
// (minimalCollide); kept from scene to scene.
extern float MinimalRadius;

bool Finite(const CVector& v);
bool Finite(float f);

// Whether faces of texture t take part in the filtered queries; a texture
// number outside the switch table always does.
bool TextureOn(const QOR& s, int t);
// Scene start: TEST_UP and TEST_DOWN back to 1 and 100, every texture on,
// the stand-in ("NAV%d" for world object i, "NAVADD%d" for added object i)
// of each object looked up by name.
void CollisionScriptStart(QOR& s);
// The added object standing in for world or added object n, or null.
CObject3D* NavMesh(const QOR& s, bool world, int n);

// The segment of a directional query from v along dir (normalised; a zero
// vector stays zero): A = v - TEST_UP dir to B = v + TEST_DOWN dir. False
// for a point or direction that is not finite.
struct Query {
  CVector v{0, 0, 0}, dir{0, 0, 0}, A{0, 0, 0}, B{0, 0, 0};
};
bool MakeQuery(const CVector& v, const CVector& dir, Query& q);

// Which of several hits a query keeps.
enum class Pick : uint8_t {
  Last,       // every hit replaces the kept one: the last in face order wins
  AlongDir,   // dot(hit - start, dir) strictly below the best (1,000,000)
  Distance,   // |hit - start|^2 strictly below the best (1,000,000)
  SmallestY,  // hit y strictly below the best (the caller's start value)
};
struct Choice {
  Pick pick = Pick::Last;
  CVector start{0, 0, 0}, dir{0, 0, 0};
  float best = 1000000.0f;
  bool accept(const CVector& p);
};

// Which faces take part.
// Front: dot(N, dir) < 0 (a NaN counts); StateAware: the same, or dot > 0
// for a mesh whose state is set; Ground: the normal's y below -0.3;
// GroundStateAware: that y's sign turned for a mesh whose state is set.
enum class Facing : uint8_t { Any, Front, StateAware, Ground, GroundStateAware };
enum class Close : uint8_t {
  None,
  Margin,   // face centroid within MinimalRadius + face radius of the point, x y z
  Ball,     // within r + face radius, x y z
  Ground,   // within r + face radius, x z
  Radius,   // within the face radius, x z (centroid by 0.333333)
};
struct FaceRule {
  Facing facing = Facing::Any;
  bool texture = false;
  Close close = Close::None;
  CVector point{0, 0, 0};
  float r = 0;
};

// Where a mesh's faces are: its calculated positions and normals, or its
// model positions times M with normals times the 3 x 3 part of N.
struct Placement {
  bool calculated = true;
  CMatrix M, N;
  static Placement Calculated();
  static Placement By(const CMatrix& M, const CMatrix& N);
};

// The placement matrices of the rows: identity, the rotation in degrees,
// then (when given) the scale, then the translation.
CMatrix RotateMove(const CVector& rot, const CVector& pos);
CMatrix RotateScaleMove(const CVector& rot, float scale, const CVector& pos);
CMatrix ScaleRotateMove(const CVector& scale, const CVector& rot, const CVector& pos);
CMatrix Rotation(const CVector& rot);

// The segment A, B against every face of m under the rule, in face order;
// each crossing is written to m's hit point, ratio and normal, and the ones
// the choice accepts to hit (with the face). True when one was accepted.
// For a mesh in its calculated state only the faces whose boxes the segment
// meets are walked: those of the tree passed (built on the calculated
// positions), else of the mesh's own (CalculatedFaceBoxes); the same
// answers. Meshes placed by a matrix are scanned whole.
bool CollideMesh(const QOR& s, CObject3D& m, const Placement& at, const CVector& A, const CVector& B,
                 const FaceRule& rule, Choice& c, MeshHit& hit, const FaceBoxTree* tree = nullptr);
// The same for m placed by M (normals by the rotation R), facing the query
// direction under the state-aware rule when stateAware, else from the
// front. The segment is brought into model space: the mesh's calculated
// copies are not read or written. False as well for an M without inverse.
// Only the faces whose stored boxes the model-space segment meets are
// walked: those of the tree passed (built on the stored positions), else
// of the mesh's own (StoredFaceBoxes); the same answers.
bool CollidePlaced(CObject3D& m, const CMatrix& M, const CMatrix& R, const Query& q, bool stateAware, Choice& c,
                   MeshHit& hit, const FaceBoxTree* tree = nullptr);
// The sphere (Q, r) against the faces of m: each face's segment runs from
// Q - TEST_UP Nf to Q + TEST_DOWN Nf along its normal Nf; a crossing closer
// to Q than r, at a ratio above 0, is kept (the last in face order).
// For a mesh in its calculated state only the faces whose boxes meet the
// sphere's box are walked (the tree passed, else CalculatedFaceBoxes; the
// same answers).
bool BallMesh(const QOR& s, CObject3D& m, const Placement& at, const CVector& Q, float r, bool texture, Close close,
              MeshHit& hit, const FaceBoxTree* tree = nullptr);

// The last collision record gets the hit with the world and added slots
// and the result vector.
void Record(const MeshHit& h, int world, int added, const CVector& result = {0, 0, 0});

// The segment of q against the faces of m at the positions `at` (one a
// vertex, in scene space): texture on, the corners' centre (by 0.333333)
// within the face radius of q.v in x and z, facing dir by the corners'
// own normal, |det| at least 0.00001; the last crossing in face order,
// with that normal of unit length (a normal of no length stays as it is).
bool CollideDeformed(const QOR& s, const CObject3D& m, const std::vector<CVector>& at, const Query& q, MeshHit& hit);

// Every crossing of the segment with m's faces at the positions `at`, both
// sides alike (texture on, centre within the face radius of q.v in x and
// z; `wall` keeps only faces whose unit normal has |y| < 0.3), sorted by
// height (ties in face order). `last` is the last crossing in face order;
// point and normal are the lower crossing of the highest pair of
// neighbours whose lower face has q.v not in front and whose upper face
// has it in front, else the last crossing's. True when one was crossed.
struct StageAnswer {
  MeshHit last;
  CVector point{0, 0, 0}, normal{0, 0, 0};
};
// With `faces` (ascending), only those faces are walked, and `at` needs
// entries only for their corners: the same answer when the list holds every
// face the segment can cross.
bool CollideStage(const QOR& s, const CObject3D& m, const std::vector<CVector>& at, const Query& q, bool wall,
                  StageAnswer& answer, const std::vector<int32_t>* faces = nullptr);
// The face boxes of m's stored positions, kept from one scene start (which
// forgets them) to the next and rebuilt when m's change count, arrays or
// counts differ; null for a mesh without usable faces, and for the first
// query after a change (that one scans every face: a mesh changed between
// every two queries never pays for a build).
const FaceBoxTree* StoredFaceBoxes(const CObject3D& m);
// The same on the calculated positions (Calc), rebuilt as well when the
// change count moves, which Calculate advances when a position moved.
const FaceBoxTree* CalculatedFaceBoxes(const CObject3D& m);

// ---- the quarter height grid ----
// Four rows of four heights over a rectangle of the x-z plane from mini,
// of size bound (x and z), split into 3 x 3 bilinear cells. Process-wide,
// zero at start, never reset by a scene.
extern CVector4 QuarterRows[4];
struct QuarterGrid {
  CVector mini{0, 0, 0}, bound{0, 0, 0};
  float keof = 0;      // the warp of the interpolation parameters
  bool warped = false;
};
// The height at p.x, p.z (p.y is not read). A bound of 0 on an axis gives
// that axis's parameter 0.
float QuarterHeight(const QuarterGrid& g, const CVector& p);

// The quarter collision queries of added objects.
enum class QuarterForm : uint8_t {
  Placed,      // every vertex displaced, rotated and moved; faces filtered on the result
  Position,    // filtered on model positions around O - coo; only the faces left displaced
  NoTest,      // every vertex displaced and moved; no placement, closeness or facing test
};
struct QuarterQuery {
  Query q;
  QuarterGrid grid;
  CVector dec{0, 0, 0}, coo{0, 0, 0}, rot{0, 0, 0};
  QuarterForm form = QuarterForm::Placed;
};
// The last face in face order the segment crosses on m deformed by the
// grid, its point in scene coordinates and its normal of unit length (a
// normal of no length stays as it is). The origin outside 0.5 |bound| of
// coo in x or z meets nothing (but for NoTest).
bool CollideQuarter(const QOR& s, const CObject3D& m, const QuarterQuery& qq, MeshHit& hit);

}  // namespace collide
