// Model copies in place of face groups.
#include "mesh/toolbox/replicate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/editing/generator.h"
#include "mesh/editing/pobfit.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"

namespace {


bool valid(const CObject3D& o, const CFace& f) {
  return f.n0 >= 0 && f.n0 < o.nVertices && f.n1 >= 0 && f.n1 < o.nVertices && f.n2 >= 0 && f.n2 < o.nVertices;
}

// Face tags 1 for the selected faces, 0 for the others; all 1 when none is
// selected. Answers the number selected.
int tags_from_selection(CObject3D* o) {
  int n = 0;
  for (int f = 0; f < o->nFaces; f++) n += (o->Faces[f].tag = o->Faces[f].tag2 != 0 ? 1 : 0);
  if (n == 0)
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 1;
  return n;
}

// The object's geometry replaced by that of `from`, which is freed.
void take_geometry(CObject3D* object, CObject3D* from) {
  std::swap(object->Vertices, from->Vertices);
  std::swap(object->Faces, from->Faces);
  std::swap(object->nVertices, from->nVertices);
  std::swap(object->nFaces, from->nFaces);
  std::swap(object->Keys, from->Keys);
  std::swap(object->nKeys, from->nKeys);
  DisposeObject(from);
  object->SetFaces();
}

CMatrix frame(const CVector& x, const CVector& y, const CVector& z, const CVector& t) {
  CMatrix M;
  M.Id();
  const CVector rows[3] = {x, y, z};
  for (int r = 0; r < 3; r++) M.m[4 * r] = rows[r].x, M.m[4 * r + 1] = rows[r].y, M.m[4 * r + 2] = rows[r].z;
  M.m[12] = t.x, M.m[13] = t.y, M.m[14] = t.z;
  return M;
}

CMatrix standing(const CVector& at, const CVector& d) {
  CMatrix M;
  M.Id();
  M.Orientation_y(at, d);
  return M;
}

// The accumulator for `copies` copies of the model; false past the int range.
bool room(int64_t copies, const CObject3D* model, int64_t extra, int& nv, int& nf) {
  const int64_t v = copies * model->nVertices + extra, f = copies * model->nFaces + extra;
  if (v > INT32_MAX || f > INT32_MAX) return false;
  nv = int(v), nf = int(f);
  return true;
}

// The placement of group g in the second mode: from the mean of its
// vertices with v below 0.05 towards those above 0.95. False when either
// set is empty.
bool texture_direction(CObject3D* leaves, int g, CMatrix& P, CMatrix& Q) {
  std::vector<char> marked(size_t(leaves->nVertices), 0);
  for (int f = 0; f < leaves->nFaces; f++) {
    const CFace& face = leaves->Faces[f];
    if (face.tag != g || !valid(*leaves, face)) continue;
    marked[size_t(face.n0)] = marked[size_t(face.n1)] = marked[size_t(face.n2)] = 1;
  }
  CVector B{0, 0, 0}, T{0, 0, 0};
  int nb = 0, nt = 0;
  for (int v = 0; v < leaves->nVertices; v++) {
    if (!marked[size_t(v)]) continue;
    const CVertex& p = leaves->Vertices[v];
    if (p.Map.y < 0.05f) B += p.Stok, nb++;
    if (p.Map.y > 0.95f) T += p.Stok, nt++;
  }
  if (nb == 0 || nt == 0) return false;
  B = B * (1.0f / float(nb));
  T = T * (1.0f / float(nt));
  CVector D = T - B;
  D.Normalise();
  P = standing(B, D);
  Q = standing(CVector{0, 0, 0}, D);
  return true;
}

int find(std::vector<int>& parent, int i) {
  while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
  return i;
}

// Numbers the groups of faces joined through corners at one position
// (squared distance below SMALLF) 1, 2 ... in the face tags, in the order
// of each group's first face; answers the count. Faces naming missing
// vertices get tag 0.
int tag_groups(CObject3D* o) {
  const int nv = o->nVertices;
  // Vertices at one position are joined by a sweep along x.
  std::vector<int> order(static_cast<size_t>(nv)), parent(static_cast<size_t>(nv));
  for (int i = 0; i < nv; i++) order[size_t(i)] = parent[size_t(i)] = i;
  // A position that is not a number sorts last and joins nothing.
  std::vector<float> key(static_cast<size_t>(nv));
  for (int i = 0; i < nv; i++) key[size_t(i)] = std::isnan(o->Vertices[i].Stok.x) ? INFINITY : o->Vertices[i].Stok.x;
  std::sort(order.begin(), order.end(), [&key](int a, int b) { return key[size_t(a)] < key[size_t(b)]; });
  const float reach = std::sqrt(SMALLF);
  for (int i = 0; i < nv; i++) {
    const CVector& p = o->Vertices[order[size_t(i)]].Stok;
    if (!std::isfinite(key[size_t(order[size_t(i)])])) break;
    for (int j = i + 1; j < nv; j++) {
      const CVector& q = o->Vertices[order[size_t(j)]].Stok;
      if (!(key[size_t(order[size_t(j)])] - p.x < reach)) break;
      if ((q - p).NormeCarree() < SMALLF) parent[size_t(find(parent, order[size_t(i)]))] = find(parent, order[size_t(j)]);
    }
  }
  // Faces join through their corners' vertex clusters.
  std::vector<int> faceOf(size_t(nv), -1), faceParent(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) faceParent[size_t(f)] = f;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    if (!valid(*o, face)) continue;
    for (int c : {face.n0, face.n1, face.n2}) {
      int& owner = faceOf[size_t(find(parent, c))];
      if (owner < 0) owner = f;
      else faceParent[size_t(find(faceParent, f))] = find(faceParent, owner);
    }
  }
  std::vector<int> number(size_t(o->nFaces), 0);
  int groups = 0;
  for (int f = 0; f < o->nFaces; f++) {
    if (!valid(*o, o->Faces[f])) {
      o->Faces[f].tag = 0;
      continue;
    }
    int& n = number[size_t(find(faceParent, f))];
    if (n == 0) n = ++groups;
    o->Faces[f].tag = n;
  }
  return groups;
}

}  // namespace

