// The welding and repair services of the editing toolbox, on top of the
// core windowed weld (mesh/weld.h) and the coplanar face merge.
#include "mesh/editing/repair.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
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
  if (any_selected_face(o)) {
    seeks.assign(size_t(o->nVertices), 0);
    for (int f = 0; f < o->nFaces; f++) {
      const CFace& face = o->Faces[f];
      if (face.tag2) seeks[size_t(face.n0)] = seeks[size_t(face.n1)] = seeks[size_t(face.n2)] = 1;
    }
    rule.seeks = seeks.data();
  }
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
    if (CObject3D* kept = o->DuplicateSelected2(1)) {
      // The sound faces' arrays replace the object's own, the morph keys
      // with them, so that each key keeps one record per vertex.
      delete[] o->Vertices;
      delete[] o->Faces;
      o->Vertices = kept->Vertices, o->nVertices = kept->nVertices;
      o->Faces = kept->Faces, o->nFaces = kept->nFaces;
      kept->Vertices = nullptr, kept->Faces = nullptr;
      kept->nVertices = kept->nFaces = 0;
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
  }
  for (CVector* p : {&o->Coo, &o->Rot})
    for (float* c : {&p->x, &p->y, &p->z})
      if (IsNan(*c)) *c = 0, damage = true;
  return damage ? 1 : 0;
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
