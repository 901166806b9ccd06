// Script-driven drawing: a script selects a source (an added, world or tree
// object, a clone, a shared mesh), places it with a matrix, chooses an
// effect slot and the function that fills its parameters, and draws it at
// once into the current target. Also the two draws of an added object
// through the scene's own pass, the drawing hooks and a few object queries.
#include <cmath>
#include <cstring>

#include "animation/tree.h"
#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "physics/body.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/bounds.h"
#include "scene/builtins/object_lookup.h"
#include "scene/current_object.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "scene/secondary.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr int kFunctionRef = 0x10000;  // a script function used as a value

bool valid_object(int n) { return n >= 0 && n < QOR_MAX_OBJECTS; }
bool valid_clone(int n) { return n >= 0 && n < QOR_MAX_CLONES; }
bool valid_slot(int n) { return n >= 0 && n < QOR_LIGHT_EFFECTS; }
bool valid_secondary(int n) { return n >= 0 && n < QOR_SECONDARY_SLOTS; }

CObject3D* added(QOR* s, int n) {
  return s && n >= 0 && n < s->nbAddedObjects && n < QOR_MAX_OBJECTS ? s->AddedObjects[n] : nullptr;
}
CObject3D* world(QOR* s, int n) {
  return s && n >= 0 && n < s->nbWorldObjects && n < QOR_MAX_OBJECTS ? s->WorldObjects[n] : nullptr;
}

QOR* secondary_scene(int slot) {
  if (!valid_secondary(slot) || !SCENES[slot]) return nullptr;
  return SCENES[slot]->scene;
}

// Every selector clears the flags and the effect choice.
void select(int wo, int scene) {
  DA_wo = wo;
  DA_TreeWO = DA_WorldWO = DA_EdgesWO = DA_EdgesWOnos = DA_CloneWO = DA_CloneEdgesWO = DA_ActivatedDiffuse = 0;
  DA_CloneSecondary = scene;
  DA_ns = -1;
}

// Added object wo of the acting scene, or of the primary scene, drawn
// from its own buffer, its diffuse buffer or its edge buffer.
enum AddedBuffer { PLAIN, DIFFUSE, EDGES, EDGE_QUADS };

template <int Scene, AddedBuffer B>
int32_t select_added(Variable* v) {
  const int wo = v[0].value_int;
  if (!valid_object(wo)) return FAILED;
  select(wo, Scene);
  if (B == DIFFUSE) DA_ActivatedDiffuse = 1;
  if (B == EDGES) DA_EdgesWO = 1;
  if (B == EDGE_QUADS) DA_EdgesWOnos = 1;
  return DONE;
}

int32_t select_world(Variable* v) {
  if (!valid_object(v[0].value_int)) return FAILED;
  select(v[0].value_int, DA_SCENE_ACTING);
  DA_WorldWO = 1;
  return DONE;
}

int32_t select_tree(Variable* v) {
  if (!valid_object(v[0].value_int)) return FAILED;
  select(v[0].value_int, DA_SCENE_ACTING);
  DA_TreeWO = 1;
  return DONE;
}

void copy_clone(QOR& s, int wo) {
  const QORClone& c = s.Clones[size_t(wo)];
  DA_coo = c.position;
  DA_rot = c.rotation;
  DA_scl = c.scale;
}

template <bool Edges>
int32_t select_clone(Variable* v) {
  const int wo = v[0].value_int;
  if (!builtins::ActingScene() || !valid_clone(wo)) return FAILED;
  select(wo, DA_SCENE_ACTING);
  (Edges ? DA_CloneEdgesWO : DA_CloneWO) = 1;
  copy_clone(*builtins::ActingScene(), wo);
  return DONE;
}

template <bool Edges>
int32_t select_secondary_clone(Variable* v) {
  const int scn = v[0].value_int, wo = v[1].value_int;
  if (!valid_secondary(scn) || !valid_clone(wo)) return FAILED;
  select(wo, scn);
  (Edges ? DA_CloneEdgesWO : DA_CloneWO) = 1;
  if (QOR* s = secondary_scene(scn)) copy_clone(*s, wo);
  return DONE;
}

