// Light projection: the lit image of a caster (a mesh, or a textured square
// cut into a grid) as a point light throws it onto the receiving faces that
// face the light. For each receiving face, or coplanar face group, the
// caster triangles inside the light's pyramid through it are flattened onto
// its plane, keep their texture coordinates, and are appended to
// ProjectionTarget with one index range per texture.
//
// The work arrays are the volume's own maps, sized from the caster, and
// the remap from caster vertex to target vertex is sized from those maps: a
// triangle naming a vertex that was not written (the target full) is
// dropped.
#include <cmath>
#include <vector>

#include "mesh/bsp/bsportho.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/light_common.h"

namespace {

constexpr int kModeAfresh = 1, kModeReceiverMapping = 2, kModeFrustum = 4;
constexpr int kNoLightmapPage = 0xFFFF;

bool face_ok(const CObject3D* o, int f) {
  if (f < 0 || f >= o->nFaces) return false;
  const CFace& face = o->Faces[f];
  const unsigned n = unsigned(o->nVertices);
  return unsigned(face.n0) < n && unsigned(face.n1) < n && unsigned(face.n2) < n;
}

CVector calc(const CObject3D* o, int v) { return o->Vertices[v].Calc; }

CVector face_centroid(const CObject3D* o, const CFace& f) {
  return (calc(o, f.n0) + calc(o, f.n1) + calc(o, f.n2)) * (1.0f / 3.0f);
}

CVector unit(CVector v) {
  v.Normalise();
  return v;
}

void to_world(CObject3D* o) {
  const LightPlacement p = PlaceMesh(o, false);
  o->Calculate(&p.M, &p.R);
}

// The receiving face's texture frame: a projected point's coordinates in
// the face's own mapping.
struct FaceMapping {
  CVector v0, e1, e2, m1, m2;
  CVector2 t0, t1, t2;
  float d1 = 0, d2 = 0;
  bool ok = false;
  FaceMapping(const CObject3D* o, const CFace& f) {
    v0 = calc(o, f.n0);
    e1 = calc(o, f.n1) - v0;
    e2 = calc(o, f.n2) - v0;
    m1 = unit(cross(e1, f.NormCalc));
    m2 = unit(cross(e2, f.NormCalc));
    t0 = o->Vertices[f.n0].Map;
    t1 = o->Vertices[f.n1].Map;
    t2 = o->Vertices[f.n2].Map;
    d1 = dot(m1, e2);
    d2 = dot(m2, e1);
    ok = std::fabs(d1) > 1e-12f && std::fabs(d2) > 1e-12f;
  }
  CVector2 at(const CVector& p) const {
    if (!ok) return t0;
    const float s = dot(m1, p - v0) / d1, r = dot(m2, p - v0) / d2;
    return {t0.x + s * (t2.x - t0.x) + r * (t1.x - t0.x), t0.y + s * (t2.y - t0.y) + r * (t1.y - t0.y)};
  }
};

// One receiving plane's projection: the marked volume vertices flattened
// from the light onto the plane and written, then the inside triangles.
struct Projector {
  TargetWriter& out;
  CVector L;
  int mode;
  // Only caster points between the light and the face's plane project
  // forwards; one behind the light would land mirrored through it, so a
  // triangle with such a point is left out.
  bool between = false;

