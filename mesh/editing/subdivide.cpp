// Subdivision by edge midpoints: the marked edges of the sculpt brush's
// refinement and the curved patches of every face.
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"

namespace {

uint64_t EdgeKey(int a, int b) {
  const uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
  return (uint64_t(hi) << 32) | lo;
}

bool Sound(const CObject3D& o) {
  if (o.nFaces <= 0 || o.nVertices <= 0 || !o.Faces || !o.Vertices) return false;
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    for (int v : {f.n0, f.n1, f.n2})
      if (v < 0 || v >= o.nVertices) return false;
  }
  return true;
}

CVertex Midpoint(const CVertex& a, const CVertex& b) {
  CVertex m = a;
  m.Stok = (a.Stok + b.Stok) * 0.5f;
  m.Calc = (a.Calc + b.Calc) * 0.5f;
  m.Norm = a.Norm + b.Norm;
  m.Norm.Normalise();
  m.Map = {(a.Map.x + b.Map.x) * 0.5f, (a.Map.y + b.Map.y) * 0.5f};
  m.Diffuse = {(a.Diffuse.r + b.Diffuse.r) * 0.5f, (a.Diffuse.g + b.Diffuse.g) * 0.5f,
               (a.Diffuse.b + b.Diffuse.b) * 0.5f, (a.Diffuse.a + b.Diffuse.a) * 0.5f};
  m.mark = 0;
  m.tag = 0;
  return m;
}

CVector2 Mid(const CVector2& a, const CVector2& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// A corner of a new face: a vertex number and its texture coordinates.
struct Corner {
  int v;
  CVector2 map;
};

// The mesh with a midpoint on every edge `split` accepts, placed by `place`
// from the two end vertices; faces triangulated again by their split edges.
using EdgeTest = std::function<bool(int, int)>;
using Placer = std::function<CVertex(const CVertex&, const CVertex&)>;

CObject3D* Subdivide(const CObject3D& o, const EdgeTest& split, const Placer& place) {
  if (!Sound(o)) return nullptr;
  std::vector<CVertex> verts(o.Vertices, o.Vertices + o.nVertices);
  std::unordered_map<uint64_t, int> mids;
  auto midpoint = [&](int a, int b) {
    if (!split(a, b)) return -1;
    auto [it, fresh] = mids.try_emplace(EdgeKey(a, b), int(verts.size()));
    if (fresh) verts.push_back(place(o.Vertices[a < b ? a : b], o.Vertices[a < b ? b : a]));
    return it->second;
  };
  std::vector<CFace> faces;
  faces.reserve(size_t(o.nFaces) * 4);
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    Corner c[3] = {{f.n0, f.mp0}, {f.n1, f.mp1}, {f.n2, f.mp2}};
    int m[3];
    Corner mc[3];
    int splits = 0;
    for (int e = 0; e < 3; e++) {
      m[e] = midpoint(c[e].v, c[(e + 1) % 3].v);
      mc[e] = {m[e], Mid(c[e].map, c[(e + 1) % 3].map)};
      splits += m[e] >= 0;
    }
    auto emit = [&](const Corner& a, const Corner& b, const Corner& d) {
      CFace n = f;
      n.Init(a.v, b.v, d.v);
      n.mp0 = a.map;
      n.mp1 = b.map;
      n.mp2 = d.map;
      faces.push_back(n);
    };
    if (splits == 0) {
      emit(c[0], c[1], c[2]);
    } else if (splits == 3) {
      emit(c[0], mc[0], mc[2]);
      emit(mc[0], c[1], mc[1]);
      emit(mc[2], mc[1], c[2]);
      emit(mc[0], mc[1], mc[2]);
    } else if (splits == 1) {
      const int e = m[0] >= 0 ? 0 : m[1] >= 0 ? 1 : 2;
      const Corner& a = c[e];
      const Corner& b = c[(e + 1) % 3];
      const Corner& d = c[(e + 2) % 3];
      emit(a, mc[e], d);
      emit(mc[e], b, d);
    } else {
      // The unsplit edge runs from corner k + 2 to corner k: the split
      // edges are k..k+1 and k+1..k+2.
      const int k = m[2] < 0 ? 0 : m[0] < 0 ? 1 : 2;
      const Corner& a = c[k];
      const Corner& b = c[(k + 1) % 3];
      const Corner& d = c[(k + 2) % 3];
      const Corner& m1 = mc[k];
      const Corner& m2 = mc[(k + 1) % 3];
      emit(m1, b, m2);
      emit(a, m1, m2);
      emit(a, m2, d);
    }
  }
  CObject3D* r = new CObject3D;
  r->Init(int(verts.size()), int(faces.size()));
  std::memcpy((void*)r->Vertices, verts.data(), verts.size() * sizeof(CVertex));
  std::memcpy((void*)r->Faces, faces.data(), faces.size() * sizeof(CFace));
  naming(r->Name, o.Name);
  r->InheritSettings(&o);
  r->SetFaces();
  r->CalculateNormals(-1);
  return r;
}

}  // namespace

CObject3D* SplitEdges2(const CObject3D& o) {
  return Subdivide(
      o, [&](int a, int b) { return o.Vertices[a].mark != 0 && o.Vertices[b].mark != 0; }, Midpoint);
}

CObject3D* RTPatch2(const CObject3D& o, int sign) {
  const float s = sign > 0 ? 1.0f : sign < 0 ? -1.0f : 0.0f;
  // The cubic edge curve of the two corner normals at its middle:
  // (A + B) / 2 - (wab Na + wba Nb) / 8, with wab = (B - A) . Na.
  return Subdivide(
      o, [](int, int) { return true; },
      [s](const CVertex& a, const CVertex& b) {
        CVertex m = Midpoint(a, b);
        const float wab = dot(b.Stok - a.Stok, a.Norm), wba = dot(a.Stok - b.Stok, b.Norm);
        m.Stok = m.Stok - (a.Norm * wab + b.Norm * wba) * (0.125f * s);
        return m;
      });
}