template <bool Edges>
int32_t select_secondary_added(Variable* v) {
  const int scn = v[0].value_int, wo = v[1].value_int;
  if (!valid_secondary(scn) || !valid_object(wo)) return FAILED;
  select(wo, scn);
  if (Edges) DA_EdgesWO = 1;
  QOR* s = secondary_scene(scn);
  if (s && wo < s->nbAddedObjects && s->AddedObjects[wo]) {
    DA_coo = s->AddedObjects[wo]->Coo;
    DA_rot = s->AddedObjects[wo]->Rot;
    DA_scl = {1, 1, 1};
  }
  return DONE;
}

template <int32_t Code, int Scene>
int32_t select_code(Variable*) {
  select(Code, Scene);
  return DONE;
}

int32_t select_3dtext_edges(Variable* v) {
  select(v[0].value_int ? DA_SRC_3DTEXT_EDGE_QUADS : DA_SRC_3DTEXT_EDGES, DA_SCENE_ACTING);
  return DONE;
}

// ---- placement
template <CVector* Target>
int32_t set_xyz(Variable* v) {
  *Target = {v[0].value_float, v[1].value_float, v[2].value_float};
  return DONE;
}

template <CVector* Target>
int32_t set_vector(Variable* v) {
  const float* f = builtins::VectorArg(v[0]);
  if (!f) return FAILED;
  *Target = {f[0], f[1], f[2]};
  return DONE;
}

int32_t set_matrix(Variable* v) {
  const float* m = builtins::MatrixArg(v[0]);
  if (!m) return FAILED;
  DA_mat = builtins::FromScript(m);
  return DONE;
}

CMatrix placement() {
  CMatrix m;
  m.Id();
  m.Scaling(DA_scl);
  m.RotationDegre(DA_rot);
  m.Translation(DA_coo);
  return m;
}

int32_t calc_matrix(Variable*) {
  DA_mat = placement();
  return DONE;
}

int32_t calc_matrix_secondary(Variable* v) {
  const float* m = builtins::MatrixArg(v[0]);
  if (!m) return FAILED;
  DA_mat = placement() * builtins::FromScript(m);
  return DONE;
}

int32_t prop_matrix(Variable* v) {
  CObject3D* o = added(builtins::ActingScene(), v[0].value_int);
  const CPhysicBody* b = o ? static_cast<const CPhysicBody*>(o->Physic.Extra) : nullptr;
  if (!b) return FAILED;
  DA_mat = b->ActualMatrix();
  return DONE;
}


int32_t added_anim_matrix(Variable* v) {
  CObject3D* o = added(builtins::ActingScene(), v[0].value_int);
  if (!o) return FAILED;
  DA_mat = o->M;
  return DONE;
}

int32_t world_anim_matrix(Variable* v) {
  CObject3D* o = world(builtins::ActingScene(), v[0].value_int);
  if (!o) return FAILED;
  DA_mat = o->M;
  return DONE;
}

int32_t get_added_anim_matrix(Variable* v) {
  CObject3D* o = added(builtins::ActingScene(), v[0].value_int);
  float* m = builtins::MatrixArg(v[1]);
  if (!o || !m) return FAILED;
  builtins::ToScript(o->M, m);
  return DONE;
}

// ---- the effect
Program* running_program() {
  Fonction* f = function_in_execution;
  return f ? f->program : nullptr;
}

// The function a script names for its effect parameters, looked up once
// per program and name: a draw loop names the same function every time.
Fonction* parameter_function(const char* name) {
  static Program* program = nullptr;
  static int position = -1;
  Program* p = running_program();
  if (!p || !name) return nullptr;
  if (p == program && position >= 0) {
    Fonction* f = ProgramUserFunctionAt(p, position);
    if (f && f->name && std::strcmp(f->name, name) == 0) return f;
  }
  Fonction* f = ProgramUserFunction(p, name);
  program = p;
  position = f && p->fn_loop ? p->fn_loop->QuelleFonctionUtilisateur(name) : -1;
  return f;
}