void ReplaceLeavesByReplicate(CObject3D* object, CObject3D* model, int mode) {
  if (!object || !model) return;
  object->awake();
  model->awake();
  tags_from_selection(object);
  CObject3D* leaves = object->DuplicateSelected2(1);
  CObject3D* kept = object->DuplicateSelected2(0);
  if (!leaves || !kept) {
    DisposeObject(leaves);
    DisposeObject(kept);
    return;
  }
  const int G = tag_groups(leaves);
  int nv = 0, nf = 0;
  if (!room(2 * (int64_t(G) + 1), model, 0, nv, nf)) {
    DisposeObject(leaves);
    DisposeObject(kept);
    return;
  }
  CObject3D* copy = model->Duplicate2();
  CGenerator gen(nv, nf);
  for (int g = 1; g <= G; g++) {
    CRGBA colour{1, 1, 1, 1};
    for (int f = 0; f < leaves->nFaces; f++)
      if (leaves->Faces[f].tag == g && valid(*leaves, leaves->Faces[f]))
        colour = leaves->Vertices[leaves->Faces[f].n0].Diffuse;
    CMatrix P, Q;
    if (mode == 0) {
      CPOB* box = genPob.POBFrom2zero(leaves, g, 0);
      P = frame(box->axisX, box->axisY, box->axisZ, box->centre);
      Q = frame(box->axisX, box->axisY, box->axisZ, CVector{0, 0, 0});
      FreePob(box);
    } else if (!texture_direction(leaves, g, P, Q)) {
      // A group without both ends abandons the whole operation.
      DisposeObject(copy);
      DisposeObject(leaves);
      DisposeObject(kept);
      return;
    }
    for (int v = 0; v < copy->nVertices; v++) {
      CVertex& p = copy->Vertices[v];
      p.Calc = p.Stok * P;
      p.NormCalc = Rotated(p.Norm, Q);
      p.Diffuse = colour;
    }
    for (int f = 0; f < copy->nFaces; f++) copy->Faces[f].NormCalc = Rotated(copy->Faces[f].Norm, Q);
    gen.AddCalc(copy);
  }
  DisposeObject(copy);
  CObject3D* copies = gen.pResObjet();
  for (int v = 0; v < copies->nVertices; v++) copies->Vertices[v].tag = 1;
  for (int f = 0; f < copies->nFaces; f++) copies->Faces[f].tag2 = 1;
  kept->Add(copies);
  DisposeObject(copies);
  DisposeObject(leaves);
  take_geometry(object, kept);
  for (int f = 0; f < object->nFaces; f++) object->Faces[f].tag = 0;
  object->Modified = 1;
}

