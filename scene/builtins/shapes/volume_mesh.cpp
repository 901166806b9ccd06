// The volume rows that turn the store into something visible: the blend
// table, releases, blends of two volumes into the working volume, their
// polygonisation into one vertex buffer placed in the blended box, drawing
// it and copying the mesh into the scene.
#include <cmath>

#include "mesh/procedural/volum.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/acting_scene.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/builtins/shapes/volume_store.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"
#include "scene/scene_run.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;

namespace volume_mesh {

// Vertex formats of the blend's and of the stepped blend's buffer.
constexpr uint32_t MASK_BLEND = 0xA1008D;
constexpr uint32_t MASK_STEPPED = 0x81008D;
constexpr int BUMP_TEXTURE_OFFSET = 448;
// env values naming the secondary render surfaces -1 .. -21.
constexpr int SURFACE_FIRST = 50038, SURFACE_LAST = 50058, SURFACE_BASE = 50037;

struct MeshState {
  CVertexBuffer* vb = nullptr;  // VB_VOLUM
  CVector coo{0, 0, 0}, rot{0, 0, 0}, scale{1, 1, 1};
  int32_t step = 0, stepmax = 0;
  bool stepStarted = false;  // a step-0 call set stepmax
};

MeshState& State() {
  static MeshState m;
  return m;
}

CVector Vec(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

}  // namespace volume_mesh

void ReleaseVolumeMesh(bool placement) {
  volume_mesh::MeshState& m = volume_mesh::State();
  if (VOLUM.built) VOLUM.mesh.Free();
  VOLUM.built = 0;
  VOLUM.mesh.nVertices = VOLUM.mesh.nFaces = 0;
  VOLUM.SetVolum(nullptr, 0);
  if (m.vb) {
    m.vb->Release();
    delete m.vb;
    m.vb = nullptr;
  }
  m.stepStarted = false;
  if (placement) {
    m.coo = volume_mesh::Vec(0, 0, 0);
    m.rot = volume_mesh::Vec(0, 0, 0);
    m.scale = volume_mesh::Vec(1, 1, 1);
  }
}

void BlendVolumes(const ErlVolume& a, const ErlVolume& b, int t, const std::vector<uint8_t>& table,
                  std::vector<uint8_t>& out) {
  const size_t count = a.data.size();
  out.assign(count, 0);
  const uint8_t* up = &table[size_t(t) * 256];
  const uint8_t* down = &table[size_t(255 - t) * 256];
  for (size_t i = 0; i < count; i++) {
    const int A = a.data[i], B = b.data[i];
    out[i] = A == B ? uint8_t(A) : uint8_t(std::min(A, B) + (B > A ? up : down)[std::abs(A - B)]);
  }
}

CVertexBuffer* VolumeVertexBuffer() { return volume_mesh::State().vb; }

namespace volume_mesh {

int32_t Init(int power) {
  VolumeStore& s = Volumes();
  ReleaseVolumeMesh(true);
  s.ReleaseAll();
  VOLUM.ReleaseLists();
  FillBlendTable(s.interpol, power);
  return DONE;
}

int32_t script_init_volum(Variable*) { return Init(2); }
int32_t script_init_volum2(Variable*) { return Init(4); }

int32_t script_free_volum(Variable*) {
  Volumes().ReleaseAll();
  ReleaseVolumeMesh(false);
  VOLUM.ReleaseLists();  // the meshing's work memory goes with the volumes
  return DONE;
}

// The two volumes of a blend: stores of the working side.
bool Pair(int k1, int k2, ErlVolume*& a, ErlVolume*& b) {
  VolumeStore& s = Volumes();
  a = s.filled(k1);
  b = s.filled(k2);
  return s.volum_start > 0 && a && b && a->side == s.volum_start && b->side == s.volum_start;
}

bool DivisionFits(float d) { return std::isfinite(d) && d > 0; }

// A spherical mapping of the centred mesh: the direction of each vertex
// from the centre as longitude and latitude.
void SphericalMapping(CObject3D& o) {
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    float r = std::sqrt(v.Stok.x * v.Stok.x + v.Stok.y * v.Stok.y + v.Stok.z * v.Stok.z);
    float u = 0.5f + std::atan2(v.Stok.z, v.Stok.x) / (2 * PI);
    float t = r > 0 ? 0.5f - std::asin(std::fmax(-1.0f, std::fmin(1.0f, v.Stok.y / r))) / PI : 0.5f;
    v.Map.x = u;
    v.Map.y = t;
  }
  for (int f = 0; f < o.nFaces; f++) {
    CFace& face = o.Faces[f];
    face.mp0 = o.Vertices[face.n0].Map;
    face.mp1 = o.Vertices[face.n1].Map;
    face.mp2 = o.Vertices[face.n2].Map;
  }
}

// Polygonises the working volume, places the mesh in the box of a and b at
// blend factor f and rebuilds the vertex buffer. -1 when the grid is
// refused (the previous mesh and buffer are gone then).
int32_t Mesh(const ErlVolume& a, const ErlVolume& b, float f, float division, int nt, uint32_t mask) {
  VolumeStore& s = Volumes();
  MeshState& m = State();
  const int n = s.volum_start;
  ReleaseVolumeMesh(false);
  VOLUM.SetVolum(s.working.data(), n);
  VOLUM.SetEquipotentielle(s.VOLUM_EQ, 0.0001f);
  VOLUM.step = division;
  if (VOLUM.Calculate() < 0) {
    VOLUM.SetVolum(nullptr, 0);
    return FAILED;
  }
  VOLUM.SetVolum(nullptr, 0);
  CObject3D& o = VOLUM.mesh;
  const CVector mn = a.min + (b.min - a.min) * f, mx = a.max + (b.max - a.max) * f;
  const float inv = 1.0f / float(n);
  for (int i = 0; i < o.nVertices; i++) {
    CVector& p = o.Vertices[i].Stok;
    p.x = p.x * (mx.x - mn.x) * inv + mn.x;
    p.y = p.y * (mx.y - mn.y) * inv + mn.y;
    p.z = p.z * (mx.z - mn.z) * inv + mn.z;
  }
  for (int i = 0; i < o.nFaces; i++) o.Faces[i].tag2 = 0;
  if (o.nVertices > 0) {
    m.coo = o.Center();
    o.Centered();
  }
  o.SphericalMapping();
  for (int i = 0; i < o.nVertices; i++) {
    CVector& p = o.Vertices[i].Stok;
    p.x *= m.scale.x, p.y *= m.scale.y, p.z *= m.scale.z;
  }
  m.vb = new CVertexBuffer;
  m.vb->Type = mask;
  m.vb->Init(o.nVertices, o.nFaces * 3);
  CIndicesSE* g = new CIndicesSE;
  g->start_index = 0;
  g->end_index = o.nFaces * 3;
  g->start_vertex = 0;
  g->end_vertex = o.nVertices;
  g->nt = nt;
  g->nt2 = nt + BUMP_TEXTURE_OFFSET;
  m.vb->Groups.Add(g);
  m.vb->NoteGroupsChanged();
  for (int i = 0; i < o.nFaces; i++) m.vb->SetIndices(i, o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2);
  m.vb->UnlockIndices();
  m.vb->LockVertices();
  for (int i = 0; i < o.nVertices; i++) {
    const CVertex& v = o.Vertices[i];
    m.vb->SetVertex(i, v.Stok);
    m.vb->SetNormal(i, v.Norm);
    m.vb->SetTexCoo(i, v.Map);
  }
  m.vb->UnlockVertices();
  m.vb->nVertices = o.nVertices;
  m.vb->nIndices = o.nFaces * 3;
  return DONE;
}

int32_t script_interpol_volum(Variable* v) {
  VolumeStore& s = Volumes();
  const int t = v[0].value_int;
  const float division = v[3].value_float;
  ErlVolume *a, *b;
  if (!Pair(v[1].value_int, v[2].value_int, a, b) || t < 0 || t > 255 || !DivisionFits(division)) return FAILED;
  BlendVolumes(*a, *b, t, s.interpol, s.working);
  const int32_t r = Mesh(*a, *b, float(t) * (1.0f / 255.0f), division, v[4].value_int, MASK_BLEND);
  std::vector<uint8_t>().swap(s.working);
  return r;
}

int32_t script_interpol_volum_step1(Variable* v) {
  VolumeStore& s = Volumes();
  MeshState& m = State();
  const int step = v[0].value_int;
  const float division = v[3].value_float;
  ErlVolume *a, *b;
  if (!Pair(v[1].value_int, v[2].value_int, a, b) || step < 0 || step > 255 || !DivisionFits(division)) return FAILED;
  if (step != 0 && (!m.stepStarted || s.working.size() != a->data.size())) return FAILED;
  const size_t count = a->data.size();
  int32_t result = 0;
  if (step == 0) {
    int32_t most = 0;
    for (size_t i = 0; i < count; i++) most = std::max(most, std::abs(int(a->data[i]) - int(b->data[i])));
    if (most == 0) return FAILED;
    s.working = a->data;
    m.stepmax = most;
    m.step = 0;
    result = 1;
  } else if (step == 255) {
    s.working = b->data;
  } else {
    for (size_t i = 0; i < count; i++) {
      const int cur = s.working[i], B = b->data[i];
      if (cur != B) result = 1;
      s.working[i] = uint8_t(cur < B ? std::min(cur + step, B) : (cur - step > B ? cur - step : B));
    }
    m.step += step;
  }
  const float f = float(m.step) / float(m.stepmax);
  const int32_t r = Mesh(*a, *b, f, division, v[4].value_int, MASK_STEPPED);
  m.stepStarted = true;
  return r < 0 ? r : result;
}

// Past about 30 refinements a float crossing stops moving; a larger count
// only spins.
constexpr int MAX_ITERATIONS = 64;

int32_t script_volum_iter(Variable* v) {
  if (v[0].value_int < 0 || v[0].value_int > MAX_ITERATIONS) return FAILED;
  VOLUM_K_ITERATIONS = v[0].value_int;
  return DONE;
}

int32_t script_volum_xyz(Variable* v) {
  State().coo = Vec(v[0].value_float, v[1].value_float, v[2].value_float);
  return DONE;
}

int32_t script_volum_rotxyz(Variable* v) {
  State().rot = Vec(v[0].value_float, v[1].value_float, v[2].value_float);
  return DONE;
}

int32_t script_scale_volum(Variable* v) {
  State().scale = Vec(v[0].value_float, v[1].value_float, v[2].value_float);
  return DONE;
}

int StageTexture(int env) { return env >= SURFACE_FIRST && env <= SURFACE_LAST ? SURFACE_BASE - env : env; }

// Draws the buffer with the effect: nothing before a meshing or without
// the effect.
int32_t Draw(CVertexBuffer* effect, int env, bool sceneEffect) {
  MeshState& m = State();
  QOR* s = builtins::ActingScene();
  if (!m.vb || m.vb->nIndices <= 0 || !s || !effect) return DONE;
  Render.SetParams(PARAM_DEPTH, 1);
  CMatrix world;
  world.Id();
  world.RotationDegre(m.rot);
  world.Translation(m.coo);
  Render.LoadWorldMatrix(world);
  Render.SetTexture(StageTexture(env));
  CMatrix id;
  id.Id();
  effect->setMatrix("REFLEC", id);
  effect->setMatrixViewProj("VIEWPROJ");
  effect->setMatrix("WORLD", world);
  effect->setVector4("CAMERA", {Camera.x, Camera.y, Camera.z, 1});
  effect->setVector4("VECLIGHT", {-s->SunDirection.x, -s->SunDirection.y, -s->SunDirection.z, 1});
  Render.SetParams(PARAM_BLEND, 0);
  effect->setVector4("Ambient", s->AmbientColor);
  effect->setVector4("Color", s->LightColor);
  effect->resetAssignation();
  effect->setTextureAssociation("Tex", 1);
  effect->setTextureAssociation("Bump", 5);
  effect->setTextureAssociation("Env", 6);
  Render.SetEffect(effect);
  Render.SetVertexBuffer(m.vb);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
  if (sceneEffect) {
    effect->resetAssignation();
    effect->setTextureAssociation("Tex", 1);
    effect->setTextureAssociation("Bump", 5);
    effect->setTextureAssociation("Env", 2);
  }
  return DONE;
}

int32_t script_draw_volum(Variable* v) {
  QOR* s = builtins::ActingScene();
  CVertexBuffer* e = SceneEffect(s, EFFECT_SCRIPT_BUMP_ENVMAP_BASIC);
  return Draw(e, v[0].value_int, true);
}

int32_t script_draw_volum_shader(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int shd = v[1].value_int;
  CVertexBuffer* e = s && shd >= 0 && shd < QOR_LIGHT_EFFECTS ? s->LightEffects[shd] : nullptr;
  return Draw(e, v[0].value_int, false);
}

// The new added object's number; 0 before any meshing, -1 without a scene
// or a free slot.
int32_t script_upload_volum(Variable* v) {
  MeshState& m = State();
  if (!VOLUM.built || !m.vb) return DONE;
  QOR* s = builtins::ActingScene();
  if (!s) return FAILED;
  const int n = s->nbAddedObjects;
  if (n < 0 || n >= QOR_MAX_OBJECTS) return FAILED;
  CObject3D* copy = VOLUM.mesh.Duplicate2();
  copy->Coo = m.coo;
  copy->Rot = m.rot;
  for (int f = 0; f < copy->nFaces; f++) {
    copy->Faces[f].nT = short(v[0].value_int);
    copy->Faces[f].nT2 = short(v[1].value_int);
    copy->Faces[f].tag = 0;
  }
  copy->Modified = 1;
  s->AddedObjects[n] = copy;
  s->nbAddedObjects = n + 1;
  return n;
}

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"volumInit", as_int<script_init_volum>},
    {"volumInitAdequation", as_int<script_init_volum2>},
    {"volumFree", as_int<script_free_volum>},
    {"volumInterpol", as_int<script_interpol_volum>},
    {"volumIncrementDecrementOne", as_int<script_interpol_volum_step1>},
    {"volumIter", as_int<script_volum_iter>},
    {"volumXYZ", as_int<script_volum_xyz>},
    {"volumRXYZ", as_int<script_volum_rotxyz>},
    {"volumScaleXYZ", as_int<script_scale_volum>},
    {"volumDraw", as_int<script_draw_volum>},
    {"volumDrawShader", as_int<script_draw_volum_shader>},
    {"volumUploadAdded", as_int<script_upload_volum>},
};

}  // namespace volume_mesh

void VolumeMeshBuiltinsInstall() { qor::registry::bind_builtins(volume_mesh::kRows); }