int32_t set_shader(Variable* v) {
  const int ns = v[0].value_int;
  if (!valid_slot(ns)) return FAILED;
  if (!builtins::ActingScene() || !builtins::ActingScene()->LightEffects[ns]) return DONE;
  if (Fonction* f = parameter_function(v[1].text)) {
    DA_shader = f;
    DA_ns = ns;
  }
  return DONE;
}

int32_t set_shader_ptr(Variable* v) {
  const int ns = v[0].value_int, fn = v[1].value_int;
  if (!valid_slot(ns)) return FAILED;
  if (!builtins::ActingScene() || !builtins::ActingScene()->LightEffects[ns] || fn < kFunctionRef) return DONE;
  if (Fonction* f = ProgramUserFunctionAt(running_program(), fn - kFunctionRef)) {
    DA_shader = f;
    DA_ns = ns;
  }
  return DONE;
}

// ---- the draw
// Runs the parameter function of the selection inside the calling
// function's context, which it gives back afterwards.
void run_shader() {
  if (!DA_shader) return;
  Fonction* self = function_in_execution;
  DA_shader->intExecute(nullptr, nullptr);
  function_in_execution = self;
}

// The draw step: world matrix, parameters, effect, buffer.
void draw_step(CVertexBuffer* effect, CVertexBuffer* vb) {
  Render.LoadWorldMatrix(DA_mat);
  run_shader();
  Render.SetEffect(effect);
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
}

// The edge quads only: the first EdgeTriangles triangles of the buffer.
void draw_edge_quads(CVertexBuffer* effect, CVertexBuffer* vb) {
  const int32_t full = vb->nIndices;
  vb->nIndices = 3 * vb->EdgeTriangles;
  draw_step(effect, vb);
  vb->nIndices = full;
}

// The scene a world or added selection reads: the acting scene, else the
// primary scene.
QOR* source_scene() { return DA_CloneSecondary == DA_SCENE_ACTING ? builtins::ActingScene() : &Scene; }

int32_t draw_clone(CVertexBuffer* effect) {
  QOR* s = builtins::ActingScene();
  SecondaryScene* slot = nullptr;
  if (DA_CloneSecondary >= 0) {
    slot = valid_secondary(DA_CloneSecondary) ? SCENES[DA_CloneSecondary] : nullptr;
    if (!slot || !slot->scene) return FAILED;
    s = slot->scene;
  } else if (DA_CloneSecondary != DA_SCENE_ACTING) {
    s = &Scene;
  }
  if (!s || DA_wo >= s->nbClones) return DONE;
  const QORClone& c = s->Clones[size_t(DA_wo)];
  const bool edges = DA_CloneEdgesWO != 0;
  const int src = c.object;
  if (!valid_object(src)) return DONE;
  CVertexBuffer* vb = nullptr;
  switch (c.type) {
    case 0: {
      CTree* t = s->WorldTrees[src];
      vb = edges ? s->WorldTreeShadowVB[src] : s->WorldTreeVB[src];
      if (!t || !vb) return DONE;
      t->InterpolateKeys(ValidKey(c.key1) ? c.key1 : 0, ValidKey(c.key2) ? c.key2 : 0, c.interpolation);
      int n = 0;
      t->GetNbEntries(t->root, &n);
      t->MatrixPalette();
      for (int i = 0; i < n && i < t->nbMatrices; i++) effect->setMatrixArrayElement("PALETTE", i, t->matrices[i] * DA_mat);
      break;
    }
    case 1:
      vb = edges ? s->WorldTreeShadowVB[src] : s->WorldTreeVB[src];
      if (!vb) vb = s->WorldVB[src];
      if (!vb) return DONE;
      vb->MorphKeys[0] = c.key1, vb->MorphKeys[1] = c.key2, vb->MorphFactor = c.interpolation;
      break;
    case 3:
    case 2:
      vb = edges ? s->AddedEdgeVB[src] : s->AddedVB[src];
      if (!vb) return DONE;
      if (c.type == 3) vb->MorphKeys[0] = c.key1, vb->MorphKeys[1] = c.key2, vb->MorphFactor = c.interpolation;
      break;
    default: return DONE;
  }
  if (slot) SelectSecondaryContainers(slot);
  draw_step(effect, vb);
  if (slot) SelectPrimaryContainers();
  return DONE;
}

