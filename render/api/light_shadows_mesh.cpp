// Light shadows on collision meshes: the receiving faces (or coplanar face
// groups) come from the mesh's BSP through a light frustum behind the
// caster, the caster may be the object's lighter proxy, and the pieces are
// drawn with depth bias (or, for lightmaps, only built, with their
// positions in the receiver's lightmap tiles). Capacities as the other
// light shadows: nothing is written past the target, and a triangle only
// when its three vertices were.
#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/bsp/bsportho.h"
#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/bsp/figure.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/lightmap_tile.h"
#include "render/api/light_common.h"

namespace {

struct Prepared {
  CObject3D* caster = nullptr;  // the proxy or the object
  CVector L{0, 0, 0};
  CVector G{0, 0, 0};  // the object's world position
  float r = 0;         // the caster's radius
  bool ok = false;
};

// Actualise, radius caches, caster placement and its facing tags.
Prepared prepare(C3DAPIBASE& api, int light, CObject3D* object, CCollisionMesh* mesh, bool receiver_placed) {
  Prepared p;
  if (!api.DrawingEnabled || !object || !mesh || !mesh->object || !api.ProjectionTarget) return p;
  if (!LightPosition(&api, light, &p.L)) return p;
  mesh->Actualise(0);
  CObject3D* recv = mesh->object;
  p.caster = object->ObjLighting ? object->ObjLighting : object;
  if (p.caster->Radius < 0) p.caster->Radius = p.caster->CalculateRadius();
  if (recv->Radius < 0) recv->Radius = recv->CalculateRadius();
  if (receiver_placed) {
    const LightPlacement rp = PlaceMesh(recv, false);
    recv->Calculate(&rp.M, &rp.R);
  }
  const LightPlacement cp = PlaceMesh(object, true);
  CMatrix id;
  id.Id();
  api.LoadWorldMatrix(id);
  p.caster->Calculate(&cp.M, &cp.R);
  for (int f = 0; f < p.caster->nFaces; f++) {
    CFace& face = p.caster->Faces[f];
    face.tag = FaceCornersValid(p.caster, f) && dot(face.NormCalc, CalcCentroid(p.caster, face) - p.L) >= 0 ? 1 : 0;
  }
  p.G = cp.M.getTranslation();
  p.r = p.caster->Radius;
  p.ok = true;
  return p;
}

// The pyramid from the apex G + apex_k r D through four far corners
// G + reach (G + spread_k r (a B0 + b B1) - L) / |..|.
void frustum(const Prepared& p, float apex_k, float spread_k, float reach, CVector out[5]) {
  CVector D = p.L - p.G;
  D.Normalise();
  CVector B0, B1;
  B0.Base(D, 0);
  B1.Base(D, 1);
  out[0] = p.G + D * (apex_k * p.r);
  const float ab[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  for (int k = 0; k < 4; k++) {
    CVector ray = p.G + (B0 * ab[k][0] + B1 * ab[k][1]) * (spread_k * p.r) - p.L;
    ray.Normalise();
    out[k + 1] = p.G + ray * reach;
  }
}

void finish(C3DAPIBASE& api, TargetWriter& out, int bias, bool draw) {
  out.Finish();
  if (!draw || out.nt <= 0 || api.getState(STATE_LIGHT_GEOMETRY) == 0) return;
  api.SetParams(PARAM_DEPTH_BIAS, bias);
  api.SetVertexBuffer(out.T);
  api.DrawVertexBuffer();
  api.SetParams(PARAM_DEPTH_BIAS, 0);
}

}  // namespace

void C3DAPI::LightShadowsMeshMapping(int light, CObject3D* object, CCollisionMesh* mesh) {
  const Prepared p = prepare(*this, light, object, mesh, true);
  if (!p.ok) return;
  CObject3D* recv = mesh->object;
  CObject3D* caster = p.caster;
  const CVector L = p.L;
  TargetWriter out(ProjectionTarget, true);
  out.ClearGroups();
  out.T->HasGroups = 0;
  CVector pts[5];
  frustum(p, 1.0f, 1.0f, 10.0f, pts);
  CList<int>* faces = mesh->ortho.FrustumGetFaceList(pts, mesh->matrix);
  SetParams(PARAM_BLEND, 0);
  SetParams(PARAM_LIGHTING, 0);
  const float h = 0.5f * SMALLF2, eps = 0.2f * SMALLF2;
  CBSPVolumicOld vol;
  std::vector<uint8_t> marked;
  for (CElement<int>* e = faces ? faces->first : nullptr; e; e = e->next) {
    const int fi = e->data;
    if (!FaceCornersValid(recv, fi)) continue;
    const CFace& F = recv->Faces[fi];
    const CVector N = F.NormCalc, A0 = recv->Vertices[F.n0].Calc;
    const float d0 = dot(N, A0), dL = dot(N, L);
    if (!(dot(N, CalcCentroid(recv, F) - L) < 0)) continue;
    bool between = false;
    for (int j = 0; j < caster->nVertices && !between; j++)
      between = (d0 - dL) / (dot(N, caster->Vertices[j].Calc) - dL) > 1.0f;
    if (!between) continue;
    vol.Free();
    vol.BuildVolumeFace(recv, fi, -1.0f, -1.0f, L);
    if (!vol.root) continue;
    if (!GatherCaster(vol, caster, [caster](int f) { return caster->Faces[f].tag == 1; }) || !CutAndMark(vol, &marked))
      continue;
    const ReceiverFrame frame(recv, F);
    CVector P0, P1;
    P0.Base(N, 0);
    P1.Base(N, 1);
    CVector Z{0, 0, 0};
    int count = 0;
    std::vector<CVector> Q(size_t(vol.nbVertexMaps));
    for (int j = 0; j < vol.nbVertexMaps; j++) {
      if (!marked[size_t(j)]) continue;
      const CVector P = vol.vertexMaps[j].calc;
      Q[size_t(j)] = L + (P - L) * ((d0 - dL) / (dot(N, P) - dL));
      Z = Z + Q[size_t(j)];
      count++;
    }
    if (count == 0) continue;
    Z = Z * (1.0f / float(count));
    std::vector<int> table(size_t(vol.nbVertexMaps), -1);
    for (int j = 0; j < vol.nbVertexMaps; j++) {
      if (!marked[size_t(j)]) continue;
      // The piece widened by h along both in-plane axes, away from its centre.
      const CVector d = Q[size_t(j)] - Z;
      const float x = dot(P0, d), y = dot(P1, d);
      const float x2 = x >= 0 ? x + h : x - h, y2 = y >= 0 ? y + h : y - h;
      const CVector W = Z + P0 * x2 + P1 * y2;
      const int m = out.Vertex(W + N * eps);
      if (m < 0) continue;
      table[size_t(j)] = m;
      if (out.T->TexCoo[0]) out.T->SetTexCoo(m, frame.Map(W));
      if (out.T->Colors) out.T->SetColor(m, Ambient[0], Ambient[1], Ambient[2], 1.0f);
    }
    for (int r = 0; r < vol.nbFaceMaps; r++) {
      const CShortFaceMap& t = vol.faceMaps[r];
      if (t.tag == -1) out.Triangle(table[size_t(t.index[0])], table[size_t(t.index[2])], table[size_t(t.index[1])]);
    }
  }
  vol.Free();
  finish(*this, out, 1, true);
}

namespace {

enum class GroupForm { Cut, Tree, Lightmap };

// The grouped forms: one clipping per coplanar face group, one projection
// matrix per group and one range per group.
struct GroupShadow {
  C3DAPIBASE& api;
  CObject3D* recv;
  const Prepared& p;
  TargetWriter& out;
  GroupForm form;
  int light;
  std::vector<uint8_t> vertexMark, casting, cast;
  std::vector<uint8_t> marked;

