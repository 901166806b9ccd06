// Group-local mapping, and scaling and turning inside face groups.
#include "mesh/toolbox/groups.h"

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/group_boxes.h"

namespace {

constexpr float kTopOfTile = 0.94f;
constexpr float kLowV = 0.05f;
constexpr float kHorizontalLow = 0.06f;
constexpr float kFarLocal = 10000;
constexpr float kFarHeight = 100000;

void dispose(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

CVertex& corner(CObject3D* o, const CFace& f, int k) { return o->Vertices[k == 0 ? f.n0 : k == 1 ? f.n1 : f.n2]; }

// Vertex marks = the group (face tag 1 .. groups - 1) of the last face
// using the vertex, 0 for a vertex in no group; old marks never survive.
void mark_groups(CObject3D* o, int groups) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag < 1 || F.tag >= groups) continue;
    for (int k = 0; k < 3; k++) corner(o, F, k).tag = F.tag;
  }
}

// The group of vertex i, or -1 outside 1 .. groups - 1.
int group_of(const CObject3D* o, int i, int groups) {
  const int g = o->Vertices[i].tag;
  return g >= 1 && g < groups ? g : -1;
}

// The selected part (grouped and changed) and the kept part of a mesh.
struct Split {
  CObject3D* source = nullptr;
  CObject3D* kept = nullptr;
};

bool has_nan_corner(CObject3D* o, const CFace& f) {
  for (int k = 0; k < 3; k++)
    if (corner(o, f, k).Stok.nanish()) return true;
  return false;
}

Split split_selection(CObject3D* o) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    F.tag = has_nan_corner(o, F) ? 0 : F.tag2;
    n += F.tag != 0;
  }
  Split s;
  if (n > 0 && n < o->nFaces) {
    s.source = o->DuplicateSelected2(1);
    s.kept = o->DuplicateSelected2(0);
  } else {
    s.source = o->Duplicate2();
  }
  return s;
}

// The object's geometry replaced by that of `from`, which is freed.
void take_geometry(CObject3D* o, CObject3D* from) {
  std::swap(o->Vertices, from->Vertices);
  std::swap(o->Faces, from->Faces);
  std::swap(o->nVertices, from->nVertices);
  std::swap(o->nFaces, from->nFaces);
  std::swap(o->Keys, from->Keys);
  std::swap(o->nKeys, from->nKeys);
  dispose(from);
  o->SetFaces();
}

// The kept part takes the source (kept faces first) and the object takes
// the result; work fields cleared.
void merge(CObject3D* o, Split s, bool clearFaceSelection) {
  CObject3D* result = s.source;
  if (s.kept) {
    s.kept->Add(s.source);
    dispose(s.source);
    result = s.kept;
  }
  take_geometry(o, result);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0, o->Vertices[i].Fixed = 0;
  for (int f = 0; f < o->nFaces; f++) {
    o->Faces[f].tag = 0;
    if (clearFaceSelection) o->Faces[f].tag2 = 0;
  }
  o->Modified = 1;
}

// Numbers the groups of the source; with a mode-2 scaling the group-local
// heights go into Calc2 on the way. Answers G + 1.
int group_source(CObject3D* source, bool localHeights) {
  const int groups = localHeights ? MappingInsideGroups(source, -1) : source->TagSelectingFacesCloseNear();
  mark_groups(source, groups);
  return groups;
}

// Per-group scale factors: s, or 0.5 s (1 + k / 1000) for entries 0 .. G + 1.
std::vector<float> factors(int groups, float s, bool random) {
  std::vector<float> f(size_t(groups) + 1, s);
  if (random)
    for (float& x : f) x = 0.5f * s * (1 + float(DudedIzov::alea() % 1000) / 1000);
  return f;
}

struct Sum {
  CVector at{0, 0, 0};
  int n = 0;
  void add(const CVector& p) { at += p, n++; }
  CVector mean() const { return n ? at * (1.0f / float(n)) : at; }
};

