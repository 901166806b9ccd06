// Face selection copies, inside-out and spherical copies, texture grouping,
// compaction and unwelding.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/alloc.h"
#include "mesh/object3d.h"


namespace {

char* CopyText(const CObject3D* src) {
  if (!src->AnimString) return nullptr;
  int n = anim_stringlen(src);
  char* t = (char*)calloc((size_t)n + 1, 1);
  memcpy(t, src->AnimString, (size_t)n);
  return t;
}

// Name rule and header attributes of a derived mesh.
void Derive(CObject3D* r, const CObject3D* src) {
  naming(r->Name, src->Name);
  r->InheritSettings(src);
}

enum class Copy { Full, Light };

// Copies the faces that pass the test with the vertices they use. Marks the
// used source vertices (mark 1, others 0). Null when nothing is selected
// and emptyGivesNull; otherwise an empty selection gives an empty mesh.
template <class Pred>
CObject3D* SelectionCopy(CObject3D* src, Pred selected, Copy kind, bool emptyGivesNull) {
  const int nv = src->nVertices;
  std::vector<int> map((size_t)nv, -1);
  for (int i = 0; i < nv; i++) src->Vertices[i].mark = 0;
  int nf = 0;
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    if (!selected(f)) continue;
    src->Vertices[f.n0].mark = src->Vertices[f.n1].mark = src->Vertices[f.n2].mark = 1;
    nf++;
  }
  int kept = 0;
  for (int i = 0; i < nv; i++)
    if (src->Vertices[i].mark == 1) map[i] = kept++;
  if (emptyGivesNull && (kept == 0 || nf == 0)) return nullptr;

  CObject3D* r = new CObject3D;
  if (kind == Copy::Full) naming(r->Name, src->Name);
  r->Init(kept, nf);
  if (kind == Copy::Full) {
    r->AllocKeys(src->nKeys);
    r->AnimString = CopyText(src);
  }
  for (int i = 0; i < nv; i++) {
    if (map[i] < 0) continue;
    CVertex& v = r->Vertices[map[i]];
    const CVertex& s = src->Vertices[i];
    if (kind == Copy::Full) {
      v = s;
    } else {
      memset(&v, 0, sizeof(v));
      v.Stok = s.Stok;
      v.Norm = s.Norm;
      v.Map = s.Map;
    }
    v.tag = 0;
    v.mark = 0;
    for (int k = 0; k < r->nKeys; k++)
      if (src->Keys[k] && r->Keys[k]) r->Keys[k][map[i]] = src->Keys[k][i];
  }
  int at = 0;
  for (int i = 0; i < src->nFaces && r->nFaces; i++) {
    const CFace& s = src->Faces[i];
    if (!selected(s)) continue;
    CFace& f = r->Faces[at++];
    f = s;
    f.n0 = map[s.n0];
    f.n1 = map[s.n1];
    f.n2 = map[s.n2];
    f.attr = 0;
    if (kind == Copy::Light) f.tag2 = 0;
  }
  r->SetFaces();
  if (kind == Copy::Full) r->InheritSettings(src);
  return r;
}

}  // namespace

CObject3D* CObject3D::DuplicateSelected2(int tag) {
  return SelectionCopy(this, [tag](const CFace& f) { return f.tag == tag; }, Copy::Full, true);
}

CObject3D* CObject3D::DuplicateSelectedNot2(int tag) {
  return SelectionCopy(this, [tag](const CFace& f) { return f.tag != tag; }, Copy::Full, false);
}

CObject3D* CObject3D::DuplicateSelected_nT2(int texture) {
  if (texture >= 0)
    return SelectionCopy(this, [texture](const CFace& f) { return f.nT == texture; }, Copy::Light, false);
  int other = -1 - texture;
  return SelectionCopy(this, [other](const CFace& f) { return f.nT != other; }, Copy::Light, false);
}

CObject3D CObject3D::DuplicateSelected(int tag) { return TakeOver(DuplicateSelected2(tag)); }
CObject3D CObject3D::DuplicateSelectedNot(int tag) { return TakeOver(DuplicateSelectedNot2(tag)); }
CObject3D CObject3D::DuplicateSelected_nT(int texture) { return TakeOver(DuplicateSelected_nT2(texture)); }

CObject3D* CObject3D::DuplicateVerticesSelected(int value) {
  int n = 0;
  for (int i = 0; i < nVertices; i++) n += Vertices[i].mark == value;
  if (n == 0) return nullptr;
  CObject3D* r = new CObject3D;
  r->Init(n, 0);
  for (int i = 0, at = 0; i < nVertices; i++)
    if (Vertices[i].mark == value) r->Vertices[at++] = Vertices[i];
  r->AnimString = CopyText(this);
  Derive(r, this);
  return r;
}