  // Buckets of groups by (texture, lightmap[, third field]) in order of
  // first appearance.
  static std::vector<std::vector<CFaceGROUP*>> buckets(CList<CFaceGROUP*>* list, bool third, std::vector<uint32_t>* keys) {
    std::vector<std::vector<CFaceGROUP*>> out;
    for (CElement<CFaceGROUP*>* e = list ? list->first : nullptr; e; e = e->next) {
      CFaceGROUP* g = e->data;
      if (!g) continue;
      uint32_t key = uint32_t(uint16_t(g->nT)) | (uint32_t(uint16_t(g->nL)) << 16);
      if (third) key = uint32_t(g->nT) + uint32_t(g->nL) * 4096u + uint32_t(g->tag3) * (1u << 28);
      size_t b = 0;
      while (b < keys->size() && (*keys)[b] != key) b++;
      if (b == keys->size()) {
        keys->push_back(key);
        out.emplace_back();
      }
      out[b].push_back(g);
    }
    return out;
  }

  // Marks the caster vertices in front of the group's plane (s > 1 -
  // SMALLF) and the light-averted faces with such a vertex; false when no
  // vertex is.
  bool marks(const CVector& N, const CVector& A0) {
    CObject3D* c = p.caster;
    const float d0 = dot(N, A0), dL = dot(N, p.L);
    bool any = false;
    vertexMark.assign(size_t(c->nVertices), 0);
    for (int j = 0; j < c->nVertices; j++) {
      const float s = (d0 - dL) / (dot(N, c->Vertices[j].Calc) - dL);
      vertexMark[size_t(j)] = s > 1.0f - SMALLF;
      any = any || vertexMark[size_t(j)];
    }
    casting.assign(size_t(c->nFaces), 0);
    for (int f = 0; f < c->nFaces; f++) {
      const CFace& face = c->Faces[f];
      if (face.tag == 1 && FaceCornersValid(c, f))
        casting[size_t(f)] = vertexMark[size_t(face.n0)] || vertexMark[size_t(face.n1)] || vertexMark[size_t(face.n2)];
    }
    return any;
  }

