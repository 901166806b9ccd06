// Light-projected lightmap geometry: for every world object that is no
// emitter, the parts of its surface that each emitter (a glowing surface,
// volume kind 55) lights, textured with the emitter's texture, in a vertex
// buffer drawn over the scene each frame. The receivers are welded and
// simplified first.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/tree.h"
#include "mesh/bsp/collisionmesh.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"
#include "scene/lighting/lighting_projected.h"

namespace {

constexpr unsigned kLightMapMask = 0x200087;
constexpr int kStartVertices = 12000, kStartIndices = 27000;
constexpr int kWorkPool = 30000;

// The geometric tolerances of a low-precision scene for the build, and the
// scene's own afterwards.
struct Tolerances {
  QOR& s;
  int high;
  explicit Tolerances(QOR& q) : s(q), high(q.HighPrecision) { s.SetLowPrecision(); }
  ~Tolerances() {
    if (high) s.SetHighPrecision();
    else s.SetLowPrecision();
  }
};

}  // namespace

void FreeMesh(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

CObject3D* GatherReceiver(std::unique_ptr<CGenerator>& work, CObject3D* copy, int pool) {
  copy->Calculate();
  if (copy->nVertices > work->maxVertices || copy->nFaces > work->maxFaces)
    work = std::make_unique<CGenerator>(std::max(copy->nVertices, pool), std::max(copy->nFaces, pool));
  work->nVertices = work->nFaces = 0;
  work->AddCalc(copy);
  FreeMesh(copy);
  CObject3D* gathered = work->pResObjet();
  CObject3D* mesh = _Optimize(gathered);
  FreeMesh(gathered);
  if (!mesh) return nullptr;
  mesh->CalculateNormals(-1);
  mesh->Coo = {0, 0, 0}, mesh->Rot = {0, 0, 0};
  mesh->Attribut = 0;
  return mesh;
}

void ProjectGrown(CVertexBuffer*& vb, int vertices, int indices,
                  const std::function<int(CVertexBuffer*, int, int)>& project) {
  vb = new CVertexBuffer;
  int written = 0;
  for (;;) {
    written = project(vb, vertices, indices);
    if (vb->nVertices + 3 <= vb->nVerticesMax && vb->nIndices + 3 <= vb->nIndicesMax) break;
    if (vertices > (1 << 24)) break;
    vb->Release();
    vertices *= 2, indices *= 2;
  }
  if (written <= 0) {
    vb->Release();
    delete vb;
    vb = nullptr;
  }
}

CObject3D* _ConvertLinear(CObject3D* o, float distance, float mapping) {
  if (!o) return nullptr;
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].mark = 0;
  if (o->nKeys > 0) return o->ConvertLinearSimple_m(distance, mapping);
  const int n = o->nVertices;
  // Each vertex joins the lowest earlier representative within the distance
  // whose mapping is close enough: the shared weld over the whole vertex
  // range (no reordering, so the representatives keep their order), and its
  // shared build, which keeps of a vertex only what these meshes draw with.
  WeldRule rule;
  rule.posSqrt = true;
  rule.posDist = distance;
  rule.mapTol2 = mapping;
  rule.onlyRepresentatives = true;
  std::vector<int> rep;
  const int kept = n > 0 ? WeldVertices(o, n, rule, rep) : 0;
  WeldBuild how;
  how.clearCornerMaps = true;
  how.plainVertices = true;
  CObject3D* r = BuildWelded(o, rep, kept, how);
  r->Coo = o->Coo, r->Rot = o->Rot, r->M = o->M;
  r->XMin = o->XMin, r->XMax = o->XMax, r->YMin = o->YMin, r->YMax = o->YMax, r->ZMin = o->ZMin, r->ZMax = o->ZMax;
  r->Status = o->Status;
  memcpy(r->Name, o->Name, sizeof r->Name);
  return r;
}

CObject3D* _ConvertLinear(CObject3D* o) { return _ConvertLinear(o, SMALLF, 0.001f); }

CObject3D* _Optimize(CObject3D* o) {
  if (!o) return nullptr;
  CObject3D* current = o->Duplicate2();
  for (int pass = 0; pass < 2 && current; pass++) {
    CObject3D* welded = _ConvertLinear(current);
    FreeMesh(current);
    if (!welded) return nullptr;
    for (int f = 0; f < welded->nFaces; f++) welded->Faces[f].tag = 0, welded->Faces[f].tag2 = 0;
    current = welded->OptimizeMeshBooleanTag(1, false);
    if (!current) current = welded->Duplicate2();
    FreeMesh(welded);
  }
  return current;
}

void QORFREENODEARRAY(CNode** nodes) {
  if (!nodes) return;
  for (int i = 0; i < QOR_NODES_PER_OBJECT; i++) {
    delete nodes[i];
    nodes[i] = nullptr;
  }
}