int32_t draw_selection(Variable*) {
  if (!builtins::ActingScene() || !valid_slot(DA_ns)) return DONE;
  CVertexBuffer* effect = builtins::ActingScene()->LightEffects[DA_ns];
  // A slot freed since it was chosen draws nothing.
  if (!effect) return DONE;
  Render.SetEffectContext(nullptr);
  if (DA_CloneWO || DA_CloneEdgesWO) return draw_clone(effect);
  if (DA_EdgesWOnos || DA_EdgesWO) {
    CVertexBuffer* vb = valid_object(DA_wo) ? builtins::ActingScene()->AddedEdgeVB[DA_wo] : nullptr;
    if (!vb) return DONE;
    if (DA_EdgesWOnos) draw_edge_quads(effect, vb);
    else draw_step(effect, vb);
    return DONE;
  }
  QOR* s = source_scene();
  if (DA_WorldWO || DA_TreeWO) {
    if (!s || !world(s, DA_wo)) return DONE;
    CVertexBuffer* vb = nullptr;
    if (DA_TreeWO) {
      // The palette is what the tree rows last wrote into the slot.
      if (!s->WorldTrees[DA_wo]) return DONE;
      vb = s->WorldTreeVB[DA_wo];
    } else {
      vb = s->WorldDiffuseVB[DA_wo] ? s->WorldDiffuseVB[DA_wo] : s->WorldVB[DA_wo];
    }
    if (vb) draw_step(effect, vb);
    return DONE;
  }
  switch (DA_wo) {
    case DA_SRC_VOXEL: {
      // Without a voxel object there is nothing to draw yet.
      if (!s || !s->VoxelPhysicsObject) return DONE;
      static CVertexBuffer* voxel = nullptr;
      static CObject3D* voxelOf = nullptr;
      if (voxelOf != s->VoxelPhysicsObject) {
        DELETEVERTEXBUFFER(voxel);
        s->VoxelPhysicsObject->CalculateNormals(-1);
        voxel = new CVertexBuffer;
        voxel->CreateFrom2(s->VoxelPhysicsObject, 0x20008d);
        voxelOf = s->VoxelPhysicsObject;
      }
      draw_step(effect, voxel);
      return DONE;
    }
    case DA_SRC_METABALL:
      if (CVertexBuffer* vb = MetaballVertexBuffer()) draw_step(effect, vb);
      return DONE;
    case DA_SRC_3DTEXT:
    case DA_SRC_3DTEXT_EDGES:
    case DA_SRC_3DTEXT_EDGE_QUADS:
    case DA_SRC_VOLUM:
      // The 3D text and volume meshes have no scene buffer here yet.
      return DONE;
    default: break;
  }
  CObject3D* o = added(s, DA_wo);
  if (!o) return DONE;
  CVertexBuffer* vb = DA_ActivatedDiffuse ? s->AddedDiffuseVB[DA_wo] : s->AddedVB[DA_wo];
  if (!vb) return DONE;
  if (o->nKeys > 0 && s->AddedVB[DA_wo]) effect->setFloat("Interpolant", s->AddedVB[DA_wo]->MorphFactor);
  draw_step(effect, vb);
  return DONE;
}

int32_t draw_shadow_volume(Variable* v) {
  CObject3D* o = added(builtins::ActingScene(), DA_wo);
  const int light = v[0].value_int;
  if (!o || !builtins::ActingScene()->AddedEdgeVB[DA_wo] || light < 0 || light >= API_LIGHTS) return FAILED;
  const CVector at{DA_mat.m[12], DA_mat.m[13], DA_mat.m[14]};
  Render.LoadWorldMatrix(DA_mat);
  qor_draw::DrawObjShadowVolume(*builtins::ActingScene(), builtins::ActingScene()->AddedEdgeVB[DA_wo], o, at,
                                Render.Lights[light].Position, builtins::ActingScene()->ShadowVolumeLength);
  return DONE;
}

