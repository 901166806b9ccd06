// The metaball built-ins: balls and tubes placed inside a spherical working
// region, the iso surface of the process-wide META polygonised, drawn at
// once or copied into a new added object.
#include <cmath>

#include "mesh/procedural/metaballs.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "script/runtime/startup_state.h"

using builtins::DONE;
using builtins::FAILED;
using builtins::VectorArg;

CMetaballs META;
// The working region: centre CentreENV (the script runtime's start-up
// state), squared radius RadiusENV; neither is reset at scene start.
float RadiusENV = 10;

namespace {

// Radii and the level reach the field multiplied by this.
constexpr float STRENGTH_SCALE = 1000;
// Component masks of META's drawing buffer: with normals (environment
// mapping) or positions and one texture set.
constexpr uint32_t MASK_NORMALS = 2189;
constexpr uint32_t MASK_PLAIN = 135;

// META's drawing buffer, filled by its polygonisation.
struct MetaBuffer : IsoBufferHook {
  CVertexBuffer vb;
  bool normals = false;
  void Begin(int nv, int ni, bool normalMapping) override {
    normals = normalMapping;
    vb.Type = normalMapping ? MASK_NORMALS : MASK_PLAIN;
    vb.Init(nv, ni);
  }
  void Indices(int t, int a, int b, int c) override { vb.SetIndices(t, a, b, c); }
  void Vertex(int i, const CVector& p, const CVector& n, float u, float v) override {
    if (i == 0) {
      vb.UnlockIndices();
      vb.LockVertices();
    }
    vb.SetVertex(i, p.x, p.y, p.z);
    if (normals) vb.SetNormal(i, n);
    vb.SetTexCoo(i, u, v);
  }
  void End(int nv, int ni) override {
    if (nv == 0) vb.UnlockIndices();
    vb.UnlockVertices();
    vb.nVertices = nv;
    vb.nIndices = ni;
  }
  void Release() override { vb.Release(); }
};

MetaBuffer& Buffer() {
  static MetaBuffer buffer;
  return buffer;
}

CMetaballs& Meta() {
  META.buffer = &Buffer();
  return META;
}

}  // namespace

CVertexBuffer* MetaballVertexBuffer() { return Buffer().vb.nIndices > 0 ? &Buffer().vb : nullptr; }