// The pivot flags in the vertex tags: a corner whose value, less the whole
// part of its face's mean value, passes 0.94 (last face wins).
void pivot_flags(CObject3D* o, bool localHeights) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].mark = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    float value[3];
    for (int k = 0; k < 3; k++) value[k] = localHeights ? corner(o, F, k).Calc2.y : corner(o, F, k).Map.y;
    const float whole = std::trunc((value[0] + value[1] + value[2]) / 3);
    for (int k = 0; k < 3; k++) corner(o, F, k).mark = value[k] - whole > kTopOfTile ? 1 : 0;
  }
}

// A uniform scaling by f about the box centre, through the box's axes.
CMatrix box_scaling(const CPOB& box, float f) {
  CMatrix A, S, T, U;
  A.Id();
  const CVector axes[3] = {box.axisX, box.axisY, box.axisZ};
  for (int r = 0; r < 3; r++) A.m[4 * r] = axes[r].x, A.m[4 * r + 1] = axes[r].y, A.m[4 * r + 2] = axes[r].z;
  S.Id();
  S.Scaling(f, f, f);
  T.Id();
  T.Translation(box.centre * -1.0f);
  U.Id();
  U.Translation(box.centre);
  return T * A * S * A.Inverse4x4() * U;
}

void scale_inside(CObject3D* o, float s, int mode, bool random) {
  if (!o || o->nFaces == 0) return;
  Split split = split_selection(o);
  if (!split.source) {
    dispose(split.kept);
    return;
  }
  CObject3D* src = split.source;
  const int groups = group_source(src, mode == 2);
  const std::vector<float> f = factors(groups, s, random);
  if (mode == 3)
    for (int i = 0; i < src->nVertices; i++) src->Vertices[i].mark = 1;
  else
    pivot_flags(src, mode == 2);
  std::vector<Sum> all(size_t(groups) + 1), pivot(size_t(groups) + 1);
  for (int i = 0; i < src->nVertices; i++) {
    const int g = group_of(src, i, groups);
    if (g < 0) continue;
    all[size_t(g)].add(src->Vertices[i].Stok);
    if (src->Vertices[i].mark) pivot[size_t(g)].add(src->Vertices[i].Stok);
  }
  std::vector<CMatrix> M;
  if (mode == 3)
    for (int g = 0; g < groups; g++) {
      CMatrix I;
      I.Id();
      M.push_back(I);
      if (g == 0) continue;
      CPOB* box = POBFromBaseRaw(src, g);
      M.back() = box_scaling(*box, f[size_t(g)]);
      delete box;
    }
  for (int i = 0; i < src->nVertices; i++) {
    const int g = group_of(src, i, groups);
    if (g < 0) continue;
    CVector& p = src->Vertices[i].Stok;
    const float k = f[size_t(g)];
    if (mode == 0) {
      const CVector c = all[size_t(g)].mean();
      p = (p - c) * k + c;
    } else if (pivot[size_t(g)].n == 0) {
      continue;
    } else if (mode == 3) {
      p = p * M[size_t(g)];
    } else {
      const CVector c = pivot[size_t(g)].mean();
      p = (p - c) * k + c;
    }
  }
  merge(o, split, true);
}