void ReplaceGroupByReplicate(CObject3D* object, CObject3D* model) {
  if (!object || !model) return;
  object->awake();
  model->awake();
  tags_from_selection(object);
  CObject3D* leaves = object->DuplicateSelected2(1);
  CObject3D* kept = object->DuplicateSelected2(0);
  if (!leaves || !kept) {
    DisposeObject(leaves);
    DisposeObject(kept);
    return;
  }
  CPOB* box = genPob.POBFrom2zero(leaves, 1, 0);
  CVector mini, maxi;
  Box(model, mini, maxi);
  const float dx = maxi.x - mini.x, dy = maxi.y - mini.y, dz = maxi.z - mini.z;
  const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
  const float half[3] = {box->maxX, box->maxY, box->maxZ};
  // The first of tied axes: only a strictly smaller (larger) extent wins.
  const bool flat = dy < dx && dy < dz;
  int k = 0;
  for (int i = 1; i < 3; i++)
    if (flat ? half[i] < half[k] : half[i] > half[k]) k = i;
  CVector A = axes[k];
  A.Normalise();
  CVector c = box->centre;
  c.Normalise();
  if (dot(A, c) > 0) A = A * -1.0f;
  const CMatrix P = standing(box->centre, A), Q = standing(CVector{0, 0, 0}, A);
  FreePob(box);
  CObject3D* copy = model->Duplicate2();
  copy->Apply(P, Q);
  const int keptVertices = kept->nVertices, keptFaces = kept->nFaces;
  kept->Add(copy);
  DisposeObject(copy);
  DisposeObject(leaves);
  take_geometry(object, kept);
  for (int v = 0; v < object->nVertices; v++) object->Vertices[v].tag = v >= keptVertices ? 1 : 0;
  for (int f = 0; f < object->nFaces; f++) {
    object->Faces[f].tag = 0;
    object->Faces[f].tag2 = f >= keptFaces ? 1 : 0;
  }
  object->Modified = 1;
}

namespace {

bool nan_corner(const CObject3D& o, const CFace& f) {
  if (!valid(o, f)) return true;
  for (int i : {f.n0, f.n1, f.n2}) {
    const CVector& p = o.Vertices[i].Stok;
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) return true;
  }
  return false;
}

// The index of the smallest of the three extents, the later of ties.
int thinnest(const float e[3]) {
  int k = 0;
  for (int i = 0; i < 3; i++)
    if (e[i] <= e[(i + 1) % 3] && e[i] <= e[(i + 2) % 3]) k = i;
  return k;
}

// The turn about y (a multiple of 30 degrees, the first best) that brings
// the mean of the model's vertices with v below 0.25, laid by R at K,
// nearest to `target`. The identity when the model has no such vertex.
CMatrix best_turn(const CObject3D* model, const CMatrix& R, const CVector& K, const CVector& target) {
  CVector low{0, 0, 0};
  int n = 0;
  for (int v = 0; v < model->nVertices; v++)
    if (model->Vertices[v].Map.y < 0.25f) low += model->Vertices[v].Stok, n++;
  CMatrix T;
  T.Id();
  if (n == 0) return T;
  low = low * (1.0f / float(n));
  float best = 10000;
  int bestStep = 0;
  for (int m = 0; m < 12; m++) {
    CMatrix C;
    C.Id();
    C.RotationDegre(0, 30.0f * float(m), 0);
    C.Mul(R);
    const float d = (low * C + K - target).Norme();
    if (d < best) best = d, bestStep = m;
  }
  T.RotationDegre(0, 30.0f * float(bestStep), 0);
  return T;
}

}  // namespace