template <bool Ext>
int32_t draw_added_pass(Variable* v) {
  const int n = v[0].value_int, nlight = v[1].value_int;
  QOR* s = builtins::ActingScene();
  CObject3D* o = added(s, n);
  if (!o) return FAILED;
  QORDrawFrame& f = DrawFrameOf(*s);
  const uint8_t shadowOnly = s->AddedShadowOnly[n];
  s->AddedShadowOnly[n] = 0;
  f.drawAddedLight = nlight;
  if (s->AddedEnvMapping[n] || o->Env) f.addedLightMode = nlight == 1 ? 1 : nlight >= 2 ? 2 : 0;
  if (o->Placed != MATRIX_MODE_STORED) {
    CMatrix m;
    m.Id();
    m.RotationDegre(o->Rot);
    m.Translation(o->Coo);
    m.RotationDegre(f.baseRotation);
    m.Translation(f.baseTranslation);
    o->M = m * f.baseMatrix;
  }
  const CVector at{o->M.m[12], o->M.m[13], o->M.m[14]};
  if (Ext) qor_draw::DrawAddedExt(*s, n, LIGHT_SUN, at, o->M, Render.ReflectionMatrix, -1, -1, 0, s);
  else qor_draw::DrawAdded(*s, n, at, o->M, Render.ReflectionMatrix, -1, -1, 0, 0, s);
  f.drawAddedLight = -1;
  f.addedLightMode = 0;
  s->AddedShadowOnly[n] = shadowOnly;
  return DONE;
}

// ---- queries
int32_t added_is_morph(Variable* v) {
  CObject3D* o = added(builtins::ActingScene(), v[0].value_int);
  return o ? (o->nKeys > 0 ? 1 : 0) : FAILED;
}
int32_t world_is_morph(Variable* v) {
  CObject3D* o = world(builtins::ActingScene(), v[0].value_int);
  return o ? (o->nKeys > 0 ? 1 : 0) : FAILED;
}
int32_t world_is_tree(Variable* v) {
  if (!world(builtins::ActingScene(), v[0].value_int)) return FAILED;
  return builtins::ActingScene()->WorldTrees[v[0].value_int] ? 1 : 0;
}
int32_t added_is_env_mapping(Variable* v) {
  CObject3D* o = added(builtins::ActingScene(), v[0].value_int);
  return o ? (o->Env || builtins::ActingScene()->AddedEnvMapping[v[0].value_int] ? 1 : 0) : 0;
}
int32_t added_is_glass(Variable* v) {
  CObject3D* o = added(builtins::ActingScene(), v[0].value_int);
  return o ? ((o->Status & 7) == 4 ? 1 : 0) : FAILED;
}
int32_t clone_type(Variable*) {
  if (!DA_CloneWO && !DA_CloneEdgesWO) return FAILED;
  QOR* s = DA_CloneSecondary >= 0 ? secondary_scene(DA_CloneSecondary) : builtins::ActingScene();
  if (!s || !valid_clone(DA_wo) || DA_wo >= s->nbClones) return FAILED;
  return s->Clones[size_t(DA_wo)].type;
}
float added_interpolant(Variable*) {
  if (DA_CloneWO || DA_CloneEdgesWO || DA_TreeWO || DA_wo < 0) return 0.0f;
  if (!added(builtins::ActingScene(), DA_wo) || !builtins::ActingScene()->AddedVB[DA_wo]) return 0.0f;
  return builtins::ActingScene()->AddedVB[DA_wo]->MorphFactor;
}