  // limit: a triangle is written only when each of its points lands more
  // than `limit` beyond its place on the caster (-INFINITY: always).
  void run(CBSPVolumic& vol, const CObject3D* recv, const CFace& f, const std::vector<uint8_t>& marked,
           float limit) {
    const CVector n = f.NormCalc, v0 = calc(recv, f.n0);
    CMatrix S;
    S.ShadowProjection({L.x, L.y, L.z, 1.0f}, {n.x, n.y, n.z, -dot(n, v0)});
    const FaceMapping frame(recv, f);
    CVertexBuffer* T = out.T;
    std::vector<int> remap(size_t(vol.nbVertexMaps), -1);
    std::vector<float> beyond(size_t(vol.nbVertexMaps), 0.0f);
    std::vector<uint8_t> ahead(size_t(vol.nbVertexMaps), 1);
    const float reach = dot(n, v0 - L);
    for (int j = 0; j < vol.nbVertexMaps; j++) {
      if (!marked[size_t(j)]) continue;
      const CShortVertexMap& m = vol.vertexMaps[j];
      if (between) {
        const float along = dot(n, m.calc - L);
        ahead[size_t(j)] = along != 0 && reach / along > 1.0f;
        if (!ahead[size_t(j)]) continue;
      }
      const CVector4 q = CVector4{m.calc.x, m.calc.y, m.calc.z, 1.0f} * S;
      const CVector p{q.x, q.y, q.z};
      beyond[size_t(j)] = (p - L).Norme() - (m.calc - L).Norme();
      const int k = out.Vertex(p);
      if (k < 0) continue;
      remap[size_t(j)] = k;
      const CVector2 own{m.mapping[0], m.mapping[1]};
      if (mode & kModeReceiverMapping) {
        T->SetTexCoo(k, frame.at(p));
        if (T->TexCoo[1]) T->SetTexCoo2(k, own);
      } else {
        T->SetTexCoo(k, own);
      }
      if (T->Colors) T->SetColor(k, 1, 1, 1, 1);
    }
    for (int r = 0; r < vol.nbFaceMaps; r++) {
      const CShortFaceMap& t = vol.faceMaps[r];
      if (t.tag != -1) continue;
      if (!ahead[size_t(t.index[0])] || !ahead[size_t(t.index[1])] || !ahead[size_t(t.index[2])]) continue;
      if (limit > -INFINITY) {
        bool near = true;
        for (int c = 0; c < 3; c++) near = near && beyond[size_t(t.index[c])] > limit;
        if (!near) continue;
      }
      out.Triangle(remap[size_t(t.index[0])], remap[size_t(t.index[2])], remap[size_t(t.index[1])]);
    }
  }
};

// Marks the vertices of the inside face maps (tag -1); false when none is.
bool mark_inside(const CBSPVolumic& vol, std::vector<uint8_t>* marked) {
  marked->assign(size_t(vol.nbVertexMaps), 0);
  bool any = false;
  for (int r = 0; r < vol.nbFaceMaps; r++) {
    const CShortFaceMap& t = vol.faceMaps[r];
    if (t.tag != -1) continue;
    any = true;
    for (int c = 0; c < 3; c++) (*marked)[size_t(t.index[c])] = 1;
  }
  return any;
}

// The caster's vertices (world positions, texture coordinates) and faces as
// the volume's maps, every face in the root cell.
void caster_maps(CBSPVolumic& vol, const CObject3D* caster) {
  vol.ClearMaps();
  for (int j = 0; j < caster->nVertices; j++) {
    const CVertex& v = caster->Vertices[j];
    CShortVertexMap m{};
    m.position = v.Calc;
    m.calc = v.Calc;
    m.mapping[0] = v.Map.x;
    m.mapping[1] = v.Map.y;
    m.source = j;
    vol.AddVertexMap(m);
  }
  for (int f = 0; f < caster->nFaces; f++) {
    if (!face_ok(caster, f)) continue;
    const CFace& face = caster->Faces[f];
    CShortFaceMap m{};
    m.index[0] = face.n0;
    m.index[1] = face.n1;
    m.index[2] = face.n2;
    m.nT = face.nT;
    m.tag = 0;
    vol.AddFaceMap(m);
  }
}

// Entries of a group list bucketed by their texture number, buckets in the
// order of first appearance.
std::vector<std::vector<CFaceGROUP*>> buckets_of(CList<CFaceGROUP*>* list) {
  std::vector<std::vector<CFaceGROUP*>> buckets;
  std::vector<int> keys;
  for (CElement<CFaceGROUP*>* e = list ? list->first : nullptr; e; e = e->next) {
    CFaceGROUP* g = e->data;
    if (!g) continue;
    size_t b = 0;
    while (b < keys.size() && keys[b] != g->nT) b++;
    if (b == keys.size()) {
      keys.push_back(g->nT);
      buckets.emplace_back();
    }
    buckets[b].push_back(g);
  }
  return buckets;
}

int first_face(const CFaceGROUP* g) { return g->faces && g->faces->first ? g->faces->first->data : -1; }

// Counts, upload and, when something was written and the switch allows,
// the draw with depth bias `bias`.
void finish_pass(C3DAPIBASE& api, TargetWriter& out, int bias) {
  CMatrix id;
  id.Id();
  api.LoadWorldMatrix(id);
  out.Finish();
  if (out.nt >= 1 && api.getState(STATE_LIGHT_GEOMETRY) != 0) {
    api.SetVertexBuffer(out.T);
    api.SetParams(PARAM_DEPTH_BIAS, bias);
    api.DrawVertexBuffer();
    api.SetParams(PARAM_DEPTH_BIAS, 0);
  }
}

void start_target(TargetWriter& out, bool afresh) {
  if (afresh) out.ClearGroups();
  out.T->HasGroups = 1;
}

CIndicesSE* projection_range(TargetWriter& out, const C3DAPIBASE& api, int t0, int v0, int texture) {
  CIndicesSE* g = out.AddRange(t0, out.nt, v0, out.nv, texture);
  g->nt2 = api.StageTexture[0];
  g->nl = kNoLightmapPage;
  return g;
}

}  // namespace

