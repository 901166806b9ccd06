// Splitting every triangle into four through its edge midpoints.
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "mesh/object3d.h"

namespace {

CVector2 Mid(const CVector2& a, const CVector2& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// The new mesh: the source's vertices, then one midpoint per edge (shared
// by the faces on that edge), then four faces per face. full also
// interpolates the second mapping, the colour and the vertex normals; the
// other form recomputes the normals. Calculated positions are split too, so
// the result can be appended in world space at once.
CObject3D* Split(CObject3D* src, bool full) {
  std::unordered_map<uint64_t, int> mids;
  mids.reserve((size_t)src->nFaces * 2);
  auto key = [](int a, int b) {
    if (a > b) std::swap(a, b);
    return ((uint64_t)(uint32_t)a << 32) | (uint32_t)b;
  };
  int nv = src->nVertices;
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    for (int e = 0; e < 3; e++)
      if (mids.emplace(key(c[e], c[(e + 1) % 3]), nv).second) nv++;
  }
  CObject3D* r = new CObject3D;
  naming(r->Name, src->Name);
  r->Init(nv, src->nFaces * 4);
  if (r->nVertices == 0) {
    r->InheritSettings(src);
    return r;
  }
  for (int i = 0; i < src->nVertices; i++) r->Vertices[i] = src->Vertices[i];
  for (int i = 0; i < src->nFaces; i++) {
    const CFace& f = src->Faces[i];
    const int c[3] = {f.n0, f.n1, f.n2};
    int m[3];
    for (int e = 0; e < 3; e++) {
      const int a = c[e], b = c[(e + 1) % 3];
      m[e] = mids[key(a, b)];
      const CVertex &va = src->Vertices[a], &vb = src->Vertices[b];
      CVertex& v = r->Vertices[m[e]];
      v = va;
      v.Stok = (va.Stok + vb.Stok) * 0.5f;
      v.Calc = (va.Calc + vb.Calc) * 0.5f;
      v.Map = Mid(va.Map, vb.Map);
      if (full) {
        v.Map2 = Mid(va.Map2, vb.Map2);
        v.Diffuse = {(va.Diffuse.r + vb.Diffuse.r) * 0.5f, (va.Diffuse.g + vb.Diffuse.g) * 0.5f,
                     (va.Diffuse.b + vb.Diffuse.b) * 0.5f, (va.Diffuse.a + vb.Diffuse.a) * 0.5f};
        v.Norm = va.Norm + vb.Norm;
        v.Norm.Normalise();
        v.NormCalc = va.NormCalc + vb.NormCalc;
        v.NormCalc.Normalise();
      }
    }
    // Corner texture coordinates of the face, split the same way.
    const CVector2 t[3] = {f.mp0, f.mp1, f.mp2};
    const CVector2 tm[3] = {Mid(t[0], t[1]), Mid(t[1], t[2]), Mid(t[2], t[0])};
    const int corners[4][3] = {{c[0], m[0], m[2]}, {m[0], c[1], m[1]}, {m[2], m[1], c[2]}, {m[0], m[1], m[2]}};
    const CVector2 maps[4][3] = {{t[0], tm[0], tm[2]}, {tm[0], t[1], tm[1]}, {tm[2], tm[1], t[2]}, {tm[0], tm[1], tm[2]}};
    for (int k = 0; k < 4; k++) {
      CFace& nf = r->Faces[4 * i + k];
      nf = f;
      nf.Init(corners[k][0], corners[k][1], corners[k][2]);
      nf.mp0 = maps[k][0];
      nf.mp1 = maps[k][1];
      nf.mp2 = maps[k][2];
    }
  }
  r->SetFaces();
  r->InheritSettings(src);
  if (!full) r->CalculateNormals(-1);
  return r;
}

}  // namespace

CObject3D* CObject3D::Tesselate2full() { return Split(this, true); }
CObject3D* CObject3D::Tesselate2() { return Split(this, false); }