  // Returns the volume to use for the group (owned by `own` or cached on
  // the group for the lightmap form).
  CBSPVolumicOld* volume(CFaceGROUP* g, CBSPVolumicOld& own) {
    const float v = form == GroupForm::Cut ? 1.0f : -1.0f;
    if (form != GroupForm::Lightmap) {
      own.Free();
      if (!own.BuildGroupVolume(recv, g, -1.0f, v, p.L) || !own.root) return nullptr;
      return &own;
    }
    if (!g->volumes) g->volumes = new CList<CBSPVolumicOld*>;
    for (CElement<CBSPVolumicOld*>* e = g->volumes->first; e; e = e->next)
      if (e->data && e->data->light == light) return e->data->root ? e->data : nullptr;
    CBSPVolumicOld* made = new CBSPVolumicOld;
    made->light = light;
    g->volumes->Add(made);
    if (!made->BuildGroupVolume(recv, g, -1.0f, 1.0f, p.L)) return nullptr;
    return made->root ? made : nullptr;
  }

  // Clips and projects the caster onto group g; true when triangles came.
  // tiles: the lightmap form's two tiles (T1 third set, T2 second set).
  bool group(CFaceGROUP* g, CBSPVolumicOld& own, const CLightmap* T1, const CLightmap* T2, int w) {
    const int fi = g->faces && g->faces->first ? g->faces->first->data : -1;
    if (!FaceCornersValid(recv, fi)) return false;
    const CFace& F = recv->Faces[fi];
    const CVector N = F.NormCalc, A0 = recv->Vertices[F.n0].Calc;
    CPlane plane{N.x, N.y, N.z, -dot(N, A0)};
    plane.Normalise();
    CMatrix S;
    S.ShadowProjection({p.L.x, p.L.y, p.L.z, 1.0f}, plane);
    if (!(dot(N, CalcCentroid(recv, F) - p.L) < 0)) return false;
    if (!marks(N, A0)) return false;
    CBSPVolumicOld* vol = volume(g, own);
    if (!vol) return false;
    CObject3D* c = p.caster;
    const bool tree = form != GroupForm::Cut;
    if (!GatherCaster(*vol, c, [&](int f) { return c->Faces[f].tag == 1 && casting[size_t(f)] && !(tree && cast[size_t(f)]); }))
      return false;
    const int gathered = vol->nbFaceMaps;
    std::vector<CShortFaceMap> before(vol->faceMaps, vol->faceMaps + gathered);
    if (!(tree ? ClassifyAndMark(*vol, &marked) : CutAndMark(*vol, &marked))) return false;
    if (tree)
      for (int r = 0; r < gathered; r++) {
        const CShortFaceMap& t = vol->faceMaps[r];
        const bool whole = t.index[0] == before[size_t(r)].index[0] && t.index[1] == before[size_t(r)].index[1] &&
                           t.index[2] == before[size_t(r)].index[2];
        if (t.tag == -1 && whole) cast[size_t(t.nL)] = 1;
      }
    const ReceiverFrame frame(recv, F);
    const int n = vol->nbVertexMaps;
    std::vector<CVector> Q(static_cast<size_t>(n));
    std::vector<float> beyond(static_cast<size_t>(n), 0.0f);
    int count = 0;
    for (int j = 0; j < n; j++) {
      if (!marked[size_t(j)]) continue;
      const CVector P = vol->vertexMaps[j].calc;
      const CVector4 q = CVector4{P.x, P.y, P.z, 1.0f} * S;
      Q[size_t(j)] = {q.x, q.y, q.z};
      beyond[size_t(j)] = (Q[size_t(j)] - p.L).Norme() - (P - p.L).Norme();
      count++;
    }
    if (count == 0) return false;
    const bool distance = form != GroupForm::Tree;
    std::vector<int> table(static_cast<size_t>(n), -1);
    const float ratio = float(SIZE_LIGHTMAPS) / 256.0f;
    for (int j = 0; j < n; j++) {
      if (!marked[size_t(j)]) continue;
      if (form == GroupForm::Lightmap && !(beyond[size_t(j)] > -SMALLF3)) continue;
      const int m = out.Vertex(Q[size_t(j)]);
      if (m < 0) continue;
      table[size_t(j)] = m;
      CVertexBuffer* T = out.T;
      if (T->TexCoo[0]) T->SetTexCoo(m, frame.Map(Q[size_t(j)]));
      if (form != GroupForm::Lightmap) {
        if (T->Colors) T->SetColor(m, api.Ambient[0], api.Ambient[1], api.Ambient[2], 1.0f);
        continue;
      }
      float a, b;
      frame.Coordinates(Q[size_t(j)], &a, &b);
      const CVector2 l0 = recv->Vertices[F.n0].Map2, l1 = recv->Vertices[F.n1].Map2, l2 = recv->Vertices[F.n2].Map2;
      const float s = l0.x + a * (l1.x - l0.x) + b * (l2.x - l0.x), t = l0.y + a * (l1.y - l0.y) + b * (l2.y - l0.y);
      auto place = [&](const CLightmap* tile, int set) {
        if (!T->TexCoo[set]) return;
        const float u = (float(tile->tileX) + float(tile->offsetX) / 4.0f) * ratio + s * float(w) * ratio / 4.0f;
        const float v = (float(tile->tileY) + float(tile->offsetY) / 4.0f) * ratio + t * float(w) * ratio / 4.0f;
        T->TexCoo[set][2 * m] = u;
        T->TexCoo[set][2 * m + 1] = v;
      };
      place(T2, 1);
      if (T->Type & VB_TEX2) place(T1, 2);
    }
    const int t0 = out.nt;
    for (int r = 0; r < vol->nbFaceMaps; r++) {
      const CShortFaceMap& t = vol->faceMaps[r];
      if (t.tag != -1) continue;
      if (distance) {
        bool near = true;
        for (int k = 0; k < 3; k++) near = near && beyond[size_t(t.index[k])] > -SMALLF3;
        if (!near) continue;
      }
      out.Triangle(table[size_t(t.index[0])], table[size_t(t.index[2])], table[size_t(t.index[1])]);
    }
    if (vol == &own) own.Free();
    return out.nt > t0;
  }
};

void grouped_shadows(C3DAPI& api, int light, CObject3D* object, CCollisionMesh* mesh, GroupForm form) {
  const Prepared p = prepare(api, light, object, mesh, false);
  if (!p.ok) return;
  TargetWriter out(api.ProjectionTarget, true);
  out.ClearGroups();
  out.T->HasGroups = 0;
  api.SetParams(PARAM_BLEND, 0);
  api.SetParams(PARAM_LIGHTING, 0);
  CVector pts[5];
  if (form == GroupForm::Cut) frustum(p, 1.0f, 0.5f, 7.0f, pts);
  else frustum(p, 0.5f, 1.0f, 13.0f, pts);
  GroupShadow shadow{api, mesh->object, p, out, form, light, {}, {}, std::vector<uint8_t>(size_t(p.caster->nFaces), 0), {}};
  std::vector<uint32_t> keys;
  const auto buckets = GroupShadow::buckets(mesh->ortho.FrustumGetGroupList(pts, mesh->matrix), false, &keys);
  CBSPVolumicOld own;
  for (size_t b = 0; b < buckets.size(); b++)
    for (CFaceGROUP* g : buckets[b]) {
      const int t0 = out.nt;
      if (!shadow.group(g, own, nullptr, nullptr, 0)) continue;
      CIndicesSE* r = out.AddRange(t0, out.nt, -1, -1, int(keys[b] & 0xFFFF));
      r->nl = int(keys[b] >> 16);
    }
  out.T->HasGroups = 1;
  finish(api, out, 4, true);
}

}  // namespace

void C3DAPI::LightShadowsMeshMapping2(int light, CObject3D* object, CCollisionMesh* mesh) {
  grouped_shadows(*this, light, object, mesh, GroupForm::Cut);
}

void C3DAPI::LightShadowsMeshMapping2b(int light, CObject3D* object, CCollisionMesh* mesh) {
  grouped_shadows(*this, light, object, mesh, GroupForm::Tree);
}

void C3DAPI::LightShadowsMeshMappingBL(int light, CObject3D* object, CCollisionMesh* mesh, unsigned int options) {
  const bool afresh = (options & 0x10) != 0;
  if (!DrawingEnabled || !ProjectionTarget) return;
  if (afresh) {
    TargetWriter clear(ProjectionTarget, true);
    clear.ClearGroups();
    ProjectionTarget->HasGroups = 0;
  }
  const Prepared p = prepare(*this, light, object, mesh, false);
  if (!p.ok) return;
  CObject3D* recv = mesh->object;
  CVector pts[5];
  frustum(p, 1.0f, 0.25f, 5.0f, pts);
  CList<CFaceGROUP*>* list = mesh->ortho.FrustumGetGroupList(pts, mesh->matrix);
  TargetWriter out(ProjectionTarget, afresh);
  GroupShadow shadow{*this, recv, p, out, GroupForm::Lightmap, light, {}, {}, std::vector<uint8_t>(size_t(p.caster->nFaces), 0), {}};
  std::vector<uint32_t> keys;
  const auto buckets = GroupShadow::buckets(list, true, &keys);
  CBSPVolumicOld own;
  static const int kTileStep[8] = {0, 0, 2, 3, 4, 5, 6, 7};
  for (size_t b = 0; b < buckets.size(); b++)
    for (CFaceGROUP* g : buckets[b]) {
      const int fi = g->faces && g->faces->first ? g->faces->first->data : -1;
      if (!FaceCornersValid(recv, fi) || !g->figures) continue;
      bool emptyOutline = false;
      for (CElement<CFigure>* e = g->figures->first; e; e = e->next) emptyOutline = emptyOutline || e->data.List.count == 0;
      if (emptyOutline) continue;
      const CFace& F = recv->Faces[fi];
      int t = F.tag & 7;
      int slot[3], w = 0, bits = 0;
      FaceLightSlots(F, slot, &w, &bits);
      const bool M0 = (t & 1) && slot[0] == light;
      if (M0) t -= 1;
      const bool M1 = (t & 2) && slot[1] == light;
      if (M1) t -= 2;
      const bool M2 = (t & 4) && slot[2] == light;
      if (M2) t -= 4;
      if (!(M0 || M1 || M2)) continue;
      const int n = g->nL;
      const CLightmap* T1 = Atlas->Tile(n + 1);
      const CLightmap* T2 = t == 0 ? Atlas->Tile(0) : Atlas->Tile(n + kTileStep[t]);
      if (!T1 || !T2) continue;
      const int t0 = out.nt, v0 = out.nv;
      if (!shadow.group(g, own, T1, T2, w)) continue;
      CIndicesSE* r = out.AddRange(t0, out.nt, v0, out.nv, int(keys[b] & 4095));
      r->nl = T2->page;
      r->nlv = T1->page;
      r->render_bits = bits;
    }
  out.T->HasGroups = 1;
  CMatrix id;
  id.Id();
  LoadWorldMatrix(id);
  finish(*this, out, 0, false);
}