namespace {

bool InRegion(const CVector& p) {
  float dx = p.x - CentreENV.x, dy = p.y - CentreENV.y, dz = p.z - CentreENV.z;
  return dx * dx + dy * dy + dz * dz < RadiusENV;
}

CVector Vec(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

// A ball inside the region joins the field; 0, or -1 when the table is
// full or the point argument carries no vector.
int32_t Ball(const CVector* p, float r, bool subtract) {
  if (!p) return FAILED;
  if (!InRegion(*p)) return DONE;
  CMetaballs& m = Meta();
  int k = subtract ? m.SubMetaball(*p, r * STRENGTH_SCALE) : m.AddMetaball(*p, r * STRENGTH_SCALE);
  return k < 0 ? FAILED : DONE;
}

int32_t BallAt(Variable* v, bool subtract) {
  CVector p = Vec(v[0].value_float, v[1].value_float, v[2].value_float);
  return Ball(&p, v[3].value_float, subtract);
}

int32_t BallV(Variable* v, bool subtract) {
  const float* p = VectorArg(v[0]);
  CVector c = p ? Vec(p[0], p[1], p[2]) : Vec(0, 0, 0);
  return Ball(p ? &c : nullptr, v[1].value_float, subtract);
}

int32_t Tube(Variable* v, bool subtract) {
  const float* a = VectorArg(v[0]);
  const float* b = VectorArg(v[1]);
  if (!a || !b) return FAILED;
  CVector A = Vec(a[0], a[1], a[2]), B = Vec(b[0], b[1], b[2]);
  if (!InRegion(A) && !InRegion(B)) return DONE;
  CMetaballs& m = Meta();
  float ra = v[2].value_float * STRENGTH_SCALE, rb = v[3].value_float * STRENGTH_SCALE;
  int k = subtract ? m.SubMetaballTube(A, B, ra, rb) : m.AddMetaballTube(A, B, ra, rb);
  return k < 0 ? FAILED : DONE;
}

// Draws META's buffer at the result's position; nothing without faces.
int32_t Draw(int texture, int texture2, bool env) {
  Render.SetParams(PARAM_DEPTH, 1);
  CMetaballs& m = Meta();
  if (!m.built || m.mesh.nFaces <= 0 || !m.bufferFilled) return DONE;
  CMatrix M;
  M.Id();
  M.Translation(m.mesh.Coo.x, m.mesh.Coo.y, m.mesh.Coo.z);
  Render.LoadWorldMatrix(M);
  if (env) {
    Render.SetTexture(texture2);
    Render.SetTexture2(texture);
  } else {
    Render.SetTexture(texture);
  }
  Render.SetVertexBuffer(&Buffer().vb);
  Render.DrawVertexBuffer();
  return DONE;
}

}  // namespace

int32_t script_reset_metaball(Variable* v) {
  Meta().nBalls = 0;
  CentreENV = Vec(v[0].value_float, v[1].value_float, v[2].value_float);
  RadiusENV = v[3].value_float * v[3].value_float;
  return DONE;
}

int32_t script_add_metaball(Variable* v) { return BallAt(v, false); }
int32_t script_sub_metaball(Variable* v) { return BallAt(v, true); }
int32_t script_add_metaballv(Variable* v) { return BallV(v, false); }
int32_t script_sub_metaballv(Variable* v) { return BallV(v, true); }
int32_t script_add_metaball_tube(Variable* v) { return Tube(v, false); }
int32_t script_sub_metaball_tube(Variable* v) { return Tube(v, true); }

// 0, or -1 when the field refuses the level, the cell size or the grid.
int32_t script_calculate_metaball(Variable* v) {
  CMetaballs& m = Meta();
  m.useVB = 1;
  bool env = v[2].value_int == 1;
  if (env != (m.normalMapping != 0)) m.Free();
  m.normalMapping = env ? 1 : 0;
  m.SetEquipotentielle(v[0].value_float * STRENGTH_SCALE, 0.0001f);
  m.step = v[1].value_float * 0.099999994f;
  return m.Calculate() < 0 ? FAILED : DONE;
}

// The number of the new added object, or -1 without a result, a scene or
// a free slot.
int32_t script_upload_metaball(Variable* v) {
  CMetaballs& m = Meta();
  QOR* s = builtins::ActingScene();
  if (!s || !m.built || m.mesh.nVertices <= 0) return FAILED;
  int n = s->nbAddedObjects;
  if (n < 0 || n >= QOR_MAX_OBJECTS) return FAILED;
  CObject3D* copy = m.mesh.Duplicate2();
  copy->Coo = m.mesh.Coo;
  copy->Rot = Vec(0, 0, 0);
  for (int f = 0; f < copy->nFaces; f++) {
    CFace& face = copy->Faces[f];
    face.nT = (short)v[0].value_int;
    face.nT2 = (short)v[1].value_int;
    face.tag = 0;
    face.nL = 0;
    // The polygoniser leaves the face corners unset: they take the
    // vertices' coordinates, which the added object's buffer draws with.
    face.mp0 = copy->Vertices[face.n0].Map;
    face.mp1 = copy->Vertices[face.n1].Map;
    face.mp2 = copy->Vertices[face.n2].Map;
  }
  copy->Modified = 1;
  s->AddedObjects[n] = copy;
  s->nbAddedObjects = n + 1;
  s->CreateVertexBufferAdded(n);
  return n;
}

float script_potentiel_metaball(Variable* v) {
  const float* p = VectorArg(v[0]);
  if (!p) return -1.0f;
  CVector c = Vec(p[0], p[1], p[2]);
  return Meta().Potentiel(c);
}

int32_t script_gradiant_metaball(Variable* v) {
  const float* p = VectorArg(v[0]);
  float* g = VectorArg(v[1]);
  if (!p || !g) return FAILED;
  CVector c = Vec(p[0], p[1], p[2]);
  CVector n = Meta().Gradiant(c);
  g[0] = n.x, g[1] = n.y, g[2] = n.z;
  return DONE;
}

int32_t script_draw_metaball(Variable* v) { return Draw(v[0].value_int, 0, false); }
int32_t script_draw_metaball_env(Variable* v) { return Draw(v[0].value_int, v[1].value_int, true); }

int32_t script_free_metaball(Variable*) {
  Meta().Free();
  return DONE;
}