namespace {

// Projects every emitter onto the receiver's simplified mesh into its
// buffer made with the given room; the vertices written.
int ProjectReceiver(QOR& s, C3DAPI& api, CVertexBuffer* vb, CObject3D* mesh, int vertices, int indices,
                    const std::vector<int>& emitters) {
  CCollisionMesh collision;
  collision.Init2(mesh, 0, 0, 6);
  CMatrix id;
  id.Id();
  collision.OwnerMatrix(id);
  vb->Type = kLightMapMask;
  vb->Init(vertices, indices);
  vb->nVertices = vb->nIndices = 0;  // nothing written yet
  api.ProjectionTarget = vb;
  bool first = true;
  for (const int e : emitters) {
    CObject3D* E = s.WorldObjects[e];
    E->Attribut = 0;
    CMatrix M;
    M.Id();
    M.RotationDegre(E->Rot.x, E->Rot.y, E->Rot.z);
    M.Translation(E->Coo.x, E->Coo.y, E->Coo.z);
    CVector mean{0, 0, 0};
    for (int f = 0; f < E->nFaces; f++) mean = mean + E->Faces[f].Norm;
    mean = mean * -1.0f;
    mean.Normalise();
    const CVector P = mean * M;
    api.SetParams(PARAM_CULL, 5);
    api.SetParams(PARAM_BLEND, 1);
    if (E->nFaces > 0) api.SetTexture(E->Faces[0].nT);
    const int K = api.LightCount;
    api.SetLightPoint(K, P, 1, 1, 1, 0, 50);
    api.LightProjectMesh(K, E, &collision, first ? 1 : 0);
    api.LightCount = K;
    first = false;
  }
  collision.ortho.Free();
  return vb->nVertices;
}

}  // namespace

void qor_lighting::LightMapsInit(QOR& s) {
  Tolerances keep(s);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  std::vector<int> emitters;
  for (int i = 0; i < n; i++)
    if (s.WorldObjects[i] && s.WorldObjects[i]->Status == VOLUME_EMITTER) emitters.push_back(i);
  if (n == 0 || emitters.empty()) return;
  for (int t = 0; t < QOR_TEXTURE_SLOTS; t++) {
    const InfoTexture& b = s.BumpTextures[t];
    if (!s.Textures[t].used || !b.pixels) continue;
    if (s.RenderApi) s.RenderApi->FreeTexture(t + TEX_BUMP_LIT);
    s.GenerateFakeBumpTexture(t, b.pixels, b.width, b.height);
  }
  // Light projection is a facility of the full render API, which a
  // scene's own API (a bare API base in tools and tests) may lack: such a
  // scene gets no emitter light. The projection sets states on the scene's
  // own API only (a secondary scene never changes the primary's), and puts
  // its culling and blending back when it ends, for whatever draws next.
  C3DAPI* full = dynamic_cast<C3DAPI*>(s.RenderApi);
  if (!full) return;
  C3DAPI& api = *full;
  const int cull = api.CullParam(), blend = api.BlendParam();
  api.SetAmbient(s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
  api.SetParams(PARAM_LIGHT_GEOMETRY, 66);
  std::unique_ptr<CGenerator> work = std::make_unique<CGenerator>(kWorkPool, kWorkPool);
  for (int r = 0; r < n; r++) {
    CObject3D* R = s.WorldObjects[r];
    if (!R || strcmp(R->Name, "NOEMITANCE") == 0 || R->Status == VOLUME_EMITTER) continue;
    CObject3D* copy = R->Status != VOLUME_EMPTY ? R->Inverse2() : R->Duplicate2();
    if (!copy) continue;
    copy->Coo = R->Coo, copy->Rot = R->Rot;
    CObject3D* mesh = GatherReceiver(work, copy, kWorkPool);
    if (!mesh) continue;
    ProjectGrown(s.WorldLitVB[r], kStartVertices, kStartIndices, [&](CVertexBuffer* vb, int vertices, int indices) {
      return ProjectReceiver(s, api, vb, mesh, vertices, indices, emitters);
    });
    FreeMesh(mesh);
  }
  api.ProjectionTarget = &api.ProjectionBuffer;
  api.SetParams(PARAM_CULL, cull);
  api.SetParams(PARAM_BLEND, blend);
}

void qor_lighting::LightMapsKill(QOR& s) {
  for (CVertexBuffer*& vb : s.WorldLitVB) {
    if (!vb) continue;
    vb->Release();
    delete vb;
    vb = nullptr;
  }
}

void qor_lighting::DrawLightMaps(QOR& s) {
  if (!s.RenderApi) return;
  C3DAPIBASE& api = *s.RenderApi;
  CMatrix id;
  id.Id();
  api.LoadWorldMatrix(id);
  api.SetParams(PARAM_DEPTH, 1);
  api.SetParams(PARAM_DEPTH, 17);
  api.SetParams(PARAM_CULL, 5);
  api.SetParams(PARAM_BLEND, 0);
  api.SetTextureTranslate(0);
  api.SetParams(PARAM_DEPTH_BIAS, 12);
  CVertexBuffer* effect = SceneEffect(&s, EFFECT_SCRIPT_LIGHTMAPS);
  api.SetEffect(effect);
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++) {
    if (!s.WorldLitVB[i] || !s.VisibilityMark[i]) continue;
    if (effect) {
      effect->setMatrixViewProj("VIEWPROJ");
      effect->setMatrixWorld("WORLD");
    }
    api.SetVertexBuffer(s.WorldLitVB[i]);
    api.DrawVertexBuffer();
  }
  api.SetEffect(nullptr);
  api.SetParams(PARAM_DEPTH_BIAS, 0);
  api.SetTextureTranslate(0);
}
