// Light shadows on a plane and on the faces of another mesh: the caster's
// faces turned away from the light are projected from the light onto the
// plane (or clipped to the light's pyramid through each receiving face and
// projected onto that face's plane) and drawn at once. Every vertex and
// triangle is written within the target's capacity; a triangle only when
// its three vertices were.
#include <cmath>
#include <vector>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/light_common.h"

namespace {

constexpr float kThird = 0.33333334f;

// Caster placement, world positions and the facing tags: 1 when the face
// looks away from the light or is edge-on (a NaN test gives 0).
LightPlacement place_caster(CObject3D* caster, const CVector& L, bool stored) {
  const LightPlacement p = PlaceMesh(caster, stored);
  for (int f = 0; f < caster->nFaces; f++) {
    CFace& face = caster->Faces[f];
    if (!FaceCornersValid(caster, f)) {
      face.tag = 0;
      continue;
    }
    const CVector K = ((caster->Vertices[face.n0].Stok + caster->Vertices[face.n1].Stok + caster->Vertices[face.n2].Stok) *
                       kThird) * p.M;
    const CVector N = Rotated(face.Norm, p.R);
    face.tag = dot(N, K - L) >= 0 ? 1 : 0;
  }
  return p;
}

// The projection of every caster vertex onto the plane from the light
// (mark 0), or mark 1 where the ray does not reach it; the kept faces.
template <class WriteVertex>
void plane_shadow(CObject3D* caster, const LightPlacement& p, const CVector& L, const CPlane& plane,
                  CVertexBuffer* T, WriteVertex write) {
  const CVector n{plane.a, plane.b, plane.c};
  const float dL = dot(n, L);
  caster->Modified.Touch();  // its calculated positions become the shadow's
  for (int k = 0; k < caster->nVertices; k++) {
    CVertex& v = caster->Vertices[k];
    const CVector P = v.Stok * p.M;
    const float t = (dL + plane.d) / (dL - dot(n, P));
    if (t >= 0) {
      v.mark = 0;
      v.Calc = L + (P - L) * t;
    } else {
      v.mark = 1;
    }
  }
  const int nv = caster->nVertices < T->nVerticesMax ? caster->nVertices : T->nVerticesMax;
  T->LockVertices();
  for (int k = 0; k < nv; k++) write(k, caster->Vertices[k].Calc);
  int nt = 0;
  for (int f = 0; f < caster->nFaces && nt < T->nIndicesMax / 3; f++) {
    const CFace& face = caster->Faces[f];
    if (face.tag != 1 || !FaceCornersValid(caster, f)) continue;
    if (face.n0 >= nv || face.n1 >= nv || face.n2 >= nv) continue;
    if (caster->Vertices[face.n0].mark || caster->Vertices[face.n1].mark || caster->Vertices[face.n2].mark) continue;
    T->SetIndices(nt++, face.n0, face.n2, face.n1);
  }
  T->nVertices = nv;
  T->nIndices = 3 * nt;
  T->UnlockVertices();
  T->UnlockIndices();
}

}  // namespace

void C3DAPI::LightShadowsPlaneFlat(int light, CObject3D* caster, float a, float b, float c, float d) {
  CVector L;
  if (!DrawingEnabled || !caster || !LightPosition(this, light, &L)) return;
  const LightPlacement p = place_caster(caster, L, false);
  CMatrix id;
  id.Id();
  LoadWorldMatrix(id);
  SetParams(PARAM_BLEND, 1);
  SetParams(PARAM_LIGHTING, 0);
  CVertexBuffer* T = &PlaneShadowBuffer;
  // y goes to the buffer negated: buffers are drawn through the view's
  // flip, and the negation lands the shadow where the immediate drawing
  // puts the plane.
  plane_shadow(caster, p, L, {a, b, c, d}, T, [T](int k, const CVector& Q) {
    T->SetVertex(k, Q.x, -Q.y, Q.z);
    T->SetColor(k, 0, 0, 0, 0.6f);
  });
  SetVertexBuffer(T);
  DrawVertexBuffer();
  SetParams(PARAM_BLEND, 0);
}

void C3DAPI::LightShadowsPlaneMapping(int light, CObject3D* caster, float a, float b, float c, float d, CVector O,
                                      CVector P1, CVector P2, float u, float v) {
  CVector L;
  if (!DrawingEnabled || !caster || !ProjectionTarget || !LightPosition(this, light, &L)) return;
  CVector U = P1 - O, V = P2 - O;
  const float lu = U.Norme(), lv = V.Norme();
  U.Normalise();
  V.Normalise();
  const float su = (1.0f / lu) * u, sv = (1.0f / lv) * v;
  const LightPlacement p = place_caster(caster, L, false);
  CMatrix id;
  id.Id();
  LoadWorldMatrix(id);
  SetParams(PARAM_BLEND, 0);
  SetParams(PARAM_LIGHTING, 0);
  CVertexBuffer* T = ProjectionTarget;
  const float* amb = Ambient;
  plane_shadow(caster, p, L, {a, b, c, d}, T, [&](int k, const CVector& Q) {
    T->SetVertex(k, Q.x, -Q.y, Q.z);  // negated as in the flat form
    if (T->TexCoo[0]) T->SetTexCoo(k, dot(U, Q - O) * su, dot(V, Q - O) * sv);
    if (T->Colors) T->SetColor(k, amb[0], amb[1], amb[2], 1.0f);
  });
  if (getState(STATE_LIGHT_GEOMETRY) != 0) {
    SetVertexBuffer(T);
    DrawVertexBuffer();
  }
}

