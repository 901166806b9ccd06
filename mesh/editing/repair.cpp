// The welding and repair services of the editing toolbox, on top of the
// core windowed weld (mesh/weld.h) and the coplanar face merge.
#include "mesh/editing/repair.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "mesh/alloc.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"

namespace {

void destroy(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

// The object-level fields a rebuilt mesh takes over from its source: name,
// placement, settings and a fresh copy of the attribute text.
void carry_over(CObject3D* r, const CObject3D* src) {
  naming(r->Name, src->Name);
  r->InheritSettings(src);
  if (!src->AnimString || r->AnimString) return;
  const int n = anim_stringlen(src);
  r->AnimString = static_cast<char*>(calloc(size_t(n) + 1, 1));
  if (r->AnimString) memcpy(r->AnimString, src->AnimString, size_t(n));
}

bool any_selected_face(const CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2) return true;
  return false;
}

// With faces selected (tag2), only their corners look for a partner.
void seek_selected_corners(const CObject3D* o, std::vector<uint8_t>& seeks, WeldRule& rule) {
  if (!any_selected_face(o)) return;
  seeks.assign(size_t(o->nVertices), 0);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    if (face.tag2) seeks[size_t(face.n0)] = seeks[size_t(face.n1)] = seeks[size_t(face.n2)] = 1;
  }
  rule.seeks = seeks.data();
}

// Morph keys of r for its nVertices records, filled by `from`: the source
// record index of each result vertex.
void copy_keys(CObject3D* r, const CObject3D* src, const std::vector<int>& from) {
  const int keys = std::clamp(src->nKeys, 0, MESH_MAX_KEYS);
  if (keys == 0 || !r->AllocKeys(keys)) return;
  for (int k = 0; k < keys; k++)
    for (int v = 0; v < r->nVertices && src->Keys[k] && r->Keys[k]; v++) r->Keys[k][v] = src->Keys[k][from[size_t(v)]];
}

}  // namespace

