// Growing a mesh in place: another mesh, the tagged part of one, or one
// triangle appended into exactly sized new arrays, then relinked with the
// normals recomputed.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/alloc.h"
#include "mesh/object3d.h"

namespace {

// New arrays of nv vertices and nf faces, or false when a count passes the
// int range (the sums are taken in 64 bits by the callers).
bool Fits(long long nv, long long nf) { return nv >= 0 && nf >= 0 && nv <= INT_MAX && nf <= INT_MAX; }

CVertex* NewVertices(long long n) { return n > 0 ? NewMeshArray<CVertex>((size_t)n) : nullptr; }
CFace* NewFaces(long long n) { return n > 0 ? NewMeshArray<CFace>((size_t)n) : nullptr; }

void CopyFacesShifted(CFace* dst, const CFace* src, int n, int shift) {
  for (int i = 0; i < n; i++) {
    dst[i] = src[i];
    dst[i].n0 += shift;
    dst[i].n1 += shift;
    dst[i].n2 += shift;
  }
}

// Where each new vertex's morph entries come from: entry `mine` of this
// mesh's keys (>= 0), else entry `theirs` of the added mesh's keys when that
// mesh has the key, else the new vertex's own position and normal.
struct KeySource {
  int mine = -1;
  int theirs = -1;
};

// The keys of o rebuilt for the new vertex array v (nv entries), so that
// every key keeps one entry per vertex: a key sized for the old count would
// be read past its end by the normals and the morph draw.
void RebuildKeys(CObject3D* o, const CVertex* v, int nv, const std::vector<KeySource>& from, const CObject3D* other) {
  const int keys = std::min(o->nKeys, MESH_MAX_KEYS);
  for (int k = 0; k < keys; k++) {
    CShortVertex* old = o->Keys[k];
    CShortVertex* theirs = other && k < std::min(other->nKeys, MESH_MAX_KEYS) ? other->Keys[k] : nullptr;
    CShortVertex* made = nv > 0 ? NewMeshArray<CShortVertex>((size_t)nv) : nullptr;
    for (int i = 0; i < nv; i++) {
      const KeySource& src = from[(size_t)i];
      if (old && src.mine >= 0) made[i] = old[src.mine];
      else if (theirs && src.theirs >= 0) made[i] = theirs[src.theirs];
      else made[i] = CShortVertex{v[i].Stok, v[i].Norm};
    }
    delete[] old;
    o->Keys[k] = made;
  }
}

// Installs the new arrays (the keys rebuilt through `from` when the mesh has
// any), relinks, recomputes the normals and marks the mesh changed.
void Install(CObject3D* o, CVertex* v, int nv, CFace* f, int nf, const std::vector<KeySource>& from = {},
             const CObject3D* other = nullptr) {
  if (o->nKeys > 0) {
    if (from.size() == (size_t)nv) RebuildKeys(o, v, nv, from, other);
    else {
      // Vertices kept in place, any added at the end.
      std::vector<KeySource> same((size_t)nv);
      for (int i = 0; i < nv && i < o->nVertices; i++) same[(size_t)i].mine = i;
      RebuildKeys(o, v, nv, same, nullptr);
    }
  }
  delete[] o->Vertices;
  delete[] o->Faces;
  o->Vertices = v;
  o->Faces = f;
  o->nVertices = nv;
  o->nFaces = nf;
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Modified = 1;
}

// This mesh's vertices then o's; faces in the order the caller asks.
void Merge(CObject3D* me, CObject3D* o, bool theirsFirst) {
  if (!o) return;
  const long long nv = (long long)me->nVertices + o->nVertices;
  const long long nf = (long long)me->nFaces + o->nFaces;
  if (!Fits(nv, nf)) return;
  CVertex* v = NewVertices(nv);
  CFace* f = NewFaces(nf);
  for (int i = 0; i < me->nVertices; i++) v[i] = me->Vertices[i];
  for (int i = 0; i < o->nVertices; i++) v[me->nVertices + i] = o->Vertices[i];
  const int shift = me->nVertices;
  if (theirsFirst) {
    CopyFacesShifted(f, o->Faces, o->nFaces, shift);
    CopyFacesShifted(f + o->nFaces, me->Faces, me->nFaces, 0);
  } else {
    CopyFacesShifted(f, me->Faces, me->nFaces, 0);
    CopyFacesShifted(f + me->nFaces, o->Faces, o->nFaces, shift);
  }
  std::vector<KeySource> from;
  if (me->nKeys > 0) {
    from.resize((size_t)nv);
    for (int i = 0; i < me->nVertices; i++) from[(size_t)i].mine = i;
    for (int i = 0; i < o->nVertices; i++) from[(size_t)(shift + i)].theirs = i;
  }
  Install(me, v, (int)nv, f, (int)nf, from, o);
}

// The position key of AddOnSelected: a 512-cell lattice over the mesh's
// radius, in 32-bit wrapping arithmetic.
int PositionKey(const CVector& p, float s) {
  const uint32_t x = (uint32_t)trunc_to_int32(p.x * s + 256);
  const uint32_t y = (uint32_t)trunc_to_int32(p.y * s + 256);
  const uint32_t z = (uint32_t)trunc_to_int32(p.z * s + 256);
  return (int)(x + y * 512u + z * 262144u);
}

void SetMassKey(CVertex& v, int key) { memcpy(&v.Mass, &key, sizeof key); }
int MassKey(const CVertex& v) {
  int key;
  memcpy(&key, &v.Mass, sizeof key);
  return key;
}

}  // namespace

