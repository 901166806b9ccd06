// Stencil shadow volumes built on the CPU: the front faces of the volume
// increment the stencil and the back faces decrement it, so that a later
// full-surface pass darkens the pixels whose count is not zero.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "mesh/faceedges.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/light_common.h"

namespace {

constexpr int kStencilOnly = 19, kIncrement = 22, kDecrement = 23, kNoStencilOp = 89;
constexpr int kCullClockwise = 4, kCullCounter = 5;

CVector centroid(const CObject3D* o, const CFace& f) {
  return (o->Vertices[f.n0].Calc + o->Vertices[f.n1].Calc + o->Vertices[f.n2].Calc) * (1.0f / 3.0f);
}

bool corners_valid(const CObject3D* o, const CFace& f) {
  const unsigned n = unsigned(o->nVertices);
  return unsigned(f.n0) < n && unsigned(f.n1) < n && unsigned(f.n2) < n;
}

CVector unit(CVector v) {
  v.Normalise();
  return v;
}

}  // namespace

void C3DAPI::DrawShadowVolume(int light, CObject3D* obj) {
  CVector L;
  if (!DrawingEnabled || !StencilAvailable || !obj || !LightPosition(this, light, &L)) return;
  if (obj->nVertices <= 0 || obj->nFaces <= 0 || !obj->Vertices || !obj->Faces) return;
  CMatrix id;
  id.Id();
  LoadWorldMatrix(id);
  const LightPlacement place = PlaceMesh(obj, true);
  obj->Calculate(&place.M, &place.R);

  for (int i = 0; i < obj->nFaces; i++) {
    CFace& f = obj->Faces[i];
    f.tag = corners_valid(obj, f) && dot(f.NormCalc, L - centroid(obj, f)) >= 0 ? 1 : 0;
  }
  // Silhouette: the edges of lit faces whose neighbour across is unlit, each
  // once whatever its direction. The list and the buffer are sized from the
  // mesh, so the volume stays closed however many edges there are.
  const FaceEdges across(obj->Faces, obj->nFaces, obj->nVertices);
  std::vector<int> edges;
  std::unordered_set<uint64_t> seen;
  for (int i = 0; i < obj->nFaces; i++) {
    const CFace& f = obj->Faces[i];
    if (f.tag != 1) continue;
    for (int e = 0; e < 3; e++) {
      const int n = across.Across(f, i, e);
      if (n < 0 || obj->Faces[n].tag != 0) continue;
      int a, b;
      FaceEdges::Ends(f, e, a, b);
      const uint64_t key = (uint64_t(uint32_t(a < b ? a : b)) << 32) | uint32_t(a < b ? b : a);
      if (!seen.insert(key).second) continue;
      edges.push_back(a);
      edges.push_back(b);
    }
  }
  const int E = int(edges.size() / 2);
  if (E == 0) return;

  CVertexBuffer& vb = ShadowVolumeBuffer;
  if (!vb.Api) vb.Api = this;
  EnsureCapacity(&vb, 3, 4 * E, 6 * E);
  vb.LockVertices();
  for (int e = 0; e < E; e++) {
    const CVector pa = obj->Vertices[edges[size_t(2 * e)]].Calc, pb = obj->Vertices[edges[size_t(2 * e + 1)]].Calc;
    const CVector ea = pa + (pa - L) * 5.0f, eb = pb + (pb - L) * 5.0f;
    const CVector at[4] = {pa, pb, eb, ea};
    for (int k = 0; k < 4; k++) {
      vb.SetVertex(4 * e + k, at[k]);
      vb.SetColor(4 * e + k, 1, 1, 1, 1);
    }
    // Wound to face out of the volume: the stencil operations of the
    // counting passes act on front faces only, so the sides the eye meets
    // first must be front faces to be counted.
    vb.SetIndices(2 * e, 4 * e, 4 * e + 2, 4 * e + 1);
    vb.SetIndices(2 * e + 1, 4 * e, 4 * e + 3, 4 * e + 2);
  }
  vb.nVertices = 4 * E;
  vb.nIndices = 6 * E;
  vb.UnlockVertices();
  vb.UnlockIndices();

  add(STATE_SHADOW_VOLUME);
  const int marked = getState(STATE_SHADOW_VOLUME);
  SetParams(PARAM_TARGET, kStencilOnly);
  SetParams(PARAM_STENCIL, kIncrement);
  SetParams(PARAM_CULL, kCullClockwise);
  SetVertexBuffer(&vb);
  DrawVertexBuffer();
  SetParams(PARAM_STENCIL, kDecrement);
  SetParams(PARAM_CULL, kCullCounter);
  DrawVertexBuffer();
  SetParams(PARAM_CULL, marked ? kCullCounter : kCullClockwise);
}

