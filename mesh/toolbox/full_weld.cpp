#include "mesh/toolbox/full_weld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mesh/alloc.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"
#include "mesh/weld.h"

namespace {

// The vertex fields the copy carries; Calc, NormCalc and Mass are left out.
void copy_vertex(CVertex& to, const CVertex& from) {
  to.Stok = from.Stok;
  to.Calc2 = from.Calc2;
  to.Norm = from.Norm;
  to.Map = from.Map;
  to.Diffuse = from.Diffuse;
  to.Map2 = from.Map2;
  to.tag = from.tag;
  to.Fixed = from.Fixed;
  to.mark = from.mark;
}

// The face fields the copy carries, on new corner indices.
void copy_face(CFace& to, const CFace& from, int a, int b, int c) {
  to.Init(a, b, c);
  to.Norm = from.Norm;
  to.tag = from.tag;
  to.tag2 = from.tag2;
  to.flag = from.flag;
  to.flag2 = from.flag2;
  to.nT = from.nT;
  to.nT2 = from.nT2;
  to.nL = from.nL;
  to.nLV = from.nLV;
  to.coef = from.coef;
  // The corner area as it stands: mappings or whatever was written last.
  std::memcpy(&to.mp0, &from.mp0, 3 * sizeof(CVector2));
}

void copy_keys(CObject3D* r, const CObject3D* src, const std::vector<int>& rep) {
  const int keys = std::clamp(src->nKeys, 0, MESH_MAX_KEYS);
  if (keys == 0 || !r->AllocKeys(keys)) return;
  for (int k = 0; k < keys; k++) {
    if (!src->Keys[k] || !r->Keys[k]) continue;
    for (int j = 0, n = 0; j < src->nVertices; j++)
      if (rep[size_t(j)] < 0) r->Keys[k][n++] = src->Keys[k][j];
  }
}

void copy_object(CObject3D* r, const CObject3D* src) {
  naming(r->Name, src->Name);
  r->InheritSettings(src);
  if (!src->AnimString) return;
  const int n = anim_stringlen(src);
  r->AnimString = static_cast<char*>(std::calloc(size_t(n) + 1, 1));
  if (r->AnimString) std::memcpy(r->AnimString, src->AnimString, size_t(n));
}

// The window search itself: the first earlier vertex of the window closer
// than d, and its representative when it was merged. The core weld serves
// finite distances; a NaN distance merges nothing (no squared distance is
// below it) and one whose square overflows merges every vertex into the
// first vertex of its window.
int weld_window(const CObject3D* o, int w, float d, std::vector<int>& rep) {
  const int n = o->nVertices;
  const float d2 = d * d;
  if (std::isfinite(d2)) {
    WeldRule rule;
    rule.posTol2 = d2;
    return WeldVertices(o, std::min(w, n), rule, rep);
  }
  rep.assign(size_t(n), -1);
  if (std::isnan(d2)) return n;
  const long long h = 2LL * std::min(w, n);
  int kept = 0;
  for (int j = 0; j < n; j++) {
    if (j == 0) {
      kept++;
      continue;
    }
    const int k = int(std::max<long long>(0, j - h));
    rep[size_t(j)] = rep[size_t(k)] >= 0 ? rep[size_t(k)] : k;
  }
  return kept;
}

}  // namespace

CObject3D* FullConvertLinear(CObject3D* o, float d, std::vector<int>* sourceFace) {
  if (sourceFace) sourceFace->clear();
  if (!MeshFacesSound(o)) return nullptr;
  CleanNaN(o);
  if (o->nVertices == 0 || o->nFaces == 0) return nullptr;
  const int w = o->ReorderY();
  const int n = o->nVertices;

  std::vector<int> rep;
  const int kept = weld_window(o, w, d, rep);

  CObject3D* r = new CObject3D;
  r->Init(kept, 0);
  r->nFaces = 0;
  CVertex* V = o->Vertices;
  for (int j = 0, at = 0; j < n; j++) {
    const int m = rep[size_t(j)];
    V[j].tag = m < 0 ? 1 : 0;
    std::memcpy(&V[j].Mass, &m, sizeof m);
    if (m >= 0) continue;
    copy_vertex(r->Vertices[at], V[j]);
    V[j].Fixed = at++;
  }
  copy_keys(r, o, rep);

  // The copy index of every source vertex: its own, or its representative's.
  std::vector<int> copyIndex(static_cast<size_t>(n));
  for (int j = 0; j < n; j++) {
    const int m = rep[size_t(j)];
    copyIndex[size_t(j)] = V[m < 0 ? j : m].Fixed;
  }
  const auto index = [&](int v) { return copyIndex[size_t(v)]; };
  std::vector<int> from;
  from.reserve(size_t(o->nFaces));
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    const int a = index(face.n0), b = index(face.n1), c = index(face.n2);
    if (a != b && b != c && a != c) from.push_back(f);
  }
  if (from.empty()) {
    DisposeObject(r);
    return nullptr;
  }
  r->Faces = NewMeshArray<CFace>(from.size());
  r->nFaces = int(from.size());
  for (size_t i = 0; i < from.size(); i++) {
    const CFace& face = o->Faces[from[i]];
    copy_face(r->Faces[i], face, index(face.n0), index(face.n1), index(face.n2));
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  copy_object(r, o);
  if (sourceFace) *sourceFace = std::move(from);
  return r;
}