bool MeshFacesSound(const CObject3D* o) {
  if (!o || o->nVertices < 0 || o->nFaces < 0) return false;
  if ((o->nVertices > 0 && !o->Vertices) || (o->nFaces > 0 && !o->Faces)) return false;
  for (int f = 0; f < o->nFaces; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      if (c < 0 || c >= o->nVertices) return false;
  return true;
}

CObject3D* ConvertLinear(CObject3D* o, float a, float b, int flag) {
  if (!MeshFacesSound(o) || o->nVertices == 0 || o->nFaces == 0) return nullptr;
  o->SetFaces();  // the reorder follows the corner pointers
  const int window = std::min(o->ReorderY(), o->nVertices);
  // A mapping coordinate that is not a number compares as 0.
  for (int v = 0; v < o->nVertices; v++) {
    CVector2& m = o->Vertices[v].Map;
    if (IsNan(m.x)) m.x = 0;
    if (IsNan(m.y)) m.y = 0;
  }
  std::vector<uint8_t> seeks;
  WeldRule rule;
  rule.posTol2 = a * a;
  rule.mapTol2 = b < 0 ? 1000000.0f : b * b;
  seek_selected_corners(o, seeks, rule);
  std::vector<int> rep;
  const int kept = WeldVertices(o, window, rule, rep);
  // With flag 0 the faces carry their own numbers through the build; the
  // source gets its tag3 words back afterwards.
  std::vector<short> tag3;
  if (flag == 0)
    for (int f = 0; f < o->nFaces; f++) tag3.push_back(o->Faces[f].tag3), o->Faces[f].tag3 = short(f);
  WeldBuild how;
  how.carryKeys = true;
  CObject3D* r = BuildWelded(o, rep, kept, how);
  for (size_t f = 0; f < tag3.size(); f++) o->Faces[f].tag3 = tag3[f];
  if (r->nFaces == 0) {
    destroy(r);
    return nullptr;
  }
  carry_over(r, o);
  return r;
}

CObject3D* ConvertLinear(CObject3D* o) { return ConvertLinear(o, SMALLF, 0.001f, 1); }

CObject3D* ConvertLinear(CObject3D* o, float a, float b) { return ConvertLinear(o, a, b, 1); }
CObject3D* ConvertLinearA(CObject3D* o, float a, float b) { return ConvertLinear(o, a, b, 1); }

CObject3D* zConvertLinear(CObject3D* o, float a, float) {
  if (!MeshFacesSound(o) || o->nVertices == 0 || o->nFaces == 0) return nullptr;
  CleanNaN(o);
  o->SetFaces();
  const int w = std::min(o->ReorderY(), o->nVertices);
  std::vector<uint8_t> seeks;
  WeldRule rule;
  rule.posTol2 = a * a;
  seek_selected_corners(o, seeks, rule);
  // The snap looks twice as far back as the weld does.
  std::vector<int> rep;
  WeldVertices(o, int(std::min<long long>(2LL * w, 0x7fffffff)), rule, rep);
  const int n = o->nVertices;
  for (int v = 0; v < n; v++) {
    const int m = rep[size_t(v)];
    o->Vertices[v].mark = m < 0 ? 1 : 0;
    std::memcpy(&o->Vertices[v].Mass, &m, sizeof m);
  }
  int kept = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    kept += face.n0 != face.n1 && face.n1 != face.n2 && face.n0 != face.n2;
  }
  if (kept == 0) return nullptr;
  auto* r = new CObject3D;
  r->Init(n, kept);
  for (int v = 0; v < n; v++) {
    CVertex& x = r->Vertices[v];
    x = o->Vertices[v];
    const int m = rep[size_t(v)];
    if (m >= 0) x.Stok = o->Vertices[m].Stok;
    x.Calc = CVector{0, 0, 0};
    x.NormCalc = CVector{0, 0, 0};
    x.Mass = 0;
  }
  for (int f = 0, at = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    if (face.n0 == face.n1 || face.n1 == face.n2 || face.n0 == face.n2) continue;
    r->Faces[at] = face;
    r->Faces[at].NormCalc = CVector{0, 0, 0};
    at++;
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  carry_over(r, o);
  return r;
}

CObject3D* ConvertLinearSel(CObject3D* o, float a, float b) {
  if (!MeshFacesSound(o)) return nullptr;
  CleanNaN(o);
  bool selected = false, unselected = false;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    face.tag = face.tag2;
    (face.tag2 ? selected : unselected) = true;
  }
  if (!selected && unselected) return o->Duplicate2();
  if (!unselected) return ConvertLinear(o, a, b, 1);
  CObject3D* part = o->DuplicateSelected2(1);
  CObject3D* rest = o->DuplicateSelected2(0);
  if (!part || !rest) {
    // One of the two parts could not be made: the mesh unwelded, never the
    // source itself, which the caller frees apart from the result.
    destroy(part);
    destroy(rest);
    return o->Duplicate2();
  }
  CObject3D* welded = ConvertLinear(part, a, b, 1);
  destroy(part);
  if (welded) rest->Add(welded);
  destroy(welded);
  return rest;
}

namespace {

// Half the length of the cross product of two edges, over Calc.
template <class Fn>
void each_face_area(const CObject3D* o, Fn fn) {
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    const CVector& p0 = o->Vertices[face.n0].Calc;
    const CVector e1 = o->Vertices[face.n1].Calc - p0, e2 = o->Vertices[face.n2].Calc - p0;
    fn(0.5f * std::sqrt(cross(e1, e2).NormeCarree()));
  }
}

}  // namespace

float MinimumArea(const CObject3D* o) {
  float least = 10000000.0f;
  if (MeshFacesSound(o)) each_face_area(o, [&](float s) { least = std::min(least, s); });
  return least;
}

float AverageArea(const CObject3D* o) {
  if (!MeshFacesSound(o) || o->nFaces == 0) return std::numeric_limits<float>::quiet_NaN();
  float sum = 0;
  each_face_area(o, [&](float s) { sum += s; });
  return sum / float(o->nFaces);
}

