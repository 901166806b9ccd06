// Shader contexts: a script effect in place of the built-in effect of one
// draw pass for a world object, an added object or a material (its carrier
// object is made on the first context set), the per-object vectors sent
// with the draws, script effects placed in the scene's replaceable built-in
// effect slots (shader references), and the shadow-map sizes and settings
// the passes read.
//
// Numbers are checked: object 0..8191 (an existing one), material 0..4095,
// slot 0..63 naming a filled slot, reference 0..127; a bad one answers -1
// and changes nothing. A negative slot clears the context; an empty slot is
// never stored as a context.
#include <cstring>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/effect_builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/effect_contexts.h"
#include "scene/script_effects.h"
#include "script/runtime/builtin_kit.h"

using namespace builtins;

namespace {

enum Target { WORLD, ADDED, MATERIAL };

// Markers the holders of contexts get.
constexpr int32_t KIND_CONTEXT = 1, KIND_SHADOW_ONE = 2, KIND_LIGHT_AND_AMBIENT = 3, KIND_MATERIAL_DEPTH = 77;

int32_t kind_of(int pass) {
  if (pass == CONTEXT_LIGHT_AND_AMBIENT) return KIND_LIGHT_AND_AMBIENT;
  if (pass == CONTEXT_SHADOW_ONE) return KIND_SHADOW_ONE;
  return KIND_CONTEXT;
}

// The object a context row acts on: world or added object n, or the carrier
// of material n, made empty when make is set and it has none yet.
CObject3D* object_of(Target t, int n, bool make) {
  QOR* s = builtins::ActingScene();
  if (!s) return nullptr;
  if (t == WORLD) return World(n);
  if (t == ADDED) return Added(n);
  if (n < 0 || n >= QOR_MATERIAL_OBJECTS) return nullptr;
  if (!s->MaterialObjects[n] && make) s->MaterialObjects[n] = new CObject3D();
  return s->MaterialObjects[n];
}

bool material_in_range(Target t, int n) { return t != MATERIAL || (n >= 0 && n < QOR_MATERIAL_OBJECTS); }

// The holder of slot shd; null for an empty slot or a number outside 0..63.
CVertexBuffer* holder(int shd) { return ScriptEffectSlot(builtins::ActingScene(), shd); }

// setXShaderContextY(n, shd): pass context `pass` of the target.
template <int T, int PASS>
int32_t pass_context(Variable* v) {
  const Target t = static_cast<Target>(T);
  const int n = v[0].value_int, shd = v[1].value_int;
  if (!material_in_range(t, n)) return FAILED;
  if (shd < 0) {
    CObject3D* o = object_of(t, n, false);
    if (!o) return t == MATERIAL ? DONE : FAILED;  // a material without a carrier has nothing to clear
    PassContext(*o, PASS) = nullptr;
    o->ContextSlots[PASS] = -1;
    return DONE;
  }
  CVertexBuffer* h = holder(shd);
  if (!h || (t != MATERIAL && !object_of(t, n, false))) return FAILED;
  CObject3D* o = object_of(t, n, true);
  PassContext(*o, PASS) = h;
  o->ContextSlots[PASS] = (short)shd;
  h->ContextKind = kind_of(PASS);
  return DONE;
}

// The depth, depth-with-mapping and edges contexts: no slot entry; a
// material's holder is marked as a material depth context.
template <int T, CVertexBuffer* CObject3D::*FIELD>
int32_t depth_context(Variable* v) {
  const Target t = static_cast<Target>(T);
  const int n = v[0].value_int, shd = v[1].value_int;
  if (!material_in_range(t, n)) return FAILED;
  if (shd < 0) {
    CObject3D* o = object_of(t, n, false);
    if (!o) return t == MATERIAL ? DONE : FAILED;
    o->*FIELD = nullptr;
    return DONE;
  }
  CVertexBuffer* h = holder(shd);
  if (!h || (t != MATERIAL && !object_of(t, n, false))) return FAILED;
  CObject3D* o = object_of(t, n, true);
  o->*FIELD = h;
  if (t == MATERIAL) h->ContextKind = KIND_MATERIAL_DEPTH;
  return DONE;
}

template <int T>
int32_t ambient_null(Variable* v) {
  CObject3D* o = object_of(static_cast<Target>(T), v[0].value_int, false);
  if (!o) return FAILED;
  o->AmbientContext = nullptr;
  o->ContextSlots[CONTEXT_AMBIENT] = CONTEXT_AMBIENT_SKIPPED;
  return DONE;
}

template <int T>
int32_t reset_contexts(Variable* v) {
  CObject3D* o = object_of(static_cast<Target>(T), v[0].value_int, false);
  if (!o) return FAILED;
  // A material keeps its depth and edges contexts.
  ResetShaderContexts(*o, T != MATERIAL);
  return DONE;
}

template <int T, CVector4 CObject3D::*FIELD>
int32_t object_vector(Variable* v) {
  CObject3D* o = object_of(static_cast<Target>(T), v[0].value_int, false);
  if (!o) return FAILED;
  o->*FIELD = CVector4{v[1].value_float, v[2].value_float, v[3].value_float, v[4].value_float};
  return DONE;
}

bool reference_in_range(int ref) { return ref >= 0 && ref < QOR_REPLACEABLE_EFFECTS; }

// The built-in effect slot ref holds slot shd's holder; the built-in
// effects' shared parameters are set again.
int32_t set_reference(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int ref = v[0].value_int, shd = v[1].value_int;
  CVertexBuffer* h = holder(shd);
  if (!s || !reference_in_range(ref) || !h) return FAILED;
  s->Effects[ref] = h;
  s->ShaderReferenceSlots[ref] = shd;
  qor_draw::MultiShaders(*s);
  return DONE;
}

// The registered built-in effect back in slot ref; the slot number of the
// reference stays as it was.
int32_t restore_reference(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int ref = v[0].value_int;
  if (!s || !reference_in_range(ref)) return FAILED;
  s->Effects[ref] = s->EffectBackups[ref];
  return DONE;
}

// A name that does not fit the field is refused, the old one kept.
int32_t shadow_map_var_name(Variable* v) {
  QOR* s = builtins::ActingScene();
  const char* name = v[0].text;
  if (!s || !name) return FAILED;
  const size_t n = strnlen(name, sizeof s->ShadowMapSizeVarName);
  if (n >= sizeof s->ShadowMapSizeVarName) return FAILED;
  memcpy(s->ShadowMapSizeVarName, name, n + 1);
  return DONE;
}

int32_t shadow_map_one(Variable*) {
  return builtins::ActingScene() ? builtins::ActingScene()->ShadowMapSizeOne : FAILED;
}
int32_t shadow_map_fourty(Variable*) {
  return builtins::ActingScene() ? builtins::ActingScene()->ShadowMapSizeFourty : FAILED;
}

int32_t same_shader_for_lod(Variable* v) {
  if (!builtins::ActingScene()) return FAILED;
  builtins::ActingScene()->SameShaderForLOD = v[0].value_int != 0 ? 1 : 0;
  return DONE;
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

#define PASS_ROWS(PREFIX, T)                                                                                \
  {"set" PREFIX "ShaderContextAmbient", as_int<pass_context<T, CONTEXT_AMBIENT>>},                          \
      {"set" PREFIX "ShaderContextLight", as_int<pass_context<T, CONTEXT_LIGHT>>},                          \
      {"set" PREFIX "ShaderContextLightSpotMapping", as_int<pass_context<T, CONTEXT_SPOT_MAPPING>>},        \
      {"set" PREFIX "ShaderContextDaylight", as_int<pass_context<T, CONTEXT_DAYLIGHT>>},                    \
      {"set" PREFIX "ShaderContextLightAndAmbient", as_int<pass_context<T, CONTEXT_LIGHT_AND_AMBIENT>>},    \
      {"set" PREFIX "ShaderContextLightShadowOne", as_int<pass_context<T, CONTEXT_SHADOW_ONE>>},            \
      {"set" PREFIX "ShaderContextLightShadowFourty", as_int<pass_context<T, CONTEXT_SHADOW_FOURTY>>},      \
      {"set" PREFIX "ShaderContextLightShadowSpotlight", as_int<pass_context<T, CONTEXT_SHADOW_SPOTLIGHT>>}, \
      {"set" PREFIX "ShaderContextLightShadowSpot", as_int<pass_context<T, CONTEXT_SHADOW_SPOT>>}

constexpr IntRow kContextRows[] = {
    PASS_ROWS("World", WORLD),
    PASS_ROWS("Added", ADDED),
    PASS_ROWS("Material", MATERIAL),
    {"setWorldShaderContextZBuffer", as_int<depth_context<WORLD, &CObject3D::ZBufferContext>>},
    {"setWorldShaderContextZBufferMapping", as_int<depth_context<WORLD, &CObject3D::ZBufferMappingContext>>},
    {"setAddedShaderContextZBuffer", as_int<depth_context<ADDED, &CObject3D::ZBufferContext>>},
    {"setAddedShaderContextZBufferMapping", as_int<depth_context<ADDED, &CObject3D::ZBufferMappingContext>>},
    {"setAddedShaderContextEdgesDG", as_int<depth_context<ADDED, &CObject3D::EdgesDGContext>>},
    {"setMaterialShaderContextZBuffer", as_int<depth_context<MATERIAL, &CObject3D::ZBufferContext>>},
    {"setMaterialShaderContextEdgesDG", as_int<depth_context<MATERIAL, &CObject3D::EdgesDGContext>>},
    {"setMaterialShaderContextZBufferMapping", as_int<depth_context<MATERIAL, &CObject3D::ZBufferMappingContext>>},
    {"setWorldShaderContextAmbientNull", as_int<ambient_null<WORLD>>},
    {"setAddedShaderContextAmbientNull", as_int<ambient_null<ADDED>>},
    {"resetWorldShaderContext", as_int<reset_contexts<WORLD>>},
    {"resetAddedShaderContext", as_int<reset_contexts<ADDED>>},
    // The name's first row, the one calls bind to; its second row (which
    // deletes the carrier) is reached by no name and is not bound.
    {"resetMaterialShaderContext", as_int<reset_contexts<MATERIAL>>},
    {"setWorldVSParam", as_int<object_vector<WORLD, &CObject3D::VSParams>>},
    {"setAddedVSParam", as_int<object_vector<ADDED, &CObject3D::VSParams>>},
    {"setWorldPSParam", as_int<object_vector<WORLD, &CObject3D::PSParams>>},
    {"setAddedPSParam", as_int<object_vector<ADDED, &CObject3D::PSParams>>},
    {"setShaderReference", as_int<set_reference>},
    {"restoreShaderReference", as_int<restore_reference>},
    {"setShadowMapSizeVarName", as_int<shadow_map_var_name>},
    {"getShadowMapOne", as_int<shadow_map_one>},
    {"getShadowMapFourty", as_int<shadow_map_fourty>},
    {"sameShaderForLOD", as_int<same_shader_for_lod>},
};

#undef PASS_ROWS

}  // namespace

void ShaderContextBuiltinsInstall() { qor::registry::bind_builtins(kContextRows); }