void CObject3D::Minimal() {
  for (int i = 0; i < nFaces; i++) Faces[i].tag = 0;
  CObject3D* c = DuplicateSelected2(0);
  if (c) {
    delete[] Vertices;
    delete[] Faces;
    Vertices = c->Vertices;
    Faces = c->Faces;
    nVertices = c->nVertices;
    nFaces = c->nFaces;
    c->Vertices = nullptr;
    c->Faces = nullptr;
    c->nVertices = c->nFaces = 0;
    c->Free();
    delete c;
  }
  Modified = 1;
}

CObject3D* CObject3D::Inverse2() {
  CObject3D* r = new CObject3D;
  r->Init(nVertices, nFaces);
  for (int i = 0; i < r->nVertices; i++) {
    r->Vertices[i] = Vertices[i];
    r->Vertices[i].Norm.neg();
  }
  for (int i = 0; i < r->nFaces; i++) {
    CFace& f = r->Faces[i];
    f = Faces[i];
    std::swap(f.n1, f.n2);
    std::swap(f.mp1, f.mp2);
    f.Norm.neg();
  }
  if (r->nVertices > 0 && nKeys > 0) {
    r->AllocKeys(nKeys);
    for (int k = 0; k < nKeys; k++)
      if (Keys[k]) memcpy(r->Keys[k], Keys[k], sizeof(CShortVertex) * nVertices);
  }
  r->AnimString = CopyText(this);
  r->SetFaces();
  Derive(r, this);
  return r;
}

CObject3D CObject3D::Inverse() { return TakeOver(Inverse2()); }

CObject3D* CObject3D::Normalize2() {
  float R2 = 0;
  for (int i = 0; i < nVertices; i++) R2 = std::max(R2, Vertices[i].Stok.NormeCarree());
  float R = std::sqrt(R2);
  CObject3D* r = new CObject3D;
  r->Init(nVertices, nFaces);
  for (int i = 0; i < r->nVertices; i++) {
    CVertex& v = r->Vertices[i];
    v = Vertices[i];
    float l = v.Stok.Norme();
    // A vertex at the origin has no direction and stays where it is.
    if (l > 0) v.Stok = v.Stok * (R / l);
  }
  for (int i = 0; i < r->nFaces; i++) r->Faces[i] = Faces[i];
  r->SetFaces();
  Derive(r, this);
  return r;
}

CObject3D CObject3D::Normalize() { return TakeOver(Normalize2()); }

CObject3D* CObject3D::ReArr() {
  CObject3D* r = new CObject3D;
  r->Init(nVertices, nFaces);
  // Texture groups in order of first use; the table grows with the number of
  // distinct textures and the keys hold any vertex count.
  std::unordered_map<int, int> group;
  for (int i = 0; i < nFaces; i++) {
    const CFace& f = Faces[i];
    auto it = group.emplace((int)f.nT, (int)group.size()).first;
    Vertices[f.n0].mark = Vertices[f.n1].mark = Vertices[f.n2].mark = (short)it->second;
  }
  std::vector<uint64_t> keys((size_t)nVertices);
  for (int i = 0; i < nVertices; i++) keys[i] = ((uint64_t)(uint32_t)(int)Vertices[i].mark << 32) | (uint32_t)i;
  std::sort(keys.begin(), keys.end());
  std::vector<int> inv((size_t)nVertices);
  for (int i = 0; i < r->nVertices; i++) {
    int src = (int)(uint32_t)keys[i];
    r->Vertices[i] = Vertices[src];
    inv[src] = i;
  }
  for (int i = 0; i < r->nFaces; i++) {
    CFace& f = r->Faces[i];
    f = Faces[i];
    f.n0 = inv[f.n0];
    f.n1 = inv[f.n1];
    f.n2 = inv[f.n2];
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  return r;
}

void CObject3D::Extend() {
  CVertex* nv = nFaces > 0 ? NewMeshArray<CVertex>(3 * (size_t)nFaces) : nullptr;
  for (int f = 0; f < nFaces; f++) {
    CFace& face = Faces[f];
    nv[3 * f] = *face.v0;
    nv[3 * f + 1] = *face.v1;
    nv[3 * f + 2] = *face.v2;
    for (int k = 0; k < 3; k++) nv[3 * f + k].tag = 0;
    face.Init(3 * f, 3 * f + 1, 3 * f + 2);
  }
  delete[] Vertices;
  Vertices = nv;
  nVertices = 3 * nFaces;
  SetFaces();
  CalculateNormals(-1);
}