void scale_vertical(CObject3D* o, float s, int end, bool random) {
  if (!o || o->nFaces == 0) return;
  Split split = split_selection(o);
  if (!split.source) {
    dispose(split.kept);
    return;
  }
  CObject3D* src = split.source;
  const int groups = group_source(src, false);
  const std::vector<float> f = factors(groups, s, random);
  std::vector<Sum> all(size_t(groups) + 1);
  std::vector<float> lo(size_t(groups) + 1, kFarHeight), hi(size_t(groups) + 1, -kFarHeight);
  for (int i = 0; i < src->nVertices; i++) {
    const int g = group_of(src, i, groups);
    if (g < 0) continue;
    const CVector& p = src->Vertices[i].Stok;
    all[size_t(g)].add(p);
    lo[size_t(g)] = std::fmin(lo[size_t(g)], p.y);
    hi[size_t(g)] = std::fmax(hi[size_t(g)], p.y);
  }
  for (int i = 0; i < src->nVertices; i++) {
    const int g = group_of(src, i, groups);
    if (g < 0) continue;
    const CVector c = all[size_t(g)].mean();
    const CVector pivot{c.x, end ? lo[size_t(g)] : hi[size_t(g)], c.z};
    CVector& p = src->Vertices[i].Stok;
    p = pivot + (p - pivot) * f[size_t(g)];
  }
  merge(o, split, true);
}

CMatrix frame_rows(const CVector& r0, const CVector& r1, const CVector& r2, const CVector& t) {
  CMatrix F;
  F.Id();
  const CVector rows[3] = {r0, r1, r2};
  for (int r = 0; r < 3; r++) F.m[4 * r] = rows[r].x, F.m[4 * r + 1] = rows[r].y, F.m[4 * r + 2] = rows[r].z;
  F.m[12] = t.x, F.m[13] = t.y, F.m[14] = t.z;
  return F;
}

// (v - lo) / (hi - lo), 0 across no extent.
float unit(float v, float lo, float hi) { return hi - lo > 0 ? (v - lo) / (hi - lo) : 0.0f; }

}  // namespace

int MappingInsideGroups(CObject3D* o, int mode) {
  if (!o) return 0;
  const int groups = mode < 0 ? o->TagSelectingFacesCloseNear() : o->TagSelectingFacesClose();
  if (groups < 1) return groups;
  std::vector<CVector> normal(size_t(groups), CVector{0, 0, 1});
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag >= 1 && o->Faces[f].tag < groups) normal[size_t(o->Faces[f].tag)] = o->Faces[f].Norm;
  mark_groups(o, groups);
  std::vector<Sum> sums(static_cast<size_t>(groups));
  for (int i = 0; i < o->nVertices; i++) {
    const int g = group_of(o, i, groups);
    if (g >= 0) sums[size_t(g)].add(o->Vertices[i].Stok);
  }
  CPOB* boxes = POBsFromBase(o, groups);
  std::vector<CMatrix> toLocal(static_cast<size_t>(groups));
  std::vector<CVector> lo(size_t(groups), CVector{kFarLocal, kFarLocal, kFarLocal});
  std::vector<CVector> hi(size_t(groups), CVector{-kFarLocal, -kFarLocal, -kFarLocal});
  for (int g = 0; g < groups; g++) {
    toLocal[size_t(g)].Id();
    if (g == 0 || sums[size_t(g)].n == 0) continue;
    const CPOB& b = boxes[g];
    CVector Y = b.axisX;
    float e = b.maxX;
    if (b.maxY >= e) Y = b.axisY, e = b.maxY;
    if (b.maxZ >= e) Y = b.axisZ;
    if (Y.y < 0) Y = Y * -1.0f;
    const CVector N = normal[size_t(g)];
    toLocal[size_t(g)] = frame_rows(cross(Y, N), Y, N, sums[size_t(g)].mean()).Inverse4x4();
  }
  delete[] boxes;
  for (int i = 0; i < o->nVertices; i++) {
    const int g = group_of(o, i, groups);
    if (g < 0) continue;
    CVertex& v = o->Vertices[i];
    v.Calc = v.Stok * toLocal[size_t(g)];
    CVector& l = lo[size_t(g)];
    CVector& h = hi[size_t(g)];
    l = {std::fmin(l.x, v.Calc.x), std::fmin(l.y, v.Calc.y), std::fmin(l.z, v.Calc.z)};
    h = {std::fmax(h.x, v.Calc.x), std::fmax(h.y, v.Calc.y), std::fmax(h.z, v.Calc.z)};
  }
  for (int i = 0; i < o->nVertices; i++) {
    const int g = group_of(o, i, groups);
    if (g < 0) continue;
    CVertex& v = o->Vertices[i];
    const float f = unit(v.Calc.x, lo[size_t(g)].x, hi[size_t(g)].x);
    const float h = unit(v.Calc.y, lo[size_t(g)].y, hi[size_t(g)].y);
    if (mode == 0) v.Map = {f, h};
    else v.Calc2 = {f, h, 0};
  }
  o->Modified = 1;
  return groups;
}