void C3DAPI::LightProjectMesh(int light, CObject3D* caster, CCollisionMesh* receiver, int mode) {
  CVector L;
  if (!DrawingEnabled || !caster || !receiver || !receiver->object || !ProjectionTarget) return;
  if (!LightPosition(this, light, &L)) return;
  CObject3D* recv = receiver->object;
  receiver->Actualise(0);
  to_world(caster);
  TargetWriter out(ProjectionTarget, (mode & kModeAfresh) != 0);
  start_target(out, (mode & kModeAfresh) != 0);
  const CVector d = unit(caster->Coo - L);
  Projector proj{out, L, mode, true};
  CBSPVolumicOld vol;
  std::vector<uint8_t> marked;
  for (const std::vector<CFaceGROUP*>& bucket : buckets_of(receiver->ortho.GetGroupList())) {
    const int t0 = out.nt, v0 = out.nv;
    for (CFaceGROUP* g : bucket) {
      const int fi = first_face(g);
      if (!face_ok(recv, fi)) continue;
      const CFace& f = recv->Faces[fi];
      if (!(dot(f.NormCalc, d) < -0.1f)) continue;
      if (!vol.BuildGroupVolume(recv, g, -1.0f, -1.0f, L) || !vol.root) {
        vol.Free();
        continue;
      }
      caster_maps(vol, caster);
      vol.InOut(0, 0, vol.root, -1.0f);
      if (!vol.overflow && mark_inside(vol, &marked)) proj.run(vol, recv, f, marked, -INFINITY);
      vol.Free();
    }
    if (out.nt > t0) projection_range(out, *this, t0, v0, (mode & kModeReceiverMapping) ? bucket[0]->nT : StageTexture[0]);
  }
  finish_pass(*this, out, 4);
}

void C3DAPI::LightProjectObject(int light, CObject3D* caster, CObject3D* receiver) {
  CVector L;
  if (!DrawingEnabled || !caster || !receiver || !ProjectionTarget || !LightPosition(this, light, &L)) return;
  to_world(receiver);
  to_world(caster);
  TargetWriter out(ProjectionTarget, true);
  out.ClearGroups();
  out.T->HasGroups = 0;
  Projector proj{out, L, 0, true};
  CBSPVolumicOld vol;
  std::vector<uint8_t> marked;
  for (int fi = 0; fi < receiver->nFaces; fi++) {
    if (!face_ok(receiver, fi)) continue;
    const CFace& f = receiver->Faces[fi];
    const CVector n = f.NormCalc, v0 = calc(receiver, f.n0);
    if (dot(face_centroid(receiver, f) - L, n) >= 0) continue;
    bool between = false;
    for (int j = 0; j < caster->nVertices && !between; j++)
      between = dot(n, v0 - L) / dot(n, caster->Vertices[j].Calc - L) > 1.0f;
    if (!between) continue;
    vol.BuildVolumeFace(receiver, fi, -1.0f, -1.0f, L);
    if (!vol.root) continue;
    caster_maps(vol, caster);
    vol.ListePlans(vol.root);
    vol.nbFaceMaps = vol.CutFacesMap(0, vol.nbFaceMaps, -1.0f);
    vol.plans.Free();
    if (!vol.overflow) {
      for (int r = 0; r < vol.nbFaceMaps; r++)
        vol.faceMaps[r].tag = vol.ShortFaceInside(vol.root, &vol.faceMaps[r]) ? -1 : -2;
      if (mark_inside(vol, &marked)) proj.run(vol, receiver, f, marked, -INFINITY);
    }
    vol.Free();
  }
  finish_pass(*this, out, 2);
}