void C3DAPI::DrawShadowVolumeExotic(int light, CObject3D* obj, CMatrix m, CMatrix o, CVector viewer, float length) {
  CVector L;
  if (!DrawingEnabled || !obj || !LightPosition(this, light, &L)) return;
  if (obj->nVertices <= 0 || obj->nFaces <= 0 || !obj->Vertices || !obj->Faces) return;
  const float k = std::fabs(length);
  obj->Calculate(&m, &o);
  CMatrix id;
  id.Id();
  LoadWorldMatrix(id);
  for (int i = 0; i < obj->nFaces; i++) obj->Faces[i].tag = 0;
  // Tag 1: back faces (seen from the light) that put the viewer in their shadow.
  for (int i = 0; i < obj->nFaces; i++) {
    CFace& f = obj->Faces[i];
    if (!corners_valid(obj, f)) continue;
    const CVector& n = f.NormCalc;
    const CVector* v[3] = {&obj->Vertices[f.n0].Calc, &obj->Vertices[f.n1].Calc, &obj->Vertices[f.n2].Calc};
    bool back = true;
    for (const CVector* p : v) back = back && dot(n, *p - L) >= 0;
    if (back && obj->IntersectFaceApprox(L, viewer, &f)) f.tag = 1;
  }
  auto quads = [&](int tag) {
    for (int i = 0; i < obj->nFaces; i++) {
      const CFace& f = obj->Faces[i];
      if (f.tag != tag || !corners_valid(obj, f)) continue;
      const float s = dot(centroid(obj, f) - L, f.NormCalc) > 0 ? k : 0.0f;
      const int c[3] = {f.n0, f.n1, f.n2};
      for (int e = 0; e < 3; e++) {
        const CVector pa = obj->Vertices[c[e]].Calc, pb = obj->Vertices[c[(e + 1) % 3]].Calc;
        Quad_Flat(pa, pb, pb + unit(pb - L) * s, pa + unit(pa - L) * s, 1, 1, 1);
      }
    }
  };
  auto pass = [&](int tag, int stencil, int cull) {
    SetParams(PARAM_DEPTH, 1);
    SetParams(PARAM_DEPTH, 17);
    SetParams(PARAM_TARGET, kStencilOnly);
    SetParams(PARAM_STENCIL, stencil);
    SetParams(PARAM_CULL, cull);
    quads(tag);
  };
  pass(1, kIncrement, kCullClockwise);
  pass(1, kDecrement, kCullCounter);
  // The full-surface pass keeps the stencil operation the stencil-only mode
  // set (always pass, keep): code 89 selects no operation, so the quad
  // changes no buffer.
  SetParams(PARAM_DEPTH, 0);
  SetParams(PARAM_TARGET, kStencilOnly);
  SetParams(PARAM_STENCIL, kNoStencilOp);
  Quad(0, 0, float(GetWidth()), float(GetHeight()), 0, 0, 0, 0, 1, 1, 1);
  pass(0, kIncrement, kCullClockwise);
  pass(0, kDecrement, kCullCounter);
}