void AdaptToClamp2(CObject3D* o) {
  if (!o) return;
  const int groups = o->TagSelectingFacesClose();
  if (groups < 1) return;
  mark_groups(o, groups);
  std::vector<double> su(static_cast<size_t>(groups), 0), sv(static_cast<size_t>(groups), 0);
  std::vector<int> n(static_cast<size_t>(groups), 0);
  for (int i = 0; i < o->nVertices; i++) {
    const int g = group_of(o, i, groups);
    if (g < 0) continue;
    su[size_t(g)] += o->Vertices[i].Map.x, sv[size_t(g)] += o->Vertices[i].Map.y, n[size_t(g)]++;
  }
  const float keep = 1 - SMALLF2;
  for (int i = 0; i < o->nVertices; i++) {
    const int g = group_of(o, i, groups);
    if (g < 0) continue;
    const float au = float(su[size_t(g)] / n[size_t(g)]), av = float(sv[size_t(g)] / n[size_t(g)]);
    CVector2& m = o->Vertices[i].Map;
    m = {(m.x - au) * keep + au, (m.y - av) * keep + av};
  }
}

void BasicScaleInsideObjects(CObject3D* o, float s, int mode) { scale_inside(o, s, mode, false); }
void BasicScaleInsideObjectsRandom(CObject3D* o, float s, int mode) { scale_inside(o, s, mode, true); }
void BasicScaleInsideObjectsVertical(CObject3D* o, float s, int end) { scale_vertical(o, s, end, false); }
void BasicScaleInsideObjectsRandomVertical(CObject3D* o, float s, int end) { scale_vertical(o, s, end, true); }

void BasicRotationInsideObjectsRandom(CObject3D* o, float angle, int perVertex) {
  if (!o || o->nFaces == 0) return;
  const float a = angle / 2;
  o->SetMappingFacesFromVertices();
  CObject3D* copy = ConvertLinear(o, SMALLF, 100, 1);
  if (!copy) return;
  const int groups = copy->TagSelectingFacesClose();
  mark_groups(copy, groups);
  std::vector<Sum> sums(size_t(groups) + 1);
  for (int i = 0; i < copy->nVertices; i++) {
    const int g = group_of(copy, i, groups);
    if (g >= 0) sums[size_t(g)].add(copy->Vertices[i].Stok);
  }
  std::vector<CMatrix> turn(size_t(groups) + 1);
  for (int g = 1; g < groups; g++) {
    turn[size_t(g)].Id();
    if (!perVertex) turn[size_t(g)].RotationDegre(0, (1 + float(DudedIzov::alea() % 1000) / 1000) * a, 0);
  }
  for (int i = 0; i < copy->nVertices; i++) {
    const int g = group_of(copy, i, groups);
    if (g < 0) continue;
    CVertex& v = copy->Vertices[i];
    const CVector K = sums[size_t(g)].mean();
    CMatrix R = turn[size_t(g)];
    if (perVertex) {
      CVector h{v.Norm.x, 0, v.Norm.z};
      h.Normalise();
      const float c = dot(h, v.Norm);
      R.Id();
      R.RotationAngleVecteur(cross(v.Norm, h), std::acos(c > 1 ? 1.0f : c < -1 ? -1.0f : c));
    }
    v.Stok = K + (v.Stok - K) * R;
  }
  copy->SetMappingVerticesFromFaces();
  take_geometry(o, copy);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0, o->Vertices[i].Fixed = 0;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0;
  o->Modified = 1;
}