namespace {

// The light square of the textured projections and its grid.
struct Square {
  CVector g0, U, V;  // origin and the two full edges
  CVector u, v;      // half axes
  CVector d;         // light to centre, unit
  int N;

  Square(const CVector& L, const CVector& o, float hw, float hh, int n, bool anchored) : N(n) {
    d = unit(o - L);
    u.Base(d, 0);
    v.Base(d, 1);
    u = u * hw;
    v = v * hh;
    g0 = anchored ? o - v : o - u - v;
    U = u * 2.0f;
    V = v * 2.0f;
  }
  CVector point(int j, int k) const { return g0 + U * (float(j) / float(N)) + V * (float(k) / float(N)); }
  // The grid's points and triangles as the volume's maps (root cell).
  void maps(CBSPVolumic& vol) const {
    vol.ClearMaps();
    for (int k = 0; k <= N; k++)
      for (int j = 0; j <= N; j++) {
        CShortVertexMap m{};
        m.position = m.calc = point(j, k);
        m.mapping[0] = float(j) / float(N);
        m.mapping[1] = float(k) / float(N);
        m.source = k * (N + 1) + j;
        vol.AddVertexMap(m);
      }
    auto at = [&](int j, int k) { return k * (N + 1) + j; };
    for (int k = 0; k < N; k++)
      for (int j = 0; j < N; j++) {
        const int tri[2][3] = {{at(j, k), at(j + 1, k + 1), at(j + 1, k)}, {at(j, k), at(j, k + 1), at(j + 1, k + 1)}};
        for (const auto& t : tri) {
          CShortFaceMap m{};
          m.index[0] = t[0];
          m.index[1] = t[1];
          m.index[2] = t[2];
          m.tag = 0;
          vol.AddFaceMap(m);
        }
      }
  }
};

// Grids the work arrays hold: (N + 1)^2 points and 2 N^2 triangles of at
// most 20,000 each.
bool grid_fits(int N) { return N > 0 && N <= 99; }

}  // namespace

