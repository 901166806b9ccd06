// Plane splits of closed meshes through a sheet boolean, the open cut to
// both sides of a plane, and the small mesh tools they share.
#include "mesh/bsp/split.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/matrix.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/optimize.h"
#include "mesh/bsp/plane_cut.h"
#include "mesh/editing/cut_plane.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

int SplitObjectDown = 0;
float COEF_MUL_OPTIMIZEFROM_LOCAL = 1.0f;

namespace {

constexpr float kSheetSize = 1.732f;      // covers a section of the unit box through its centre
constexpr float kSheetSizeTest = 3.464f;  // twice that, for the coverage test
constexpr float kDownShift = 0.2f;
constexpr short kTexture2Limit = 448;

void destroy(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

bool has_faces(const CObject3D* o) { return o && o->Vertices && o->Faces && o->nFaces > 0 && o->nVertices > 0; }

bool finite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

CVector unit(const CVector& v) {
  const float n = v.Norme();
  return n > 0 && std::isfinite(n) ? v * (1.0f / n) : CVector{0, 0, 0};
}

CMatrix rotation_degrees(float ax, float ay, float az) {
  CMatrix R;
  R.Id();
  R.RotationDegre(ax, ay, az);
  return R;
}

// What the cap takes from the mesh it closes: the last face's texture and
// mark, the last second texture below 448, and a tag3 group of its own.
struct CapMaterial {
  short texture = 0, texture2 = 0, tag3 = 1;
  uint8_t mark = 0;
};

CapMaterial cap_material(CObject3D* q) {
  CapMaterial m;
  int top = 0;
  for (int f = 0; f < q->nFaces; f++) {
    CFace& F = q->Faces[f];
    F.tag = 0;
    if (F.nT2 < kTexture2Limit) m.texture2 = F.nT2;
    top = std::max(top, int(F.tag3));
  }
  const CFace& last = q->Faces[q->nFaces - 1];
  m.texture = last.nT;
  m.mark = last.mark;
  m.tag3 = short(std::min(top + 1, 32767));
  return m;
}

// One triangle of the given size in the plane through p perpendicular to n.
CObject3D* make_sheet(float size, const CVector& n, const CVector& p, const CapMaterial& m) {
  CMatrix M;
  M.Id();
  M.Orientation_y(CVector{0, 0, 0}, n);
  CObject3D* s = new CObject3D();
  s->EquiTriangle(size);
  s->Apply(M, M);
  for (int v = 0; v < s->nVertices; v++) s->Vertices[v].Stok += p;
  for (int f = 0; f < s->nFaces; f++) {
    CFace& F = s->Faces[f];
    F.nT = m.texture;
    F.mark = m.mark;
    F.nT2 = m.texture2;
    F.tag3 = m.tag3;
    F.tag = 0;
  }
  s->Coo = s->Rot = CVector{0, 0, 0};
  return s;
}

// The working copy: placement baked, mapped into its unit box, tags
// cleared and the placement zeroed. Null for a mesh that cannot be cut.
CObject3D* working_copy(CObject3D* source, UnitBox* box, CapMaterial* m) {
  if (!has_faces(source) || !MeshFacesSound(source)) return nullptr;
  CObject3D* q = source->Duplicate2();
  BakePlacement(q);
  *box = BoxOfStok(q);
  MapIntoBox(q, *box);
  *m = cap_material(q);
  return q;
}

// A half: cap and side glued (the cap turned inside out for the second
// half), rebuilt, mapped back out of the unit box and placed at its mean
// vertex. Null when nothing is left.
CObject3D* make_half(CObject3D* cap, CObject3D* side, bool second, const UnitBox& box, const CObject3D* source,
                     bool coarse) {
  CObject3D empty;
  CObject3D* h = second ? AddObjsI(cap, side ? side : &empty) : AddObjs(cap, side ? side : &empty);
  CObject3D* p = nullptr;
  if (coarse) {
    CObject3D* c = OEF_Function(h, 2.0f);
    p = c ? OptimizeCPX(c) : nullptr;
    destroy(c);
  } else {
    p = Optimize(h);
  }
  destroy(h);
  if (!has_faces(p)) {
    destroy(p);
    return nullptr;
  }
  p->Calculate();
  CVector mean{0, 0, 0};
  for (int v = 0; v < p->nVertices; v++) {
    CVertex& V = p->Vertices[v];
    V.Stok = MapFromBox(V.Calc, box);
    V.mark = 0;
    mean += V.Stok;
  }
  mean = mean * (1.0f / float(p->nVertices));
  for (int v = 0; v < p->nVertices; v++) p->Vertices[v].Stok = p->Vertices[v].Stok - mean;
  p->Coo = mean;
  p->Rot = source->Rot;
  p->Env = source->Env;
  return p;
}

struct SheetCut {
  float size = kSheetSize;
  float build = 1.0f;  // the build factor of the two cutting steps
  bool test = false;   // the coverage variant
};

// The cut of working copy q by the sheet: cap, two sides, two halves. On a
// miss *out1 is a plain copy of the source. Answers whether the cap stayed
// inside the sheet (the test variant's result).
bool cut_by_sheet(CObject3D*& q, CObject3D*& sheet, const UnitBox& box, CObject3D* source, const SheetCut& how,
                  CObject3D** out1, CObject3D** out2) {
  CBSPVolumic engine;
  engine.tolerance = how.build;
  CObject3D* cap = how.test ? engine.Boolean(sheet, q, 1, 1.0f, -SMALLF3, true)
                            : engine.Boolean(sheet, q, 2, -1.0f, 0.0f, false);
  engine.Free();
  bool covered = true;
  if (!has_faces(cap)) {
    destroy(cap);
    *out1 = source->Duplicate2();
  } else {
    CObject3D *s1 = nullptr, *s2 = nullptr;
    engine.Boolean2Parts(q, sheet, 1, 1.0f, how.test ? -SMALLF3 : 0.0f, &s1, &s2);
    engine.tolerance = 1.0f;
    engine.Free();
    destroy(q);
    if (how.test) {
      const float limit = SMALLF * SMALLF;
      for (int v = 0; v < cap->nVertices && covered; v++)
        for (int c = 0; c < sheet->nVertices; c++)
          if ((cap->Vertices[v].Stok - sheet->Vertices[c].Stok).NormeCarree() < limit) covered = false;
    }
    *out1 = make_half(cap, s1, false, box, source, how.test);
    *out2 = make_half(cap, s2, true, box, source, how.test);
    destroy(s1);
    destroy(s2);
    destroy(cap);
  }
  destroy(q);
  destroy(sheet);
  return covered;
}

bool split_pn(CObject3D* source, const CVector& p, const CVector& v, float k, const SheetCut& how,
              CObject3D** out1, CObject3D** out2) {
  *out1 = *out2 = nullptr;
  const CVector n = unit(v * k);
  if (!(n.NormeCarree() > 0) || !finite(p)) return false;
  UnitBox box;
  CapMaterial m;
  CObject3D* q = working_copy(source, &box, &m);
  if (!q) return false;
  CObject3D* sheet = make_sheet(how.size, n, MapIntoBox(p, box), m);
  return cut_by_sheet(q, sheet, box, source, how, out1, out2);
}

// A face record of a copied into the concatenation.
void copy_face(CFace& d, const CFace& s, int shift, bool inverted) {
  d.n0 = s.n0 + shift;
  d.n1 = (inverted ? s.n2 : s.n1) + shift;
  d.n2 = (inverted ? s.n1 : s.n2) + shift;
  d.Norm = inverted ? s.Norm * -1.0f : s.Norm;
  d.nT = s.nT;
  d.nT2 = s.nT2;
  d.tag3 = s.tag3;
  d.tag = s.tag;
  d.mark = s.mark;
}

CObject3D* concat(const CObject3D* a, const CObject3D* b, bool invertA) {
  if (!a || !b) return nullptr;
  CObject3D* r = new CObject3D();
  r->Init(a->nVertices + b->nVertices, a->nFaces + b->nFaces);
  int v = 0;
  for (const CObject3D* o : {a, b})
    for (int i = 0; i < o->nVertices; i++, v++) {
      r->Vertices[v].Stok = o->Vertices[i].Stok;
      r->Vertices[v].Norm = o->Vertices[i].Norm;
      r->Vertices[v].Map = o->Vertices[i].Map;
    }
  for (int i = 0; i < a->nFaces; i++) copy_face(r->Faces[i], a->Faces[i], 0, invertA);
  for (int i = 0; i < b->nFaces; i++) copy_face(r->Faces[a->nFaces + i], b->Faces[i], a->nVertices, false);
  r->SetFaces();
  return r;
}

CObject3D* heap_part(CObject3D&& part) {
  if (part.nFaces <= 0) {
    part.Free();
    return nullptr;
  }
  return new CObject3D(std::move(part));
}

}  // namespace

UnitBox BoxOfStok(const CObject3D* o) {
  UnitBox b;
  b.mini = CVector{1e7f, 1e7f, 1e7f};
  b.maxi = CVector{-1e7f, -1e7f, -1e7f};
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    b.mini = CVector{std::min(b.mini.x, p.x), std::min(b.mini.y, p.y), std::min(b.mini.z, p.z)};
    b.maxi = CVector{std::max(b.maxi.x, p.x), std::max(b.maxi.y, p.y), std::max(b.maxi.z, p.z)};
  }
  b.centre = (b.mini + b.maxi) * 0.5f;
  const auto extent = [](float lo, float hi) {
    const float e = hi - lo;
    return e > 0 && std::isfinite(e) ? e : 1.0f;
  };
  b.extent = CVector{extent(b.mini.x, b.maxi.x), extent(b.mini.y, b.maxi.y), extent(b.mini.z, b.maxi.z)};
  return b;
}