CObject3D* ReMakeVertices(CObject3D* o) {
  if (!MeshFacesSound(o) || o->nVertices == 0) return nullptr;
  const int n = o->nVertices;
  // Copies of each vertex: 1 for an untagged one, one per using corner for
  // a tagged one.
  std::vector<int> copies(static_cast<size_t>(n)), first(static_cast<size_t>(n));
  bool tagged = false;
  for (int v = 0; v < n; v++) {
    copies[size_t(v)] = o->Vertices[v].tag ? 0 : 1;
    tagged |= o->Vertices[v].tag != 0;
  }
  if (!tagged) return nullptr;
  for (int f = 0; f < o->nFaces; f++)
    for (int c : {o->Faces[f].n0, o->Faces[f].n1, o->Faces[f].n2})
      if (o->Vertices[c].tag) copies[size_t(c)]++;
  long long total = 0;
  for (int v = 0; v < n; v++) total += copies[size_t(v)];
  if (total <= 0 || total > 0x7fffffff) return nullptr;
  auto* r = new CObject3D;
  r->Init(int(total), o->nFaces);
  std::vector<int> from;
  for (int v = 0, at = 0; v < n; v++) {
    first[size_t(v)] = at;
    for (int k = 0; k < copies[size_t(v)]; k++, at++) {
      r->Vertices[at] = o->Vertices[v];
      from.push_back(v);
    }
  }
  // The corners using a tagged vertex take its copies in face order.
  std::vector<int> used(size_t(n), 0);
  const auto corner = [&](int c) { return o->Vertices[c].tag ? first[size_t(c)] + used[size_t(c)]++ : first[size_t(c)]; };
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = r->Faces[f];
    face = o->Faces[f];
    const int a = corner(face.n0), b = corner(face.n1), c = corner(face.n2);
    face.Init(a, b, c);
  }
  copy_keys(r, o, from);
  r->SetFaces();
  r->CalculateNormals(-1);
  r->InheritSettings(o);
  return r;
}

CObject3D* DoubleSelectedFaces(CObject3D* o) {
  if (!MeshFacesSound(o)) return nullptr;
  if (o->nFaces == 0 || !any_selected_face(o)) return o->Duplicate2();
  const int n = o->nVertices;
  std::vector<int> faces, used, place(size_t(n), -1);
  std::vector<uint8_t> flag(size_t(n), 0);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    if (!face.tag2) continue;
    faces.push_back(f);
    flag[size_t(face.n0)] = flag[size_t(face.n1)] = flag[size_t(face.n2)] = 1;
  }
  for (int v = 0; v < n; v++)
    if (flag[size_t(v)]) place[size_t(v)] = int(used.size()), used.push_back(v);
  auto* r = new CObject3D;
  r->Init(n + int(used.size()), o->nFaces + int(faces.size()));
  std::vector<int> from;
  for (int v = 0; v < n; v++) {
    r->Vertices[v] = o->Vertices[v];
    r->Vertices[v].tag = 0;
    from.push_back(v);
  }
  for (size_t u = 0; u < used.size(); u++) {
    r->Vertices[n + int(u)] = o->Vertices[used[u]];
    r->Vertices[n + int(u)].tag = 1;
    from.push_back(used[u]);
  }
  for (int v = 0; v < r->nVertices; v++) r->Vertices[v].mark = 0;
  for (int f = 0; f < o->nFaces; f++) {
    r->Faces[f] = o->Faces[f];
    r->Faces[f].tag = 0, r->Faces[f].tag2 = 0;
  }
  for (size_t i = 0; i < faces.size(); i++) {
    CFace& twin = r->Faces[o->nFaces + int(i)];
    twin = o->Faces[faces[i]];
    twin.tag = 0, twin.tag2 = 1;
    twin.Init(n + place[size_t(twin.n0)], n + place[size_t(twin.n2)], n + place[size_t(twin.n1)]);
    std::swap(twin.mp1, twin.mp2);  // the corner mappings follow their corners
  }
  copy_keys(r, o, from);
  r->SetFaces();
  r->CalculateNormals(-1);
  r->Modified = 1;
  carry_over(r, o);
  return r;
}