// ---- diffuse vertex buffers: each vertex of an added object (tesselated
// first) becomes four coincident corners coloured by its texture there,
// which an effect spreads into a quad on screen
CVector4 texture_colour(QOR& s, int nt, CVector2 uv) {
  if (nt < 0 || nt >= QOR_TEXTURE_SLOTS) return {0, 0, 0, 0};
  const InfoTexture& t = s.Textures[nt];
  if (!t.used || !t.pixels || t.width <= 0 || t.height <= 0) return {0, 0, 0, 0};
  auto wrap = [](float u) { return u < 0 ? u - (std::trunc(u) - 1) : u; };
  const float u = wrap(uv.x), v = wrap(uv.y);
  if (!std::isfinite(u) || !std::isfinite(v)) return {0, 0, 0, 0};
  const long long x = (long long)(float(t.width) * u) % t.width, y = (long long)(float(t.height) * v) % t.height;
  const uint8_t* p = t.pixels + (size_t(x) + size_t(y) * size_t(t.width)) * 4;
  constexpr float k = 1.0f / 255.0f;
  return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
}

// Passes of TesselateLength2 at half the face length; each pass replaces
// the previous copy.
CObject3D* tesselated(CObject3D* o, int step) {
  if (step == 0) return o->Duplicate2();
  const float L = (step > 0 ? o->CalculateAverageFaceLength() : o->CalculateLargestFaceLength()) * 0.5f;
  const int passes = step > 0 ? step : (step == -1 ? 1 : -step);
  CObject3D* cur = o;
  for (int i = 0; i < passes && i < 8; i++) {
    CObject3D* next = cur->TesselateLength2(L);
    if (cur != o) {
      cur->Free();
      delete cur;
    }
    if (!next) return nullptr;
    cur = next;
  }
  return cur == o ? o->Duplicate2() : cur;
}

int32_t create_vb_diffuse(Variable* v) {
  const int n = v[0].value_int;
  QOR* s = builtins::ActingScene();
  CObject3D* o = added(s, n);
  if (!o || o->nVertices <= 0) return FAILED;
  CObject3D* copy = tesselated(o, v[1].value_int);
  if (!copy) return FAILED;
  for (int f = 0; f < copy->nFaces; f++) {
    CFace& face = copy->Faces[f];
    for (int k : {face.n0, face.n1, face.n2})
      if (k >= 0 && k < copy->nVertices) {
        const CVector4 c = texture_colour(*s, face.nT, copy->Vertices[k].Map);
        copy->Vertices[k].SetDiffuse(c.x, c.y, c.z, c.w);
      }
  }
  CObject3D* quads = new CObject3D();
  quads->Init(copy->nVertices * 4, copy->nVertices * 2);
  static const CVector2 kCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < copy->nVertices; i++) {
    for (int c = 0; c < 4; c++) {
      CVertex& q = quads->Vertices[4 * i + c];
      q.Stok = copy->Vertices[i].Stok;
      q.Norm = copy->Vertices[i].Norm;
      q.Map = kCorners[c];
      q.Diffuse = copy->Vertices[i].Diffuse;
    }
    quads->Faces[2 * i].Init(4 * i, 4 * i + 1, 4 * i + 2);
    quads->Faces[2 * i + 1].Init(4 * i, 4 * i + 2, 4 * i + 3);
    quads->Faces[2 * i].nT = quads->Faces[2 * i + 1].nT = 0;
  }
  quads->SetFaces();
  DELETEVERTEXBUFFER(s->AddedDiffuseVB[n]);
  s->AddedDiffuseVB[n] = new CVertexBuffer;
  s->AddedDiffuseVB[n]->CreateFrom2(quads, 0x200087);
  quads->Free();
  delete quads;
  copy->Free();
  delete copy;
  return DONE;
}

int32_t free_vb_diffuse(Variable* v) {
  const int n = v[0].value_int;
  if (!added(builtins::ActingScene(), n)) return FAILED;
  DELETEVERTEXBUFFER(builtins::ActingScene()->AddedDiffuseVB[n]);
  builtins::ActingScene()->AddedDiffuseVB[n] = nullptr;
  return DONE;
}

// ---- the scene-wide drawing hooks
Fonction* named_function(const Variable& v) { return ProgramUserFunction(running_program(), v.text); }

// An unknown name leaves the hook unset and answers -1.
template <Fonction** Hook>
int32_t set_draw_hook(Variable* v) {
  Fonction* f = named_function(v[0]);
  *Hook = f;
  return f ? DONE : FAILED;
}