void C3DAPI::LightProjectTextureMesh(int light, CVector o, float hw, float hh, CCollisionMesh* receiver, int N,
                                     int mode) {
  CVector L;
  if (!DrawingEnabled || !receiver || !receiver->object || !ProjectionTarget || !grid_fits(N)) return;
  if (!LightPosition(this, light, &L)) return;
  CObject3D* recv = receiver->object;
  receiver->Actualise(0);
  TargetWriter out(ProjectionTarget, (mode & kModeAfresh) != 0);
  start_target(out, (mode & kModeAfresh) != 0);
  const int start_nt = out.nt, start_nv = out.nv;
  const CVector d0 = unit(o - L);
  const bool frustum = (mode & kModeFrustum) != 0;
  const bool steep = std::fabs(d0.y) > 0.9f;
  const Square sq(L, o, hw, hh, N, frustum && !steep);
  const float R = std::sqrt(hw * hw + hh * hh);

  CList<CFaceGROUP*>* list = nullptr;
  if (frustum) {
    const CVector uh = unit(sq.u), vh = unit(sq.v);
    const CVector m = o + sq.d * R;
    CVector pts[5] = {L, {}, {}, {}, {}};
    if (steep) {
      pts[1] = m + (vh - uh) * R;
      pts[2] = m - (uh + vh) * R;
      pts[3] = m + (uh - vh) * R;
      pts[4] = m + (uh + vh) * R;
    } else {
      pts[1] = m + vh * R;
      pts[2] = m - vh * R;
      pts[3] = m + (uh * 2.0f - vh) * R;
      pts[4] = m + (uh * 2.0f + vh) * R;
    }
    list = receiver->ortho.FrustumGetGroupList(pts, receiver->matrix);
  } else {
    list = receiver->ortho.GetGroupList();
  }
  Projector proj{out, L, mode};
  CBSPVolumicOld vol;
  std::vector<uint8_t> marked;
  for (const std::vector<CFaceGROUP*>& bucket : buckets_of(list)) {
    const int t0 = out.nt, v0 = out.nv;
    for (CFaceGROUP* g : bucket) {
      const int fi = first_face(g);
      if (!face_ok(recv, fi)) continue;
      const CFace& f = recv->Faces[fi];
      const CVector n = f.NormCalc, fv0 = calc(recv, f.n0);
      if (dot(n, sq.d) >= 0 || dot(face_centroid(recv, f) - L, n) >= 0) continue;
      // Every grid point must lie before the face's plane, seen from the light.
      bool all = true;
      for (int k = 0; k <= N && all; k++)
        for (int j = 0; j <= N && all; j++) all = dot(n, fv0 - L) / dot(n, sq.point(j, k) - L) > 0.9f;
      if (!all) continue;
      if (!vol.BuildGroupVolume(recv, g, -1.0f, -1.0f, L) || !vol.root) {
        vol.Free();
        continue;
      }
      sq.maps(vol);
      vol.InOut(0, 0, vol.root, -1.0f);
      if (!vol.overflow && mark_inside(vol, &marked)) proj.run(vol, recv, f, marked, -R);
      vol.Free();
    }
    if ((mode & kModeReceiverMapping) && out.nt > t0) projection_range(out, *this, t0, v0, bucket[0]->nT);
  }
  if (!(mode & kModeReceiverMapping) && out.nt >= 1 && getState(STATE_LIGHT_GEOMETRY) == 0)
    projection_range(out, *this, start_nt, start_nv, StageTexture[0])->nt2 = 0;
  finish_pass(*this, out, 4);
}

void C3DAPI::LightProjectTexture(int light, CVector o, float hw, float hh, CObject3D* receiver, int N, int mode) {
  CVector L;
  if (!DrawingEnabled || !receiver || !ProjectionTarget || !grid_fits(N) || !LightPosition(this, light, &L)) return;
  to_world(receiver);
  TargetWriter out(ProjectionTarget, (mode & kModeAfresh) != 0);
  start_target(out, (mode & kModeAfresh) != 0);
  const int start_nt = out.nt;
  const Square sq(L, o, hw, hh, N, false);
  Projector proj{out, L, mode, true};
  CBSPVolumicOld vol;
  std::vector<uint8_t> marked;
  for (int fi = 0; fi < receiver->nFaces; fi++) {
    if (!face_ok(receiver, fi)) continue;
    const CFace& f = receiver->Faces[fi];
    if (dot(f.NormCalc, sq.d) >= 0) continue;
    const int t0 = out.nt;
    vol.BuildVolumeFace(receiver, fi, -1.0f, -1.0f, L);
    if (!vol.root) continue;
    sq.maps(vol);
    vol.InOut(0, 0, vol.root, 1.0f);
    if (!vol.overflow && mark_inside(vol, &marked)) proj.run(vol, receiver, f, marked, -INFINITY);
    vol.Free();
    if ((mode & kModeReceiverMapping) && out.nt > t0) projection_range(out, *this, t0, -1, f.nT)->end_vertex = -1;
  }
  if (!(mode & kModeReceiverMapping) && out.nt >= 1 && getState(STATE_LIGHT_GEOMETRY) == 0) {
    CIndicesSE* g = projection_range(out, *this, start_nt, -1, StageTexture[0]);
    g->nt2 = 0;
    g->end_vertex = -1;
  }
  finish_pass(*this, out, 4);
}
