// The weld family on top of the core windowed weld, and the face ordering
// used by vertex-to-face searches.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/editing/weld_into.h"
#include "mesh/weld.h"


namespace {

// The settings every weld result inherits: all but the attribute and the
// scene-layer numbers, which keep the values of a new mesh.
void WeldSettings(CObject3D* r, const CObject3D* src) {
  naming(r->Name, src->Name);
  int attribut = r->Attribut, nGroup = r->nGroup;
  r->InheritSettings(src);
  r->Attribut = attribut;
  r->nGroup = nGroup;
}

// Low 16 bits of the last face tag on every used vertex.
std::vector<int> VertexTagsFromFaces(CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    int t = f.tag & 0xFFFF;
    o->Vertices[f.n0].tag = o->Vertices[f.n1].tag = o->Vertices[f.n2].tag = t;
  }
  std::vector<int> cls((size_t)o->nVertices);
  for (int i = 0; i < o->nVertices; i++) cls[i] = o->Vertices[i].tag;
  return cls;
}

CObject3D* Weld(CObject3D* o, int window, const WeldRule& rule, const WeldBuild& how) {
  std::vector<int> rep;
  int nRep = WeldVertices(o, window, rule, rep);
  return BuildWelded(o, rep, nRep, how);
}

CObject3D* TaggedWeld(CObject3D* o, float x, bool map2) {
  int w = o->ReorderY();
  std::vector<int> cls = VertexTagsFromFaces(o);
  WeldRule rule;
  rule.cls = cls.data();
  rule.posTol2 = x * SMALLF;
  rule.mapTol2 = SMALLF2;
  if (map2) rule.map2Tol2 = SMALLF2;
  CObject3D* r = Weld(o, w, rule, WeldBuild());
  WeldSettings(r, o);
  return r;
}

// The welds that carry morph keys give the result its own copy of the
// attribute text.
WeldBuild KeyedBuild() {
  WeldBuild how;
  how.clearCornerMaps = true;
  how.carryKeys = true;
  return how;
}

// The representatives of the last ConvertLinearSimpleInto of the thread.
thread_local std::vector<int> t_simpleRep;

CObject3D* KeyedWeld(CObject3D* o, const WeldRule& base) {
  int w = o->ReorderY();
  WeldRule rule = base;
  rule.onlyRepresentatives = true;
  CObject3D* r = Weld(o, w, rule, KeyedBuild());
  WeldSettings(r, o);
  if (o->nKeys > 0 && o->AnimString) {
    int n = anim_stringlen(o);
    r->AnimString = (char*)calloc((size_t)n + 1, 1);
    memcpy(r->AnimString, o->AnimString, (size_t)n);
  }
  return r;
}

}  // namespace

CObject3D* CObject3D::ConvertLinear(float x) { return TaggedWeld(this, x, false); }
CObject3D* CObject3D::ConvertLinearMap2(float x) { return TaggedWeld(this, x, true); }

CObject3D* CObject3D::ConvertLinearNTLV(float x) {
  int w = ReorderY();
  // Lightmap key: each face shifts its corners' keys by 10 bits and adds
  // its lightmap number.
  for (int i = 0; i < nVertices; i++) Vertices[i].Fixed = 0;
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    CVertex* c[3] = {f.v0, f.v1, f.v2};
    for (CVertex* v : c) v->Fixed = (int)((unsigned)v->Fixed << 10);
    for (CVertex* v : c) v->Fixed = (int)((unsigned)v->Fixed + (unsigned)f.nL);
  }
  std::vector<int> cls((size_t)nVertices);
  for (int i = 0; i < nVertices; i++) cls[i] = Vertices[i].Fixed;
  WeldRule rule;
  rule.onlyRepresentatives = true;
  rule.cls = cls.data();
  float t = x * SMALLF;
  rule.posTol2 = t * t;
  rule.mapTol2 = SMALLF2;
  rule.map2Tol2 = SMALLF2;
  WeldBuild how;
  how.clearCornerMaps = true;
  CObject3D* r = Weld(this, w, rule, how);
  WeldSettings(r, this);
  r->Name[0] = 0;
  r->Env = 0;
  return r;
}

namespace {
WeldRule SimpleRule(float x) {
  WeldRule rule;
  rule.posSqrt = true;
  rule.posDist = x * SMALLF;
  return rule;
}
}  // namespace

CObject3D* CObject3D::ConvertLinearSimple(float x) { return KeyedWeld(this, SimpleRule(x)); }

CObject3D* ConvertLinearSimpleInto(CObject3D* o, float x, WeldedScratch& into) {
  const int w = o->ReorderY();
  WeldRule rule = SimpleRule(x);
  rule.onlyRepresentatives = true;
  std::vector<int>& rep = t_simpleRep;
  const int nRep = WeldVertices(o, w, rule, rep);
  CObject3D* r = BuildWeldedInto(o, rep, nRep, KeyedBuild(), into);
  WeldSettings(r, o);
  return r;
}

CObject3D* CObject3D::ConvertLinearSimple_m(float a, float b) {
  WeldRule rule;
  rule.posTol2 = a * a;
  rule.mapTol2 = b * b;
  return KeyedWeld(this, rule);
}

int CObject3D::ReorderYFaces() {
  if (nVertices < 256) return nVertices;
  int axis = MeshOrderAxis(this);
  float kmin = 1e7f, kmax = -1e7f, cmin = 1e7f, cmax = -1e7f;
  for (int i = 0; i < nFaces; i++) {
    CFace& f = Faces[i];
    float c[3] = {AxisCoord(f.v0->Stok, axis), AxisCoord(f.v1->Stok, axis), AxisCoord(f.v2->Stok, axis)};
    f.coef = (c[1] + c[0] + c[2]) * 0.33333334f;
    if (f.coef < kmin) kmin = f.coef;
    if (f.coef > kmax) kmax = f.coef;
    for (float v : c) {
      if (v < cmin) cmin = v;
      if (v > cmax) cmax = v;
    }
  }
  for (int i = 0; i < nVertices; i++) Vertices[i].Mass = AxisCoord(Vertices[i].Stok, axis);
  if (!(kmax - kmin > SMALLF2)) return nVertices;

  SliceRange range(cmin, cmax);
  int hist[512] = {};
  float shortest = 100000.0f, longest = 0.0f;
  for (int i = 0; i < nFaces; i++) {
    const CFace& f = Faces[i];
    hist[range.Bucket(f.coef)]++;
    hist[range.Bucket(f.v0->Mass)]++;
    hist[range.Bucket(f.v1->Mass)]++;
    hist[range.Bucket(f.v2->Mass)]++;
    const float e[3] = {(f.v0->Stok - f.v1->Stok).NormeCarree(), (f.v1->Stok - f.v2->Stok).NormeCarree(), (f.v0->Stok - f.v2->Stok).NormeCarree()};
    for (float d : e) {
      if (d < shortest) shortest = d;
      if (d > longest) longest = d;
    }
  }
  int faceCount[512];
  ReorderFacesBySlice(this, range, faceCount);
  ReorderVerticesBySlice(this, axis);
  int largest = 0;
  for (int b = 0; b < 512; b++) largest = std::max(largest, std::max(faceCount[b], hist[b]));
  int F = 1;
  if (shortest > 0) {
    float k = std::sqrt(longest) * 0.01f / std::sqrt(shortest);
    if (k >= 2) F = k < 1e6f ? (int)k : 1000000;
  }
  return largest * F;
}