CVector MapIntoBox(const CVector& p, const UnitBox& b) {
  const CVector d = p - b.centre;
  return CVector{d.x / b.extent.x, d.y / b.extent.y, d.z / b.extent.z};
}

CVector MapFromBox(const CVector& p, const UnitBox& b) {
  return CVector{p.x * b.extent.x, p.y * b.extent.y, p.z * b.extent.z} + b.centre;
}

void MapIntoBox(CObject3D* o, const UnitBox& b) {
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = MapIntoBox(o->Vertices[v].Stok, b);
}

void BakePlacement(CObject3D* o) {
  CMatrix M = rotation_degrees(o->Rot.x, o->Rot.y, o->Rot.z);
  const CMatrix R = M;
  M.Translation(o->Coo);
  o->Apply(M, R);
  o->Coo = o->Rot = CVector{0, 0, 0};
}

void SplitObject(CObject3D* source, int f, float sign, float ax, float ay, float az, CObject3D** out1,
                 CObject3D** out2) {
  SplitObjectAt(source, f, sign, ax, ay, az, SplitObjectDown != 0, out1, out2);
}

void SplitObjectAt(CObject3D* source, int f, float sign, float ax, float ay, float az, bool down,
                   CObject3D** out1, CObject3D** out2) {
  *out1 = *out2 = nullptr;
  if (!source || f < 0 || f >= source->nFaces || !(sign != 0) || !std::isfinite(sign)) return;
  UnitBox box;
  CapMaterial m;
  CObject3D* q = working_copy(source, &box, &m);
  if (!q) return;
  q->Coo = q->Rot = CVector{0, 0, 0};
  const CFace& F = q->Faces[f];
  const CVector u = unit((q->Vertices[F.n0].Stok + q->Vertices[F.n1].Stok + q->Vertices[F.n2].Stok) * (1.0f / 3));
  const CVector n = unit((u * rotation_degrees(ax, ay, az)) * -sign);
  if (!(n.NormeCarree() > 0)) {
    destroy(q);
    return;
  }
  CObject3D* sheet = make_sheet(kSheetSize, n, CVector{0, 0, 0}, m);
  if (down)
    for (int v = 0; v < q->nVertices; v++) q->Vertices[v].Stok.y += kDownShift;
  SheetCut how;
  how.build = -1.0f;
  cut_by_sheet(q, sheet, box, source, how, out1, out2);
}

