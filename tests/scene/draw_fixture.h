#pragma once
// Flat test objects of the whole-scene draw tests: squares on one texture
// slot and their buffers in texture groups, as the scene's loader makes them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "tests/mesh/bsp/solids.h"

namespace scenetest {

inline constexpr int kTex = 0;

// A square of side 2h around (x, y) at depth z in clip space, facing -z,
// drawn from both sides, on texture slot kTex.
// `wound` 1 or 2 keeps only one of the two windings.
inline CObject3D* Square(float x, float y, float h, float z = 0.5f, int wound = 0) {
  CObject3D* o = new CObject3D();
  o->Init(4, wound ? 2 : 4);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * 4);
  memset((void*)o->Faces, 0, sizeof(CFace) * o->nFaces);
  const float px[4] = {x - h, x + h, x + h, x - h}, py[4] = {y - h, y - h, y + h, y + h};
  for (int v = 0; v < 4; v++) {
    o->Vertices[v].Stok = {px[v], py[v], z};
    o->Vertices[v].Norm = {0, 0, -1};
    o->Vertices[v].Map = {px[v] > x ? 1.0f : 0.0f, py[v] > y ? 1.0f : 0.0f};
    o->Vertices[v].SetDiffuse(1, 1, 1, 1);
  }
  int k = 0;
  if (wound != 2) o->Faces[k++].Init(0, 1, 2), o->Faces[k++].Init(0, 2, 3);
  if (wound != 1) o->Faces[k++].Init(0, 2, 1), o->Faces[k++].Init(0, 3, 2);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = kTex;
  o->SetFaces();
  o->M.Id();
  o->Placed = MATRIX_MODE_STORED;
  o->XMin = x - h, o->XMax = x + h, o->YMin = y - h, o->YMax = y + h, o->ZMin = z, o->ZMax = z;
  return o;
}

// A buffer in texture groups, as the scene's loader makes them.
inline CVertexBuffer* BufferOf(CObject3D* o) {
  return Render.CreateMultiGroupFrom(o, 0x200000 | VB_POSITION | VB_NORMAL | VB_TEX0 | VB_VERTEX_MAPPING, nullptr);
}

// The render API as the draw tests start from it: identity matrices, no
// effect, every light off, and a 4 x 4 texture of (200, 150, 100) on kTex.
// The shadow maps' surfaces 50047 to 50050 (textures -10 to -13), as a
// player makes its secondary surfaces at start (smaller here).
inline void PrepareShadowMapSurfaces() {
  for (int k = 9; k < 13; k++)
    if (Render.SecondaryViewport[k].w <= 0) Render.setupRenderTexture(k, 256, 256);
}

// Identity projection and view, as the draw tests leave the render API.
inline void IdentityCamera() {
  CMatrix id;
  id.Id();
  Render.LoadProjMatrix(id);
  Render.LoadViewMatrix(id);
}

// The camera of the whole-scene draw tests: at `eye` looking down +z,
// 60 degrees.
inline void LookDownZ(const CVector& eye) {
  Render.SetProjectionFov(60.0f);
  CMatrix view;
  view.View(eye, {0, 0, 1}, 0);
  Render.LoadViewMatrix(view);
}

// Frees the world objects' buffers and empties the scene (its draw state
// goes with it).
inline void EmptyScene(QOR& q) {
  for (int i = 0; i < q.nbWorldObjects; i++) {
    DELETEVERTEXBUFFER(q.WorldVB[i]);
    q.WorldVB[i] = nullptr;
  }
  q.Clean();
}

inline void PrepareDrawApi() {
  IdentityCamera();
  CMatrix id;
  id.Id();
  Render.LoadWorldMatrixId();
  Render.LoadReflectionMatrix(id);
  Render.SetEffect(nullptr);
  for (LightRecord& l : Render.Lights) l.Enabled = 0;
  Render.LightCount = 0;
  std::vector<uint8_t> px(4 * 4 * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 150, px[i + 2] = 100, px[i + 3] = 255;
  Render.CreateTexture(kTex, 4, 4, px.data(), 4, 4, 1);
  PrepareShadowMapSurfaces();
}

// A closed box on texture kTex, placed where it stands and casting in the
// light passes.
inline CObject3D* ShadowBox(CVector lo, CVector hi) {
  CObject3D* sides = solids::ToMesh(solids::Box(lo, hi));
  CObject3D* box = sides->Regroupe2(SMALLF2);
  solids::Release(sides);
  box->CalculateNormals(-1);
  box->Calculate();
  for (int j = 0; j < box->nFaces; j++) box->Faces[j].nT = kTex;
  box->M.Id();
  box->Placed = MATRIX_MODE_STORED;
  box->Shadowed = 1;
  box->Attribut = 0;
  box->Radius = (hi - lo).Norme() * 0.5f;
  return box;
}

// Morph keys of o, key k at depth depths[k] (its corners' x and y kept),
// blending keys `from` and `to` by t.
inline bool FlatMorphKeysAt(CObject3D* o, const std::vector<float>& depths, int from, int to, float t) {
  if (!o->AllocKeys(int(depths.size()))) return false;
  for (size_t k = 0; k < depths.size(); k++)
    for (int i = 0; i < o->nVertices; i++) {
      CVector p = o->Vertices[i].Stok;
      p.z = depths[k];
      o->Keys[k][i] = {p, o->Vertices[i].Norm};
    }
  o->Key1 = from, o->Key2 = to;
  o->Interpolant = t;
  return true;
}

// Two morph keys of o at depths z0 and z1, blended half way.
inline bool FlatMorphKeys(CObject3D* o, float z0, float z1) { return FlatMorphKeysAt(o, {z0, z1}, 0, 1, 0.5f); }

// Gives `o` lights `first` and `second` in its first two slots (none in the
// third), as the loader's nearest-light pass would.
inline void SetLightSlots(CObject3D* o, int first, int second = -1) {
  for (int s = 0; s < 3; s++)
    o->Params[LIGHT_BLOCK_LIGHTS + s] = o->Params[LIGHT_BLOCK_NEAR + s] = s == 0 ? first : s == 1 ? second : -1;
}

// Adds `o` to the scene as a visible added object in no container, with its
// buffer made: its index.
inline int AddVisibleAdded(QOR* q, CObject3D* o) {
  const int k = q->nbAddedObjects++;
  q->AddedObjects[k] = o;
  q->AddedVisible[k] = 1;
  q->AddedOwner[k] = -1;
  q->CreateVertexBufferAdded(k);
  return k;
}

}  // namespace scenetest
