// Parameters of script effects by name: values, vectors, matrices and
// array elements, the render API's matrices under a name of the script's
// choice, textures, the batched quads' effect and the render API's texture
// stages, the screen aspect, and the blur of world objects' reflections.
//
// A slot number outside 0..63 answers -1. An empty slot, or a name the
// effect does not declare, answers 0 and sends nothing: the holder gets no
// record the effect would never read. Array elements are bounded by the
// declared size of the array.
#include <cstring>

#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_effects.h"
#include "script/runtime/registry.h"
#include "script/runtime/startup_state.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

int32_t PUBLIC_VARIABLES = 0;

// Named, so that no helper meets another unit's in a unity batch.
namespace param_rows {

// The script constants SECONDARY1 .. SECONDARY21 name the secondary
// surfaces' textures, which the render API numbers -1 .. -21.
constexpr int kSecondaryFirst = 50038, kSecondaryLast = 50058;
// The render API's shadow-map surface texture.
constexpr int kShadowMapTexture = -9;

int api_texture(int nt) { return nt >= kSecondaryFirst && nt <= kSecondaryLast ? (kSecondaryFirst - 1) - nt : nt; }

bool equal(const char* a, const char* b) { return a && a[0] && std::strcmp(a, b) == 0; }

// How many elements the effect declares under the name: 1 for a plain
// parameter or texture, the array's size for an array, 0 when undeclared.
int declared_elements(const CVertexProgram* vp, const char* name) {
  for (int i = 0; i < vp->vs_constant_slots && i < VP_CONSTANT_SLOTS; i++)
    if (equal(vp->vs_constant_names[i], name)) {
      if (vp->vs_constant_values[i]) return 0;  // a constant of the text
      const int length = (vp->vs_constant_types[i] >> 16) & 0xFFFF;
      return length >= 2 ? length : 1;
    }
  for (int k = 0; k < vp->ps_vector_count && k < VP_PS_VECTORS; k++)
    if (equal(vp->ps_vector_names[k], name)) return 1;
  for (int k = 0; k < vp->ps_constant_count && k < VP_PS_CONSTANTS; k++)
    if (equal(vp->ps_constant_names[k], name) && !vp->ps_constant_values[k]) return 1;
  for (int k = 0; k < vp->texture_count && k < VP_TEXTURES; k++)
    if (equal(vp->texture_names[k], name)) return 1;
  for (int k = 0; k < vp->vs_texture_count && k < VP_TEXTURES; k++)
    if (equal(vp->vs_texture_names[k], name)) return 1;
  return 0;
}

// The outcome of addressing parameter `name` of slot n: the holder when
// the value is to be sent, else the row's answer in *answer.
CVertexBuffer* target(Variable& slot, Variable& name, int32_t* answer, int index = 0) {
  const int n = slot.value_int;
  *answer = n >= 0 && n < QOR_LIGHT_EFFECTS ? DONE : FAILED;
  CVertexBuffer* vb = ScriptEffectSlot(builtins::ActingScene(), n);
  if (!vb || !vb->Program || !name.text) return nullptr;
  if (index < 0 || index >= declared_elements(vb->Program, name.text)) return nullptr;
  return vb;
}

// Every setter of one kind: F(holder, name, arguments) sends the value.
template <void (*Send)(CVertexBuffer*, const char*, Variable*)>
int32_t setter(Variable* v) {
  int32_t answer;
  if (CVertexBuffer* vb = target(v[0], v[1], &answer)) Send(vb, v[1].text, v);
  return answer;
}

void send_float(CVertexBuffer* vb, const char* name, Variable* v) { vb->setFloat(name, v[2].value_float); }
void send_xyz(CVertexBuffer* vb, const char* name, Variable* v) {
  vb->setRGB(name, v[2].value_float, v[3].value_float, v[4].value_float);
}
void send_xyzw(CVertexBuffer* vb, const char* name, Variable* v) {
  vb->setVector4(name, {v[2].value_float, v[3].value_float, v[4].value_float, v[5].value_float});
}
void send_texture(CVertexBuffer* vb, const char* name, Variable* v) { vb->setTexture(name, api_texture(v[2].value_int)); }
void send_texture_vs(CVertexBuffer* vb, const char* name, Variable* v) {
  vb->setTextureVS(name, api_texture(v[2].value_int));
}
void send_shadow_map(CVertexBuffer* vb, const char* name, Variable*) { vb->setTexture(name, kShadowMapTexture); }

void send_world(CVertexBuffer* vb, const char* name, Variable*) { vb->setMatrixWorld(name); }
void send_world_view_proj(CVertexBuffer* vb, const char* name, Variable*) { vb->setMatrixWorldViewProj(name); }
void send_view_proj(CVertexBuffer* vb, const char* name, Variable*) { vb->setMatrixViewProj(name); }
void send_view_proj_tex(CVertexBuffer* vb, const char* name, Variable*) { vb->setMatrixViewProjTex(name); }

template <CMatrix C3DAPIBASE::*M>
void send_api_matrix(CVertexBuffer* vb, const char* name, Variable*) {
  vb->setMatrix(name, Render.*M);
}
void send_inverse_view(CVertexBuffer* vb, const char* name, Variable*) {
  vb->setMatrix(name, Render.ViewMatrix.Inverse4x4());
}
void send_inverse_view_proj(CVertexBuffer* vb, const char* name, Variable*) {
  vb->setMatrix(name, (Render.ViewMatrix * Render.ProjMatrix).Inverse4x4());
}
void send_reflection(CVertexBuffer* vb, const char* name, Variable*) { vb->setMatrix(name, saREFLECTION); }

// The vector and matrix forms read their argument's storage: a record
// without a vector (matrix) of floats answers -1.
int32_t set_vector(Variable* v) {
  const float* f = builtins::VectorArg(v[2]);
  if (!f) return FAILED;
  int32_t answer;
  if (CVertexBuffer* vb = target(v[0], v[1], &answer)) vb->setRGB(v[1].text, f[0], f[1], f[2]);
  return answer;
}

int32_t set_matrix(Variable* v) {
  const float* f = builtins::MatrixArg(v[2]);
  if (!f) return FAILED;
  int32_t answer;
  if (CVertexBuffer* vb = target(v[0], v[1], &answer)) vb->setMatrix(v[1].text, builtins::FromScript(f));
  return answer;
}

int32_t set_array_vector(Variable* v) {
  const float* f = builtins::VectorArg(v[3]);
  if (!f) return FAILED;
  int32_t answer;
  if (CVertexBuffer* vb = target(v[0], v[1], &answer, v[2].value_int))
    vb->setVectorArrayElement(v[1].text, v[2].value_int, CVector{f[0], f[1], f[2]});
  return answer;
}

// Declared with a vector argument, the row reads a whole matrix: only a
// matrix-sized argument is taken.
int32_t set_array_matrix(Variable* v) {
  const float* f = builtins::MatrixArg(v[3]);
  if (!f) return FAILED;
  int32_t answer;
  if (CVertexBuffer* vb = target(v[0], v[1], &answer, v[2].value_int))
    vb->setMatrixArrayElement(v[1].text, v[2].value_int, builtins::FromScript(f));
  return answer;
}

int32_t new_association(Variable* v) {
  const int n = v[0].value_int;
  if (n < 0 || n >= QOR_LIGHT_EFFECTS) return FAILED;
  if (CVertexBuffer* vb = ScriptEffectSlot(builtins::ActingScene(), n)) vb->resetAssignation();
  return DONE;
}

int32_t public_variables(Variable* v) {
  PUBLIC_VARIABLES = v[0].value_int;
  return DONE;
}

int32_t nothing(Variable*) { return DONE; }

// An empty slot (or a number outside the table) gives the quads back
// their own effects.
int32_t quad_shader(Variable* v) {
  Render.SetOverClassQuadEffect(ScriptEffectSlot(builtins::ActingScene(), v[0].value_int));
  return DONE;
}

int32_t reset_quad_shader(Variable*) {
  Render.SetOverClassQuadEffect(nullptr);
  return DONE;
}

int32_t stage_texture(Variable* v) {
  const int stage = v[0].value_int;
  if (stage >= 0 && stage < 8) Render.SetTexture(stage, api_texture(v[1].value_int));
  return DONE;
}

// The screen's aspect against the current surface, kept as the water
// passes' aspect and sent as (x / 2, -y / 2, water time, 0). The water time
// is the frame's (the player's TIME_WATER, kept in the scene's aspect
// vector). A surface of no size answers -1 and changes nothing.
int32_t set_aspect(Variable* v) {
  QOR* s = builtins::ActingScene();
  const C3DAPIBASE* api = s ? s->RenderApi : nullptr;
  if (!api || api->GetWidth() <= 0 || api->GetHeight() <= 0) return FAILED;
  int32_t answer;
  CVertexBuffer* vb = target(v[0], v[1], &answer);
  if (answer != DONE) return answer;
  CVector& a = DrawFrameOf(*s).waterAspect;
  a = {float(RENDERX) / float(api->GetWidth()), float(RENDERY) / float(api->GetHeight()), s->AspectVector.z};
  if (vb) vb->setVector4(v[1].text, {0.5f * a.x, -0.5f * a.y, a.z, 0.0f});
  return DONE;
}

int32_t quad_flip(Variable* v) {
  Render.QuadFlip = v[0].value_int == 0 ? 1 : 0;
  return DONE;
}

// The blur of reflection plane p of world object wo; planes 0..5 (a plane
// number outside them answers -1).
int32_t reflection_blur(Variable* v) {
  CObject3D* o = builtins::World(v[0].value_int);
  const int p = v[1].value_int;
  if (!o || p < 0 || p >= MESH_MAX_PLANES) return FAILED;
  o->PlaneBlurCount[p] = v[2].value_int;
  o->PlaneBlurStep[p] = v[3].value_float;
  return DONE;
}

// The same for every plane the object has; one without planes is left.
int32_t reflection_blur_all(Variable* v) {
  CObject3D* o = builtins::World(v[0].value_int);
  if (!o) return FAILED;
  for (int p = 0; p < o->nPlanes && p < MESH_MAX_PLANES; p++) {
    o->PlaneBlurCount[p] = v[1].value_int;
    o->PlaneBlurStep[p] = v[2].value_float;
  }
  return DONE;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kRows[] = {
    {"setShaderTexture", as_int<setter<send_texture>>},
    {"setShaderTextureShadowMap", as_int<setter<send_shadow_map>>},
    {"setVertexShaderTexture", as_int<setter<send_texture_vs>>},
    {"setFloat", as_int<setter<send_float>>},
    {"setVector", as_int<set_vector>},
    {"setVectorXYZ", as_int<setter<send_xyz>>},
    {"setVectorXYZW", as_int<setter<send_xyzw>>},
    {"setFloatPublic", as_int<setter<send_float>>},
    {"setVectorPublic", as_int<set_vector>},
    {"setVectorXYZPublic", as_int<setter<send_xyz>>},
    {"setVectorXYZWPublic", as_int<setter<send_xyzw>>},
    {"setMatrix", as_int<set_matrix>},
    {"setArrayVector", as_int<set_array_vector>},
    {"setArrayMatrix", as_int<set_array_matrix>},
    {"setOrthoProj", as_int<setter<send_api_matrix<&C3DAPIBASE::Matrix2D>>>},
    {"setWorldViewProj", as_int<setter<send_world_view_proj>>},
    {"setWorld", as_int<setter<send_world>>},
    {"setViewProj", as_int<setter<send_view_proj>>},
    {"setViewProjTex", as_int<setter<send_view_proj_tex>>},
    {"setView", as_int<setter<send_api_matrix<&C3DAPIBASE::ViewMatrix>>>},
    {"setInverseView", as_int<setter<send_inverse_view>>},
    {"setInverseViewProj", as_int<setter<send_inverse_view_proj>>},
    {"setViewport", as_int<setter<send_api_matrix<&C3DAPIBASE::ViewportMatrix>>>},
    {"setReflection", as_int<setter<send_reflection>>},
    {"setProcessReflection", as_int<setter<send_api_matrix<&C3DAPIBASE::ReflectionMatrix>>>},
    {"setNewAssociation", as_int<new_association>},
    {"activatePublicVariables", as_int<public_variables>},
    {"setPublicInt", as_int<nothing>},
    {"setPublicFloat", as_int<nothing>},
    {"setPublicVector", as_int<nothing>},
    {"setQuadShader", as_int<quad_shader>},
    {"resetQuadShader", as_int<reset_quad_shader>},
    {"setTexture", as_int<stage_texture>},
    {"setTextureOff", as_int<nothing>},
    {"setTextureFilter", as_int<nothing>},
    {"setAspect", as_int<set_aspect>},
    {"setQuadFlip", as_int<quad_flip>},
    {"setReflectionParameter", as_int<reflection_blur>},
    {"setReflectionParameterAll", as_int<reflection_blur_all>},
};

}  // namespace param_rows

void ShaderParamBuiltinsInstall() { qor::registry::bind_builtins(param_rows::kRows); }