int CleanNaN(CObject3D* o) {
  if (!MeshFacesSound(o)) return 0;
  bool damage = false;
  const auto nan_vector = [](const CVector& p) { return IsNan(p.x) || IsNan(p.y) || IsNan(p.z); };
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    x.mark = nan_vector(x.Stok) ? 0 : 1;
    damage |= x.mark == 0;
    for (float* m : {&x.Map.x, &x.Map.y})
      if (IsNan(*m)) *m = 0, damage = true;
  }
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    face.tag = o->Vertices[face.n0].mark && o->Vertices[face.n1].mark && o->Vertices[face.n2].mark ? 1 : 0;
    damage |= face.tag == 0;
  }
  if (damage) {
    // The sound faces' arrays replace the object's own.
    if (CObject3D* kept = o->DuplicateSelected2(1)) AdoptMeshOf(o, kept);
  }
  for (CVector* p : {&o->Coo, &o->Rot})
    for (float* c : {&p->x, &p->y, &p->z})
      if (IsNan(*c)) *c = 0, damage = true;
  return damage ? 1 : 0;
}

void AdoptMeshOf(CObject3D* o, CObject3D* kept) {
  delete[] o->Vertices;
  delete[] o->Faces;
  o->Vertices = kept->Vertices, o->nVertices = kept->nVertices;
  o->Faces = kept->Faces, o->nFaces = kept->nFaces;
  kept->Vertices = nullptr, kept->Faces = nullptr;
  kept->nVertices = kept->nFaces = 0;
  // Morph keys hold one record per vertex: the copy's keys follow its
  // vertices.
  if (o->nKeys > 0) {
    o->FreeKeys();
    std::memcpy(o->Keys, kept->Keys, sizeof o->Keys);
    o->nKeys = kept->nKeys;
    std::memset(kept->Keys, 0, sizeof kept->Keys);
    kept->nKeys = 0;
  }
  destroy(kept);
  o->SetFaces();
}

void ResetWO(CObject3D* o) {
  if (!o) return;
  o->Modified = 1;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = 0, o->Faces[f].tag2 = 0;
  o->Maxi = CVector{-10000000.0f, -10000000.0f, -10000000.0f};
  o->Mini = CVector{10000000.0f, 10000000.0f, 10000000.0f};
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    o->Maxi = CVector{std::max(o->Maxi.x, p.x), std::max(o->Maxi.y, p.y), std::max(o->Maxi.z, p.z)};
    o->Mini = CVector{std::min(o->Mini.x, p.x), std::min(o->Mini.y, p.y), std::min(o->Mini.z, p.z)};
  }
}

void ConvertMatrixToEulersVector(CMatrix m, CVector* v) {
  if (!v) return;
  float x = 0, y = 0, z = 0;
  m.EulersDegrees(&x, &y, &z);
  *v = CVector{x, y, z};
}

void ConvertMatrixToEulers(CMatrix m, CObject3D* o) {
  if (o) ConvertMatrixToEulersVector(m, &o->Rot);
}