void ReplaceInsideReplicate(CObject3D* object, CObject3D* model, int random, int search, int upright) {
  if (!object || !model) return;
  object->awake();
  model->awake();
  CVector mini, maxi;
  Box(model, mini, maxi);
  const float diagonal = (maxi - mini).Norme();
  if (!(diagonal > 0) || !std::isfinite(2.0f / diagonal)) return;
  int n = 0;
  for (int f = 0; f < object->nFaces; f++) {
    CFace& face = object->Faces[f];
    face.tag = face.tag2 != 0 && !nan_corner(*object, face) ? 1 : 0;
    n += face.tag;
  }
  CObject3D* source = nullptr;
  CObject3D* kept = nullptr;
  if (n > 0 && n < object->nFaces) {
    source = object->DuplicateSelected2(1);
    kept = object->DuplicateSelected2(0);
  } else {
    source = object->Duplicate2();
  }
  if (!source) {
    DisposeObject(kept);
    return;
  }
  const int G = tag_groups(source);
  int nv = 0, nf = 0;
  if (!room(int64_t(G) + 2, model, 10000, nv, nf)) {
    DisposeObject(source);
    DisposeObject(kept);
    return;
  }
  CObject3D* copy = model->Duplicate2();
  CGenerator gen(nv, nf);
  const float normaliser = 2.0f / diagonal;
  for (int g = 1; g <= G; g++) {
    CPOB* box = genPob.POBFrom2(source, g, 0);
    const CVector axes[3] = {box->axisX, box->axisY, box->axisZ};
    const float e[3] = {box->maxX, box->maxY, box->maxZ};
    FreePob(box);
    const int k = thinnest(e);
    CVector X = axes[(k + 2) % 3], Y = axes[k], Z = axes[(k + 1) % 3];
    const float sx = e[(k + 2) % 3], sy = e[k], sz = e[(k + 1) % 3];
    if (upright) {
      const CVector level{Y.z, 0, -Y.x};
      // A vertical Y has no level direction across it: the box axes stay.
      if (level.Norme() > 0) Z = level, X = cross(Y, Z);
    }
    X.Normalise(), Y.Normalise(), Z.Normalise();
    const CMatrix R = frame(X, Y, Z, CVector{0, 0, 0});
    float f = 1;
    if (random) f = float(DudedIzov::alea() % 1000) * 0.0005f + 0.5f;
    const float L = CVector{sx * f, sy * f, sz * f}.Norme();
    CVector K{0, 0, 0}, low{0, 0, 0};
    int marked = 0, nl = 0;
    CRGBA colour{1, 1, 1, 1};
    for (int v = 0; v < source->nVertices; v++) {
      const CVertex& p = source->Vertices[v];
      if (!p.tag) continue;
      K += p.Stok, marked++;
      if (p.Map.y < 0.25f) low += p.Stok, nl++;
      colour = p.Diffuse;
    }
    if (marked == 0 || (search && nl == 0)) continue;
    K = K * (1.0f / float(marked));
    if (nl) low = low * (1.0f / float(nl));
    CMatrix F = search ? best_turn(model, R, K, low) : CMatrix{};
    if (!search) F.Id();
    F.Scaling(normaliser * L, normaliser * L, normaliser * L);
    F.Mul(R);
    F.Translation(K);
    for (int v = 0; v < copy->nVertices; v++) {
      copy->Vertices[v].Stok = model->Vertices[v].Stok * F;
      copy->Vertices[v].Diffuse = colour;
    }
    gen.Add(copy);
  }
  DisposeObject(copy);
  CObject3D* copies = gen.pResObjet();
  CObject3D* result = copies;
  if (kept) {
    kept->Add(copies);
    DisposeObject(copies);
    result = kept;
  } else {
    result->CalculateNormals(-1);
  }
  take_geometry(object, result);
  DisposeObject(source);
  for (int v = 0; v < object->nVertices; v++) object->Vertices[v].tag = object->Vertices[v].Fixed = 0;
  for (int f = 0; f < object->nFaces; f++) object->Faces[f].tag = object->Faces[f].tag2 = 0;
  object->Modified = 1;
}

void ReplaceInsideQuads(CObject3D* object, int random, int upright) {
  auto* square = new CObject3D();
  square->Quad(CVector{-1, 0, -1}, CVector{1, 0, -1}, CVector{1, 0, 1}, CVector{-1, 0, 1});
  ReplaceInsideReplicate(object, square, random, 1, upright);
  DisposeObject(square);
}