void ScaleKeepingInsideObjectsBasic(CObject3D* o, float dx, float dy, float dz, int low) {
  if (!o || o->nFaces == 0) return;
  CVector far{0, 0, 0};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    far = {std::fmax(far.x, f_abs(p.x)), std::fmax(far.y, f_abs(p.y)), std::fmax(far.z, f_abs(p.z))};
  }
  auto stretch = [](float d, float e) { return e > SMALLF2 ? (d + e) / e : 1.0f; };
  const CVector S{stretch(dx, far.x), stretch(dy, far.y), stretch(dz, far.z)};
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) n += (o->Faces[f].tag = o->Faces[f].tag2 ? 1 : 0);
  if (n == 0)
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  Split split;
  split.source = o->DuplicateSelected2(1);
  split.kept = o->DuplicateSelected2(0);
  if (!split.source || !split.kept || split.source->nFaces == 0 || split.kept->nFaces == 0) {
    dispose(split.source);
    dispose(split.kept);
    return;
  }
  CObject3D* src = split.source;
  const int groups = group_source(src, false);
  std::vector<Sum> pivot(size_t(groups) + 1);
  for (int i = 0; i < src->nVertices; i++) {
    const int g = group_of(src, i, groups);
    if (g >= 0 && (!low || src->Vertices[i].Map.y < kLowV)) pivot[size_t(g)].add(src->Vertices[i].Stok);
  }
  for (int i = 0; i < src->nVertices; i++) {
    const int g = group_of(src, i, groups);
    if (g < 0) continue;
    const CVector P = pivot[size_t(g)].mean();
    src->Vertices[i].Stok += CVector{P.x * S.x, P.y * S.y, P.z * S.z} - P;
  }
  merge(o, split, false);
}

void HorizontalInsideGroups(CObject3D* o, int topOnly) {
  if (!o) return;
  const int groups = o->TagSelectingFacesCloseNear();
  if (groups < 1) return;
  std::vector<CVector> normal(size_t(groups), CVector{0, 0, 0});
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = -1;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (F.tag < 1 || F.tag >= groups) continue;
    normal[size_t(F.tag)] = F.Norm;
    if (F.tag2)
      for (int k = 0; k < 3; k++) corner(o, F, k).tag = F.tag;
  }
  std::vector<Sum> lowSum(static_cast<size_t>(groups)), topSum(static_cast<size_t>(groups));
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    v.mark = 0;
    const int g = group_of(o, i, groups);
    if (g < 0) continue;
    if (v.Map.y < kHorizontalLow) lowSum[size_t(g)].add(v.Stok), v.mark = -1;
    if (v.Map.y > kTopOfTile) topSum[size_t(g)].add(v.Stok), v.mark = 1;
  }
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    const int g = group_of(o, i, groups);
    if (g < 0 || (topOnly && v.mark < 1)) continue;
    const CVector T = topSum[size_t(g)].mean();
    CVector N = normal[size_t(g)];
    N.Normalise();
    CVector D = lowSum[size_t(g)].mean() - T;
    if (D.Norme() > SMALLF2) D.Normalise();
    else D = {0, 1, 0};
    const float c = dot(D, N);
    // A normal opposite the group's direction (or none, from a degenerate
    // last face) gives no axis: a turn about a null axis would pull every
    // vertex onto the top end, so such groups turn about x.
    CVector axis = c > 0.9f ? CVector{1, 0, 0} : cross(D, N);
    if (axis.Norme() <= SMALLF) axis = {1, 0, 0};
    axis.Normalise();
    CMatrix R;
    R.Id();
    R.RotationAngleVecteur(axis, -std::acos(c > 1 ? 1.0f : c < -1 ? -1.0f : c) / 2);
    v.Stok = T + (v.Stok - T) * R;
  }
  o->Modified = 1;
}