namespace {

// The object-on-object shadow over the receiver faces `faces` (in order),
// appended through `out`; `after(face index range)` is told when each run
// of faces of one bucket ends.
struct ObjectShadow {
  C3DAPIBASE& api;
  CObject3D* caster;
  CObject3D* recv;
  CVector L;
  TargetWriter& out;
  CBSPVolumicOld vol;
  std::vector<uint8_t> marked;

  void face(int fi) {
    if (!FaceCornersValid(recv, fi)) return;
    const CFace& F = recv->Faces[fi];
    const CVector N = F.NormCalc, A0 = recv->Vertices[F.n0].Calc;
    const float d0 = dot(N, A0), dL = dot(N, L);
    if (!(dot(N, CalcCentroid(recv, F) - L) < 0)) return;
    bool between = false;
    for (int j = 0; j < caster->nVertices && !between; j++)
      between = (d0 - dL) / (dot(N, caster->Vertices[j].Calc) - dL) > 1.0f;
    if (!between) return;
    vol.Free();
    vol.BuildVolumeFace(recv, fi, -1.0f, -1.0f, L);
    if (!vol.root) return;
    if (!GatherCaster(vol, caster, [this](int f) { return caster->Faces[f].tag == 1; }) || !CutAndMark(vol, &marked)) {
      vol.Free();
      return;
    }
    const ReceiverFrame frame(recv, F);
    const float eps = 0.2f * SMALLF2;
    std::vector<int> table(size_t(vol.nbVertexMaps), -1);
    for (int j = 0; j < vol.nbVertexMaps; j++) {
      if (!marked[size_t(j)]) continue;
      const CVector P = vol.vertexMaps[j].calc;
      const float s = (d0 - dL) / (dot(N, P) - dL);
      const CVector Q = L + (P - L) * s;
      const int m = out.Vertex(Q + N * eps);
      if (m < 0) continue;
      table[size_t(j)] = m;
      if (out.T->TexCoo[0]) out.T->SetTexCoo(m, frame.Map(Q));
      if (out.T->Colors) out.T->SetColor(m, api.Ambient[0], api.Ambient[1], api.Ambient[2], 1.0f);
    }
    for (int r = 0; r < vol.nbFaceMaps; r++) {
      const CShortFaceMap& t = vol.faceMaps[r];
      if (t.tag == -1) out.Triangle(table[size_t(t.index[0])], table[size_t(t.index[2])], table[size_t(t.index[1])]);
    }
    vol.Free();
  }
};

void object_shadows(C3DAPI& api, int light, CObject3D* caster, CObject3D* receiver, bool per_texture) {
  CVector L;
  if (!api.DrawingEnabled || !caster || !receiver || !api.ProjectionTarget || !LightPosition(&api, light, &L)) return;
  TargetWriter out(api.ProjectionTarget, true);
  out.ClearGroups();
  out.T->HasGroups = 0;
  const LightPlacement rp = PlaceMesh(receiver, false);
  receiver->Calculate(&rp.M, &rp.R);
  const LightPlacement cp = place_caster(caster, L, true);
  CMatrix id;
  id.Id();
  api.LoadWorldMatrix(id);
  caster->Modified.Touch();
  for (int j = 0; j < caster->nVertices; j++) caster->Vertices[j].Calc = caster->Vertices[j].Stok * cp.M;
  api.SetParams(PARAM_BLEND, 0);
  api.SetParams(PARAM_LIGHTING, 0);
  ObjectShadow shadow{api, caster, receiver, L, out, {}, {}};
  if (!per_texture) {
    for (int f = 0; f < receiver->nFaces; f++) shadow.face(f);
  } else {
    // Buckets of faces by texture number, in order of first appearance.
    std::vector<short> keys;
    std::vector<std::vector<int>> buckets;
    for (int f = 0; f < receiver->nFaces; f++) {
      size_t b = 0;
      while (b < keys.size() && keys[b] != receiver->Faces[f].nT) b++;
      if (b == keys.size()) {
        keys.push_back(receiver->Faces[f].nT);
        buckets.emplace_back();
      }
      buckets[b].push_back(f);
    }
    for (size_t b = 0; b < buckets.size(); b++) {
      const int t0 = out.nt, v0 = out.nv;
      for (int f : buckets[b]) shadow.face(f);
      if (out.nt > t0) out.AddRange(t0, out.nt, v0, -1, keys[b]);
    }
    out.T->HasGroups = 1;
  }
  out.Finish();
  if (out.nt > 0 && api.getState(STATE_LIGHT_GEOMETRY) != 0) {
    api.SetVertexBuffer(out.T);
    api.DrawVertexBuffer();
  }
}

}  // namespace

void C3DAPI::LightShadowsObjectMapping(int light, CObject3D* caster, CObject3D* receiver) {
  object_shadows(*this, light, caster, receiver, false);
}

void C3DAPI::LightShadowsObjectMapping_nT(int light, CObject3D* caster, CObject3D* receiver) {
  object_shadows(*this, light, caster, receiver, true);
}
