// The collision queries of the scripts over one mesh at a time. Faces are
// walked in index order; the filters run cheapest first (texture switch,
// closeness of the face's centre, facing), then the segment test.
#include "scene/collision_query.h"
#include "scene/scene_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "scene/classQOR.h"
#include "script/runtime/script_globals.h"

namespace collide {

float MinimalRadius = DEFAULT_MINIMAL_RADIUS;
CVector4 QuarterRows[4] = {};

namespace {

constexpr float THIRD = 0.33333334f;          // the float nearest 1/3
constexpr float THIRD_SHORT = 0.333333f;      // the quarter queries' centroid factor
constexpr float QUARTER_DET_MIN = 0.00001f;   // the quarter segment test's fixed limit
constexpr float BAND_1 = 0.333f, BAND_2 = 0.666f, BAND_SCALE = 3.003003f;
// Faces whose normal's y is below this are ground for the placement queries.
constexpr float GROUND_NORMAL_Y = -0.3f;
// Faces whose unit normal's |y| is below this are walls for the stage queries.
constexpr float WALL_NORMAL_Y = 0.3f;

// The face's three corners and its normal where the placement puts them.
struct Corners {
  CVector q0, q1, q2, n;
};

Corners corners_of(const CFace& f, const Placement& at) {
  if (at.calculated) return {f.v0->Calc, f.v1->Calc, f.v2->Calc, f.NormCalc};
  return {f.v0->Stok * at.M, f.v1->Stok * at.M, f.v2->Stok * at.M, Rotated(f.Norm, at.N)};
}

bool faces_ready(const CObject3D& m) { return m.nFaces > 0 && m.Faces && m.Vertices; }
bool corners_ready(const CFace& f) { return f.v0 && f.v1 && f.v2; }

// The centroid of the corners (by `third`) within margin + the face's
// radius of p on x, z and (with_y) y, bounds included; the face's radius is
// the largest distance of a corner from the centroid.
bool close_to(const Corners& c, const CVector& p, float margin, bool with_y, float third) {
  const CVector m = (c.q0 + c.q1 + c.q2) * third;
  // The largest axis distance first: the face radius is needed only when
  // it passes the margin alone.
  const float dx = std::fabs(m.x - p.x), dz = std::fabs(m.z - p.z), dy = with_y ? std::fabs(m.y - p.y) : 0.0f;
  if (std::isnan(dx) || std::isnan(dy) || std::isnan(dz)) return false;
  const float far = std::fmax(dx, std::fmax(dy, dz));
  if (far <= margin) return true;
  const float r2 = std::fmax((c.q0 - m).NormeCarree(), std::fmax((c.q1 - m).NormeCarree(), (c.q2 - m).NormeCarree()));
  return far <= margin + std::sqrt(r2);
}

bool passes_close(const FaceRule& rule, const Corners& c) {
  switch (rule.close) {
    case Close::None: return true;
    case Close::Margin: return close_to(c, rule.point, MinimalRadius, true, THIRD);
    case Close::Ball: return close_to(c, rule.point, rule.r, true, THIRD);
    case Close::Ground: return close_to(c, rule.point, rule.r, false, THIRD);
    case Close::Radius: return close_to(c, rule.point, 0.0f, false, THIRD_SHORT);
  }
  return true;
}

// Plain form: dot < 0 (a NaN counts); reversed form (state set): dot > 0.
bool faces_query(Facing facing, int state, const CVector& n, const CVector& dir) {
  const float d = n.dot(dir);
  switch (facing) {
    case Facing::Any: return true;
    case Facing::Front: return !(d >= 0.0f);
    case Facing::StateAware: return state != 0 ? d > 0.0f : !(d >= 0.0f);
    case Facing::Ground: return n.y < GROUND_NORMAL_Y;
    case Facing::GroundStateAware: return (state != 0 ? -n.y : n.y) < GROUND_NORMAL_Y;
  }
  return true;
}

void keep_on_mesh(CObject3D& m, const MeshHit& h) {
  m.hitPoint = h.point;
  m.hitRatio = h.ratio;
  m.hitNormal = h.normal;
}

}  // namespace

bool Finite(float f) { return std::isfinite(f); }
bool Finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool TextureOn(const QOR& s, int t) {
  if (t < 0 || t >= QOR_TEXTURE_TEST_FLAGS) return true;
  return s.TexturesTest[t] != 0;
}

namespace {

struct StoredBoxes {
  const CVertex* vertices = nullptr;
  const CFace* faces = nullptr;
  int nv = -1, nf = -1;
  uint32_t changes = 0;
  CVector sample[3];  // the first, middle and last positions at the build
  FaceBoxTree tree;
  bool seen = false;          // a query met the mesh at change count seen_changes
  uint32_t seen_changes = 0;  // without a tree
};

const CVector& position(const CVertex& v, FaceBoxTree::Source source) {
  return source == FaceBoxTree::Source::Stored ? v.Stok : v.Calc;
}

void take_samples(const CObject3D& m, FaceBoxTree::Source source, CVector* out) {
  const int k[3] = {0, m.nVertices / 2, m.nVertices - 1};
  for (int i = 0; i < 3; i++) out[i] = position(m.Vertices[k[i]], source);
}

bool same_samples(const CObject3D& m, FaceBoxTree::Source source, const CVector* kept) {
  CVector now[3];
  take_samples(m, source, now);
  for (int i = 0; i < 3; i++)
    if (std::memcmp(&now[i], &kept[i], sizeof(CVector)) != 0) return false;
  return true;
}

// By mesh, one list a source; emptied at each scene start, so a mesh freed
// with its scene and another made at the same place never meet a tree of
// the first.
std::vector<std::pair<const CObject3D*, std::unique_ptr<StoredBoxes>>> stored_boxes, calculated_boxes;

// m's tree on the source's positions, built again when m's change count,
// arrays, counts or sample positions differ from the build's.
const FaceBoxTree* boxes_of(const CObject3D& m, FaceBoxTree::Source source) {
  if (!faces_ready(m) || m.nVertices <= 0) return nullptr;
  auto& list = source == FaceBoxTree::Source::Stored ? stored_boxes : calculated_boxes;
  StoredBoxes* e = nullptr;
  for (auto& p : list)
    if (p.first == &m) e = p.second.get();
  if (!e) {
    list.emplace_back(&m, std::make_unique<StoredBoxes>());
    e = list.back().second.get();
  }
  if (e->vertices != m.Vertices || e->faces != m.Faces || e->nv != m.nVertices || e->nf != m.nFaces ||
      e->changes != m.Modified.Changes() || e->tree.empty() || !same_samples(m, source, e->sample)) {
    // A mesh that changes between every two queries (an object moved each
    // frame) would pay a build for each: the first query after a change
    // scans every face, the second in a row on the same state builds.
    const bool seen = e->seen && e->seen_changes == m.Modified.Changes();
    *e = StoredBoxes();
    e->seen = true;
    e->seen_changes = m.Modified.Changes();
    if (!seen) return nullptr;
    if (!e->tree.Build(m, source)) return nullptr;
    e->vertices = m.Vertices;
    e->faces = m.Faces;
    e->nv = m.nVertices;
    e->nf = m.nFaces;
    e->changes = m.Modified.Changes();
    take_samples(m, source, e->sample);
  }
  return &e->tree;
}

// Calls visit(i, f) in ascending face order for the faces of a candidate
// list (ascending, as the face trees give them) when one is given, else for
// every face; numbers outside the mesh are left out.
template <class Visit>
void each_face(const CObject3D& m, const std::vector<int32_t>* faces, Visit&& visit) {
  const int count = faces ? (int)faces->size() : m.nFaces;
  for (int j = 0; j < count; j++) {
    const int i = faces ? (*faces)[(size_t)j] : j;
    if (i >= 0 && i < m.nFaces) visit(i, m.Faces[i]);
  }
}

}  // namespace

const FaceBoxTree* StoredFaceBoxes(const CObject3D& m) { return boxes_of(m, FaceBoxTree::Source::Stored); }

const FaceBoxTree* CalculatedFaceBoxes(const CObject3D& m) { return boxes_of(m, FaceBoxTree::Source::Calculated); }

void CollisionScriptStart(QOR& s) {
  stored_boxes.clear();
  calculated_boxes.clear();
  INTERSECT_UP = 1.0f;
  INTERSECT_DOWN = 100.0f;
  for (auto& f : s.TexturesTest) f = 1;
  LookUpNavMeshes(s);  // the stand-ins the queries and the props use
}

// The stand-in "NAV%d" / "NAVADD%d" the scene start found for the object
// (LookUpNavMeshes).
CObject3D* NavMesh(const QOR& s, bool world, int n) {
  if (n < 0 || n >= QOR_MAX_OBJECTS || n >= (world ? s.nbWorldObjects : s.nbAddedObjects)) return nullptr;
  const CObject3D* o = world ? s.WorldObjects[n] : s.AddedObjects[n];
  const int k = o ? o->NavMesh : -1;
  if (k < 0 || k >= s.nbAddedObjects || k >= QOR_MAX_OBJECTS) return nullptr;
  return s.AddedObjects[k];
}

bool MakeQuery(const CVector& v, const CVector& dir, Query& q) {
  if (!Finite(v) || !Finite(dir) || !Finite(INTERSECT_UP) || !Finite(INTERSECT_DOWN)) return false;
  CVector d = dir;
  d.Normalise();
  if (!Finite(d)) return false;
  q.v = v;
  q.dir = d;
  q.A = v - d * INTERSECT_UP;
  q.B = v + d * INTERSECT_DOWN;
  return true;
}

bool Choice::accept(const CVector& p) {
  if (!Finite(p)) return false;
  float k = 0;
  switch (pick) {
    case Pick::Last: return true;
    case Pick::AlongDir: k = (p - start).dot(dir); break;
    case Pick::Distance: k = (p - start).NormeCarree(); break;
    case Pick::SmallestY: k = p.y; break;
  }
  if (!(k < best)) return false;
  best = k;
  return true;
}

Placement Placement::Calculated() {
  Placement p;
  p.calculated = true;
  p.M.Id();
  p.N.Id();
  return p;
}

Placement Placement::By(const CMatrix& M, const CMatrix& N) {
  Placement p;
  p.calculated = false;
  p.M = M;
  p.N = N;
  return p;
}

CMatrix RotateMove(const CVector& rot, const CVector& pos) {
  CMatrix M;
  M.Id();
  M.RotationDegre(rot);
  M.Translation(pos);
  return M;
}

CMatrix RotateScaleMove(const CVector& rot, float scale, const CVector& pos) {
  CMatrix M;
  M.Id();
  M.RotationDegre(rot);
  M.Scaling(scale, scale, scale);
  M.Translation(pos);
  return M;
}

CMatrix ScaleRotateMove(const CVector& scale, const CVector& rot, const CVector& pos) {
  CMatrix M;
  M.Id();
  M.Scaling(scale);
  M.RotationDegre(rot);
  M.Translation(pos);
  return M;
}

CMatrix Rotation(const CVector& rot) {
  CMatrix R;
  R.Id();
  R.RotationDegre(rot);
  return R;
}

bool CollideMesh(const QOR& s, CObject3D& m, const Placement& at, const CVector& A, const CVector& B,
                 const FaceRule& rule, Choice& c, MeshHit& hit, const FaceBoxTree* tree) {
  if (!faces_ready(m) || !Finite(A) || !Finite(B)) return false;
  CVector dir = B - A;
  dir.Normalise();
  bool found = false;
  // A crossing lies in its face's box: only the faces whose boxes the
  // segment meets, in the same ascending order.
  thread_local std::vector<int32_t> met;
  if (!tree && at.calculated) tree = CalculatedFaceBoxes(m);
  const bool walked = tree && !tree->empty() && at.calculated;
  if (walked) tree->Segment(A, B, met);
  each_face(m, walked ? &met : nullptr, [&](int i, const CFace& f) {
    if (!corners_ready(f)) return;
    if (rule.texture && !TextureOn(s, f.nT)) return;
    const Corners k = corners_of(f, at);
    if (!faces_query(rule.facing, m.Status, k.n, dir)) return;
    if (!passes_close(rule, k)) return;
    MeshHit h;
    if (!SegmentTriangleHit(A, B, k.q0, k.q1, k.q2, h.point, h.ratio)) return;
    h.normal = k.n;
    h.face = i;
    keep_on_mesh(m, h);
    if (!c.accept(h.point)) return;
    hit = h;
    found = true;
  });
  return found;
}

bool CollidePlaced(CObject3D& m, const CMatrix& M, const CMatrix& R, const Query& q, bool stateAware, Choice& c,
                   MeshHit& hit, const FaceBoxTree* tree) {
  if (!faces_ready(m)) return false;
  const float det = M.Determinant3x3();
  if (!(std::fabs(det) > 0.0f) || !std::isfinite(det)) return false;
  const CMatrix inv = M.Inverse4x4();
  const CVector a = q.A * inv, b = q.B * inv;
  if (!Finite(a) || !Finite(b)) return false;
  const Facing facing = stateAware ? Facing::StateAware : Facing::Front;
  // dot(Norm R, dir) = dot(Norm, dir R^T): the direction brought back once.
  const float* r = R.m;
  const CVector back{r[0] * q.dir.x + r[1] * q.dir.y + r[2] * q.dir.z, r[4] * q.dir.x + r[5] * q.dir.y + r[6] * q.dir.z,
                     r[8] * q.dir.x + r[9] * q.dir.y + r[10] * q.dir.z};
  bool found = false;
  thread_local std::vector<int32_t> near;
  if (!tree) tree = StoredFaceBoxes(m);
  const bool walked = tree && !tree->empty();
  if (walked) tree->Segment(a, b, near);
  each_face(m, walked ? &near : nullptr, [&](int i, const CFace& f) {
    if (!corners_ready(f)) return;
    if (!faces_query(facing, m.Status, f.Norm, back)) return;
    const CVector n = Rotated(f.Norm, R);
    MeshHit h;
    CVector local;
    if (!SegmentTriangleHit(a, b, f.v0->Stok, f.v1->Stok, f.v2->Stok, local, h.ratio)) return;
    // The crossing's fraction of the segment is the same in both spaces.
    h.point = local * M;
    h.normal = n;
    h.face = i;
    keep_on_mesh(m, h);
    if (!c.accept(h.point)) return;
    hit = h;
    found = true;
  });
  return found;
}

bool BallMesh(const QOR& s, CObject3D& m, const Placement& at, const CVector& Q, float r, bool texture, Close close,
              MeshHit& hit, const FaceBoxTree* tree) {
  if (!faces_ready(m) || !Finite(Q) || !Finite(r)) return false;
  FaceRule rule;
  rule.close = close;
  rule.point = Q;
  rule.r = r;
  bool found = false;
  // A kept crossing lies within r of Q on the face: only faces whose boxes
  // reach the sphere's box can give one.
  thread_local std::vector<int32_t> near;
  if (!tree && at.calculated) tree = CalculatedFaceBoxes(m);
  const bool walked = tree && !tree->empty() && at.calculated;
  if (walked) tree->Box(Q - CVector{r, r, r}, Q + CVector{r, r, r}, near);
  each_face(m, walked ? &near : nullptr, [&](int i, const CFace& f) {
    if (!corners_ready(f)) return;
    if (texture && !TextureOn(s, f.nT)) return;
    const Corners k = corners_of(f, at);
    if (!passes_close(rule, k)) return;
    const CVector A = Q - k.n * INTERSECT_UP, B = Q + k.n * INTERSECT_DOWN;
    MeshHit h;
    if (!SegmentTriangleHit(A, B, k.q0, k.q1, k.q2, h.point, h.ratio)) return;
    h.normal = k.n;
    h.face = i;
    keep_on_mesh(m, h);
    const float d2 = (h.point - Q).NormeCarree();
    if (!(d2 < r * r) || !(h.ratio > 0.0f) || !Finite(h.point)) return;
    hit = h;
    found = true;
  });
  return found;
}

void Record(const MeshHit& h, int world, int added, const CVector& result) {
  LastCollision.point = h.point;
  LastCollision.normal = h.normal;
  LastCollision.face = h.face;
  LastCollision.world = world;
  LastCollision.added = added;
  LastCollision.result = result;
  LastCollision.ratio = h.ratio;
}

// ---- the quarter grid ----

namespace {

float clamp01(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

// Band (0, 1 or 2) and local parameter of a grid coordinate.
void band(float u, int& i, float& s) {
  if (u < BAND_1) i = 0;
  else if (u < BAND_2) i = 1;
  else i = 2;
  s = clamp01(BAND_SCALE * u - (float)i);
}

float column(const CVector4& row, int i) {
  switch (i) {
    case 0: return row.x;
    case 1: return row.y;
    case 2: return row.z;
    default: return row.w;
  }
}

float warp(float t, float keof) { return t - keof * _M_sinf(TWO_PI * t); }

}  // namespace

float QuarterHeight(const QuarterGrid& g, const CVector& p) {
  const float u = g.bound.x != 0.0f ? (p.x - g.mini.x) / g.bound.x : 0.0f;
  const float w = g.bound.z != 0.0f ? (p.z - g.mini.z) / g.bound.z : 0.0f;
  int i, j;
  float s, r;
  band(w, j, r);
  band(u, i, s);
  if (g.warped) {
    r = warp(r, g.keof);
    s = warp(s, g.keof);
  }
  const CVector4 &A = QuarterRows[j], &B = QuarterRows[j + 1];
  const float left = column(A, i) + (column(B, i) - column(A, i)) * r;
  const float right = column(A, i + 1) + (column(B, i + 1) - column(A, i + 1)) * r;
  return left + (right - left) * s;
}

namespace {

// The hit normal scaled to unit length by the refined reciprocal square
// root; a normal of no length stays as it is.
CVector unit(const CVector& n) {
  const float l2 = n.NormeCarree();
  if (!(l2 > 0.0f) || !std::isfinite(l2)) return n;
  return n * rsqrt_refined(l2);
}

bool origin_near(const QuarterQuery& qq) {
  const float r = 0.5f * qq.grid.bound.Norme();
  const CVector& O = qq.q.v;
  return !(O.x < qq.coo.x - r || O.z < qq.coo.z - r || O.x > qq.coo.x + r || O.z > qq.coo.z + r);
}

}  // namespace

bool CollideDeformed(const QOR& s, const CObject3D& m, const std::vector<CVector>& at, const Query& q, MeshHit& hit) {
  if (!faces_ready(m) || (int)at.size() < m.nVertices) return false;
  bool found = false;
  for (int i = 0; i < m.nFaces; i++) {
    const CFace& f = m.Faces[i];
    if (f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= m.nVertices || f.n1 >= m.nVertices || f.n2 >= m.nVertices) continue;
    if (!TextureOn(s, f.nT)) continue;
    Corners k{at[(size_t)f.n0], at[(size_t)f.n1], at[(size_t)f.n2], {0, 0, 0}};
    if (!close_to(k, q.v, 0.0f, false, THIRD_SHORT)) continue;
    k.n = cross(k.q1 - k.q0, k.q2 - k.q0);
    if (!(k.n.dot(q.dir) < 0.0f)) continue;
    MeshHit h;
    if (!SegmentTriangleHit(q.A, q.B, k.q0, k.q1, k.q2, h.point, h.ratio, QUARTER_DET_MIN)) continue;
    if (!Finite(h.point)) continue;
    h.normal = unit(k.n);
    h.face = i;
    hit = h;
    found = true;
  }
  return found;
}

bool CollideStage(const QOR& s, const CObject3D& m, const std::vector<CVector>& at, const Query& q, bool wall,
                  StageAnswer& answer, const std::vector<int32_t>* faces) {
  if (!faces_ready(m) || (int)at.size() < m.nVertices) return false;
  struct Crossing {
    CVector point, normal;
  };
  std::vector<Crossing> list;  // grows with the crossings: no fixed room to overrun
  each_face(m, faces, [&](int i, const CFace& f) {
    if (f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= m.nVertices || f.n1 >= m.nVertices || f.n2 >= m.nVertices) return;
    if (!TextureOn(s, f.nT)) return;
    Corners k{at[(size_t)f.n0], at[(size_t)f.n1], at[(size_t)f.n2], {0, 0, 0}};
    if (!close_to(k, q.v, 0.0f, false, THIRD_SHORT)) return;
    k.n = unit(cross(k.q1 - k.q0, k.q2 - k.q0));
    if (wall && !(std::fabs(k.n.y) < WALL_NORMAL_Y)) return;
    MeshHit h;
    if (!SegmentTriangleHit(q.A, q.B, k.q0, k.q1, k.q2, h.point, h.ratio)) return;
    if (!Finite(h.point)) return;
    h.normal = k.n;
    h.face = i;
    answer.last = h;
    list.push_back({h.point, h.normal});
  });
  if (list.empty()) return false;
  std::stable_sort(list.begin(), list.end(), [](const Crossing& a, const Crossing& b) { return a.point.y < b.point.y; });
  answer.point = answer.last.point;
  answer.normal = answer.last.normal;
  auto in_front = [&q](const Crossing& c) { return c.normal.dot(q.v - c.point) > 0.0f; };
  for (size_t i = 0; i + 1 < list.size(); i++)
    if (!in_front(list[i]) && in_front(list[i + 1])) {
      answer.point = list[i].point;
      answer.normal = list[i].normal;
    }
  return true;
}

bool CollideQuarter(const QOR& s, const CObject3D& m, const QuarterQuery& qq, MeshHit& hit) {
  if (!faces_ready(m) || !Finite(qq.dec) || !Finite(qq.coo) || !Finite(qq.rot) || !Finite(qq.grid.mini) ||
      !Finite(qq.grid.bound) || !Finite(qq.grid.keof))
    return false;
  if (qq.form != QuarterForm::NoTest && !origin_near(qq)) return false;
  auto displaced = [&qq](const CVector& p) { return p + qq.dec * QuarterHeight(qq.grid, p); };
  // Placed and NoTest displace every vertex first, into this query's own
  // copy; Position displaces the corners of the faces that pass.
  std::vector<CVector> at;
  const CMatrix M = RotateMove(qq.rot, qq.coo);
  if (qq.form != QuarterForm::Position) {
    at.resize((size_t)m.nVertices);
    for (int v = 0; v < m.nVertices; v++) {
      const CVector d = displaced(m.Vertices[v].Stok);
      at[(size_t)v] = qq.form == QuarterForm::Placed ? d * M : d + qq.coo;
    }
  }
  if (qq.form == QuarterForm::Placed) return CollideDeformed(s, m, at, qq.q, hit);
  const bool local = qq.form == QuarterForm::Position;
  const CVector A = local ? qq.q.A - qq.coo : qq.q.A, B = local ? qq.q.B - qq.coo : qq.q.B;
  const CVector O = local ? qq.q.v - qq.coo : qq.q.v;
  const Corners none{};
  bool found = false;
  for (int i = 0; i < m.nFaces; i++) {
    const CFace& f = m.Faces[i];
    if (!corners_ready(f) || f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= m.nVertices || f.n1 >= m.nVertices ||
        f.n2 >= m.nVertices)
      continue;
    if (!TextureOn(s, f.nT)) continue;
    Corners k = none;
    if (local) {
      const Corners model{f.v0->Stok, f.v1->Stok, f.v2->Stok, {0, 0, 0}};
      if (!close_to(model, O, 0.0f, false, THIRD_SHORT)) continue;
      k = {displaced(f.v0->Stok), displaced(f.v1->Stok), displaced(f.v2->Stok), {0, 0, 0}};
    } else {
      k = {at[(size_t)f.n0], at[(size_t)f.n1], at[(size_t)f.n2], {0, 0, 0}};
    }
    k.n = cross(k.q1 - k.q0, k.q2 - k.q0);
    if (qq.form == QuarterForm::NoTest) k.n = unit(k.n);
    else if (!(k.n.dot(qq.q.dir) < 0.0f)) continue;
    MeshHit h;
    if (!SegmentTriangleHit(A, B, k.q0, k.q1, k.q2, h.point, h.ratio, QUARTER_DET_MIN)) continue;
    if (local) h.point = h.point + qq.coo;
    if (!Finite(h.point)) continue;
    h.normal = unit(k.n);
    h.face = i;
    hit = h;
    found = true;
  }
  return found;
}

}  // namespace collide