void SplitObjectPN(CObject3D* source, const CVector& p, const CVector& v, float k, CObject3D** out1,
                   CObject3D** out2) {
  split_pn(source, p, v, k, SheetCut{}, out1, out2);
}

bool SplitObjectPNTest(CObject3D* source, const CVector& p, const CVector& v, float k, CObject3D** out1,
                       CObject3D** out2) {
  SheetCut how;
  how.size = kSheetSizeTest;
  how.test = true;
  return split_pn(source, p, v, k, how, out1, out2);
}

CObject3D* SplitObjectCUT(CObject3D* o, CObject3D** out1, CObject3D** out2, const CVector& p, const CVector& n,
                          float f) {
  *out1 = *out2 = nullptr;
  const CVector m = n * f;
  if (!o || !(m.NormeCarree() > 0) || !finite(m) || !finite(p)) return nullptr;
  const float d = m.x * p.x + m.y * p.y + m.z * p.z;
  *out1 = heap_part(CutPlane(o, m.x, m.y, m.z, -d));
  *out2 = heap_part(CutPlane(o, -m.x, -m.y, -m.z, d));
  return *out2;
}

CObject3D* AddObjs(const CObject3D* a, const CObject3D* b) { return concat(a, b, false); }
CObject3D* AddObjsI(const CObject3D* a, const CObject3D* b) { return concat(a, b, true); }