void BoundsDown(CObject3D* o, int texture) {
  if (!MeshFacesSound(o)) return;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    if (face.nT == texture) continue;
    o->Vertices[face.n0].mark = o->Vertices[face.n1].mark = o->Vertices[face.n2].mark = 1;
  }
  const auto reset = [o] {
    o->XMin = o->YMin = o->ZMin = 10000000.0f;
    o->XMax = o->YMax = o->ZMax = -10000000.0f;
  };
  reset();
  if (o->nVertices == 0) return;
  float top = -10000000.0f;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Vertices[v].mark) top = std::max(top, o->Vertices[v].Stok.y);
  // The horizontal extent is that of the top slab, 1.5 deep; the vertical
  // one covers every flagged vertex.
  const float threshold = top - 1.5f;
  for (int v = 0; v < o->nVertices; v++) {
    if (!o->Vertices[v].mark) continue;
    const CVector& p = o->Vertices[v].Stok;
    if (p.y > threshold) {
      o->XMin = std::min(o->XMin, p.x), o->XMax = std::max(o->XMax, p.x);
      o->ZMin = std::min(o->ZMin, p.z), o->ZMax = std::max(o->ZMax, p.z);
    }
    o->YMin = std::min(o->YMin, p.y), o->YMax = std::max(o->YMax, p.y);
  }
}

bool OBJ_Compare(const CObject3D* a, const CObject3D* b) {
  if (!a || !b) return a == b;
  if (a->FullStream != b->FullStream || a->nFaces != b->nFaces || a->nVertices != b->nVertices) return false;
  for (int f = 0; f < a->nFaces; f++) {
    const CFace &x = a->Faces[f], &y = b->Faces[f];
    if (x.n0 != y.n0 || x.n1 != y.n1 || x.n2 != y.n2 || x.nT != y.nT) return false;
  }
  // A difference is a comparison that says "not equal" and involves no
  // number that is not a number.
  const auto differs = [](float p, float q) { return !IsNan(p) && !IsNan(q) && p != q; };
  for (int v = 0; v < a->nVertices; v++) {
    const CVector &p = a->Vertices[v].Stok, &q = b->Vertices[v].Stok;
    if (differs(p.x, q.x) || differs(p.y, q.y) || differs(p.z, q.z)) return false;
  }
  return true;
}

void OBJScale(CObject3D* o) {
  if (!o) return;
  CMatrix rot, pos;
  rot.Id();
  rot.RotationDegre(o->Rot.x, o->Rot.y, o->Rot.z);
  pos = rot;
  pos.Translation(o->Coo.x, o->Coo.y, o->Coo.z);
  o->Apply(pos, rot);
  o->Coo = CVector{0, 0, 0};
  o->Rot = CVector{0, 0, 0};
  o->UnitMax = CVector{-10000000.0f, -10000000.0f, -10000000.0f};
  o->UnitMin = CVector{10000000.0f, 10000000.0f, 10000000.0f};
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Stok;
    o->UnitMax = CVector{std::max(o->UnitMax.x, p.x), std::max(o->UnitMax.y, p.y), std::max(o->UnitMax.z, p.z)};
    o->UnitMin = CVector{std::min(o->UnitMin.x, p.x), std::min(o->UnitMin.y, p.y), std::min(o->UnitMin.z, p.z)};
  }
  o->UnitCentre = (o->UnitMin + o->UnitMax) * 0.5f;
  // A flat axis (zero extent) is only centred: dividing by its extent would
  // give numbers that are not numbers.
  const auto extent = [](float e) { return e > 0 ? e : 1.0f; };
  const CVector e = o->UnitMax - o->UnitMin;
  const CVector d{extent(e.x), extent(e.y), extent(e.z)};
  for (int v = 0; v < o->nVertices; v++) {
    CVector& p = o->Vertices[v].Stok;
    p = CVector{(p.x - o->UnitCentre.x) / d.x, (p.y - o->UnitCentre.y) / d.y, (p.z - o->UnitCentre.z) / d.z};
  }
}

CVector OBJRestore(CObject3D* o, const CObject3D* ref) {
  if (!o || !ref) return CVector{0, 0, 0};
  o->Calculate();
  const CVector e = ref->UnitMax - ref->UnitMin, c = ref->UnitCentre;
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& p = o->Vertices[v].Calc;
    o->Vertices[v].Stok = CVector{p.x * e.x + c.x, p.y * e.y + c.y, p.z * e.z + c.z};
  }
  const CVector at = o->Centered();
  o->Coo = at;
  return at;
}