int32_t set_reflection_interior(Variable* v) {
  Fonction* f = named_function(v[0]);
  if (!builtins::ActingScene() || !f) return FAILED;
  DrawFrameOf(*builtins::ActingScene()).interiorReflection = f;
  return DONE;
}

int32_t reset_draw_functions(Variable*) {
  function_before_draw = function_after_draw = function_glow_draw = nullptr;
  if (builtins::ActingScene()) DrawFrameOf(*builtins::ActingScene()).interiorReflection = nullptr;
  return DONE;
}

int32_t reset_settings(Variable*) {
  function_before_draw = function_after_draw = function_glow_draw = nullptr;
  MEGA_GLOW = MEGA_GLOW_FOCUS = -1;
  FOG_set = 0;
  ResetPhysicTunables();
  INITBRUSHMANIASCRIPTS();
  if (builtins::ActingScene()) {
    for (auto& e : builtins::ActingScene()->AddedPhysicEnv) e = PHYSIC_ENV_NONE;
    for (float& t : builtins::ActingScene()->Physics.PhysicEnvAccumulators) t = 0;
  }
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kRows[] = {
    {"drawAddedSetWO", as_int<select_added<DA_SCENE_ACTING, PLAIN>>},
    {"drawMainSceneAddedSetWO", as_int<select_added<DA_SCENE_PRIMARY, PLAIN>>},
    {"drawAddedSetDiffuseWO", as_int<select_added<DA_SCENE_ACTING, DIFFUSE>>},
    {"drawAddedSetWOEdges", as_int<select_added<DA_SCENE_ACTING, EDGES>>},
    {"drawAddedSetWOEdgesSimple", as_int<select_added<DA_SCENE_ACTING, EDGE_QUADS>>},
    {"drawWorldSetWO", as_int<select_world>},
    {"drawAddedSetWOTree", as_int<select_tree>},
    {"drawWorldSetWOTree", as_int<select_tree>},
    {"drawTreeSetWO", as_int<select_tree>},
    {"drawCloneSetWO", as_int<select_clone<false>>},
    {"drawCloneEdgesSetWO", as_int<select_clone<true>>},
    {"drawSecondaryCloneSetWO", as_int<select_secondary_clone<false>>},
    {"drawSecondaryCloneEdgesSetWO", as_int<select_secondary_clone<true>>},
    {"drawSecondaryAddedSetWO", as_int<select_secondary_added<false>>},
    {"drawSecondaryAddedEdgesSetWO", as_int<select_secondary_added<true>>},
    {"drawAddedSet3DText", as_int<select_code<DA_SRC_3DTEXT, DA_SCENE_ACTING>>},
    {"drawAddedSet3DTextEdges", as_int<select_3dtext_edges>},
    {"drawAddedSetVolum", as_int<select_code<DA_SRC_VOLUM, DA_SCENE_ACTING>>},
    {"drawAddedSetMetaball", as_int<select_code<DA_SRC_METABALL, DA_SCENE_ACTING>>},
    {"drawAddedSetVoxel", as_int<select_code<DA_SRC_VOXEL, DA_SCENE_ACTING>>},
    {"drawMainSceneAddedSetVoxel", as_int<select_code<DA_SRC_VOXEL, DA_SCENE_PRIMARY>>},
    {"drawAddedSetPosition", as_int<set_xyz<&DA_coo>>},
    {"drawTreeSetPosition", as_int<set_xyz<&DA_coo>>},
    {"drawWorldSetPosition", as_int<set_xyz<&DA_coo>>},
    {"drawAddedSetPositionV", as_int<set_vector<&DA_coo>>},
    {"drawTreeSetPositionV", as_int<set_vector<&DA_coo>>},
    {"drawWorldSetPositionV", as_int<set_vector<&DA_coo>>},
    {"drawAddedSetScale", as_int<set_xyz<&DA_scl>>},
    {"drawTreeSetScale", as_int<set_xyz<&DA_scl>>},
    {"drawWorldSetScale", as_int<set_xyz<&DA_scl>>},
    {"drawAddedSetScaleV", as_int<set_vector<&DA_scl>>},
    {"drawTreeSetScaleV", as_int<set_vector<&DA_scl>>},
    {"drawWorldSetScaleV", as_int<set_vector<&DA_scl>>},
    {"drawAddedSetRotation", as_int<set_xyz<&DA_rot>>},
    {"drawTreeSetRotation", as_int<set_xyz<&DA_rot>>},
    {"drawWorldSetRotation", as_int<set_xyz<&DA_rot>>},
    {"drawAddedSetRotationV", as_int<set_vector<&DA_rot>>},
    {"drawTreeSetRotationV", as_int<set_vector<&DA_rot>>},
    {"drawWorldSetRotationV", as_int<set_vector<&DA_rot>>},
    {"drawAddedSetMatrix", as_int<set_matrix>},
    {"drawTreeSetMatrix", as_int<set_matrix>},
    {"drawWorldSetMatrix", as_int<set_matrix>},
    {"drawAddedCalculateMatrix", as_int<calc_matrix>},
    {"drawTreeCalculateMatrix", as_int<calc_matrix>},
    {"drawWorldCalculateMatrix", as_int<calc_matrix>},
    {"drawCloneCalculateMatrix", as_int<calc_matrix>},
    {"drawAddedCalculateMatrixSecondary", as_int<calc_matrix_secondary>},
    {"drawAddedPropMatrix", as_int<prop_matrix>},
    {"drawTreePropMatrix", as_int<prop_matrix>},
    {"drawWorldPropMatrix", as_int<prop_matrix>},
    {"drawAddedAnimMatrix", as_int<added_anim_matrix>},
    {"drawTreeAnimMatrix", as_int<world_anim_matrix>},
    {"drawWorldAnimMatrix", as_int<world_anim_matrix>},
    {"getMatrixAnimAdded", as_int<get_added_anim_matrix>},
    {"drawAddedSetShader", as_int<set_shader>},
    {"drawTreeSetShader", as_int<set_shader>},
    {"drawWorldSetShader", as_int<set_shader>},
    {"drawCloneSetShader", as_int<set_shader>},
    {"drawAddedSetShaderPtr", as_int<set_shader_ptr>},
    {"drawTreeSetShaderPtr", as_int<set_shader_ptr>},
    {"drawWorldSetShaderPtr", as_int<set_shader_ptr>},
    {"drawAddedDraw", as_int<draw_selection>},
    {"drawTreeDraw", as_int<draw_selection>},
    {"drawWorldDraw", as_int<draw_selection>},
    {"drawCloneDraw", as_int<draw_selection>},
    {"drawAddedDrawShadows", as_int<draw_shadow_volume>},
    {"drawAdded", as_int<draw_added_pass<false>>},
    {"drawAddedExt", as_int<draw_added_pass<true>>},
    {"drawAddedIsMorph", as_int<added_is_morph>},
    {"drawWorldIsMorph", as_int<world_is_morph>},
    {"drawWorldIsTree", as_int<world_is_tree>},
    {"drawAddedIsEnvMapping", as_int<added_is_env_mapping>},
    {"drawAddedIsGlass", as_int<added_is_glass>},
    {"drawCloneGetType", as_int<clone_type>},
    {"drawCreateVertexBufferDiffuse", as_int<create_vb_diffuse>},
    {"drawFreeVertexBufferDiffuse", as_int<free_vb_diffuse>},
    {"setPreRenderFunction", as_int<set_draw_hook<&function_before_draw>>},
    {"setPostRenderFunction", as_int<set_draw_hook<&function_after_draw>>},
    {"setGlowFunction", as_int<set_draw_hook<&function_glow_draw>>},
    {"setFuncDrawReflectionInterior", as_int<set_reflection_interior>},
    {"resetDrawFunctions", as_int<reset_draw_functions>},
    {"resetSettings", as_int<reset_settings>},
};

constexpr FloatRow kFloatRows[] = {
    {"drawAddedGetInterpolant", as_float<added_interpolant>},
};

}  // namespace

void DrawObjectsBuiltinsInstall() {
  qor::registry::bind_builtins(kRows);
  qor::registry::bind_builtins(kFloatRows);
}