void CObject3D::Add(CObject3D* o) { Merge(this, o, false); }
void CObject3D::AddFirst(CObject3D* o) { Merge(this, o, true); }

void CObject3D::AddSelected(CObject3D* o, int t) {
  if (!o) return;
  CObject3D* d = o->DuplicateSelected2(t);
  if (d) {
    Add(d);
    d->Free();
    delete d;
  }
  Modified = 1;
}

void CObject3D::AddOnSelected(CObject3D* o, int t) {
  if (!o) return;
  float m = 0;
  for (int i = 0; i < nVertices; i++) m = std::max(m, Vertices[i].Stok.NormeCarree());
  const float s = (nVertices == 0 || m == 0) ? 16.0f : 256.0f / std::sqrt(m);
  for (int i = 0; i < nVertices; i++) {
    SetMassKey(Vertices[i], PositionKey(Vertices[i].Stok, s));
    Vertices[i].tag = 0;
  }
  long long k = 0;
  for (int i = 0; i < nFaces; i++) {
    const CFace& f = Faces[i];
    if (f.tag != t) continue;
    Vertices[f.n0].tag = Vertices[f.n1].tag = Vertices[f.n2].tag = 1;
    k++;
  }
  std::vector<int> index((size_t)nVertices, -1);
  int d = 0;
  for (int i = 0; i < nVertices; i++)
    if (Vertices[i].tag != 0) index[i] = d++;
  const long long nv = (long long)d + o->nVertices, nf = k + o->nFaces;
  if (!Fits(nv, nf)) return;
  CVertex* v = NewVertices(nv);
  CFace* f = NewFaces(nf);
  for (int i = 0; i < nVertices; i++)
    if (index[i] >= 0) v[index[i]] = Vertices[i];
  // o's vertices take colour and second mapping (the bone weights of a
  // skinned mesh) from coincident vertices of the part left out.
  for (int j = 0; j < o->nVertices; j++) {
    CVertex& c = v[d + j];
    c = o->Vertices[j];
    const int key = PositionKey(c.Stok, s);
    for (int i = 0; i < nVertices; i++) {
      const CVertex& w = Vertices[i];
      if (MassKey(w) != key || w.tag != 0 || !((w.Stok - c.Stok).NormeCarree() < SMALLF)) continue;
      c.Map2 = w.Map2;
      c.Diffuse = w.Diffuse;
    }
  }
  int at = 0;
  for (int i = 0; i < nFaces; i++) {
    const CFace& s0 = Faces[i];
    if (s0.tag != t) continue;
    f[at] = s0;
    f[at].n0 = index[s0.n0];
    f[at].n1 = index[s0.n1];
    f[at].n2 = index[s0.n2];
    at++;
  }
  CopyFacesShifted(f + at, o->Faces, o->nFaces, d);
  std::vector<KeySource> from;
  if (nKeys > 0) {
    from.resize((size_t)nv);
    for (int i = 0; i < nVertices; i++)
      if (index[i] >= 0) from[(size_t)index[i]].mine = i;
    for (int j = 0; j < o->nVertices; j++) from[(size_t)(d + j)].theirs = j;
  }
  Install(this, v, (int)nv, f, (int)nf, from, o);
}

void CObject3D::AddTri(int a, int b, int c) {
  // A corner outside the vertex array would be read by the relink and the
  // normals: such a face is refused.
  if (a < 0 || b < 0 || c < 0 || a >= nVertices || b >= nVertices || c >= nVertices) return;
  const long long nf = (long long)nFaces + 1;
  if (!Fits(nVertices, nf)) return;
  CVertex* v = NewVertices(nVertices);
  CFace* f = NewFaces(nf);
  for (int i = 0; i < nVertices; i++) v[i] = Vertices[i];
  for (int i = 0; i < nFaces; i++) f[i] = Faces[i];
  // The new face is cleared: only its corners are given.
  memset(&f[nFaces], 0, sizeof(CFace));
  f[nFaces].Init(a, b, c);
  Install(this, v, nVertices, f, (int)nf);
}

void CObject3D::AddTriV(const CVector& p0, const CVector& p1, const CVector& p2) {
  const long long nv = (long long)nVertices + 3, nf = (long long)nFaces + 1;
  if (!Fits(nv, nf)) return;
  CVertex* v = NewVertices(nv);
  CFace* f = NewFaces(nf);
  for (int i = 0; i < nVertices; i++) v[i] = Vertices[i];
  for (int i = 0; i < nFaces; i++) f[i] = Faces[i];
  const CVector p[3] = {p0, p1, p2};
  for (int k = 0; k < 3; k++) {
    CVertex& n = v[nVertices + k];
    memset(&n, 0, sizeof n);
    n.Stok = p[k];
  }
  memset(&f[nFaces], 0, sizeof(CFace));
  f[nFaces].Init(nVertices, nVertices + 1, nVertices + 2);
  Install(this, v, (int)nv, f, (int)nf);
}