CObject3D* OptimizeCPX(CObject3D* o) {
  if (!has_faces(o) || !MeshFacesSound(o)) return nullptr;
  CObject3D* d = o->Duplicate2();
  int n = d->nFaces;
  const auto clear = [](CObject3D* x) {
    for (int f = 0; f < x->nFaces; f++) x->Faces[f].tag = x->Faces[f].tag2 = 0;
  };
  for (;;) {
    clear(d);
    CObject3D* w = ConvertLinear(d, COEF_MUL_OPTIMIZEFROM_LOCAL * SMALLF, SMALLF2, 1);
    if (!w) break;  // the weld left nothing: the last mesh stands
    destroy(d);
    clear(w);
    CObject3D* next = w->OptimizeMeshBooleanTag(1, false);
    if (!next || next->nFaces > n) {
      destroy(next);
      next = w->Duplicate2();
    }
    destroy(w);
    d = next;
    const int m = d->nFaces;
    if (m >= n) break;
    n = m;
  }
  d->nGroup = o->nGroup;
  return d;
}

int GetLargerFace(const CObject3D* o, float ax, float ay, float az, float sign) {
  if (!o || !o->Faces || !o->Vertices || o->nFaces <= 0 || !MeshFacesSound(o)) return -1;
  const CMatrix R = rotation_degrees(ax, ay, az);
  int best = -1, any = -1;
  float bestH = 0, anyH = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const CVector a = o->Vertices[F.n0].Stok, b = o->Vertices[F.n1].Stok, c = o->Vertices[F.n2].Stok;
    const CVector d = unit(((a + b + c) * (1.0f / 3)) * R * -sign);
    const float h = std::min({(b - a).Norme(), (c - b).Norme(), (a - c).Norme()});
    if (!(h > 0)) continue;
    if (h > anyH) any = f, anyH = h;
    const float cosine = std::fabs(F.Norm.x * d.x + F.Norm.y * d.y + F.Norm.z * d.z);
    if (cosine < 0.9f && h > bestH) best = f, bestH = h;
  }
  return best >= 0 ? best : any;
}
