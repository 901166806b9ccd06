#include "scene/effect_contexts.h"

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

namespace {

// The marker of a material's depth and edges contexts: not an object
// context, so the frame's matrices are not sent to it.
constexpr int MATERIAL_DEPTH_KIND = 77;

void forget(CObject3D* o, const CVertexBuffer* vb) {
  if (!o) return;
  for (int k = 0; k < CONTEXT_PASSES; k++) {
    CVertexBuffer*& c = PassContext(*o, k);
    if (c != vb) continue;
    c = nullptr;
    o->ContextSlots[k] = -1;
  }
  for (CVertexBuffer** c : {&o->ZBufferContext, &o->ZBufferMappingContext, &o->EdgesDGContext})
    if (*c == vb) *c = nullptr;
}

}  // namespace

CVertexBuffer*& PassContext(CObject3D& o, int k) {
  switch (k) {
    case CONTEXT_LIGHT: return o.LightContext;
    case CONTEXT_SPOT_MAPPING: return o.SpotMappingContext;
    case CONTEXT_DAYLIGHT: return o.DaylightContext;
    case CONTEXT_LIGHT_AND_AMBIENT: return o.LightAndAmbientContext;
    case CONTEXT_SHADOW_ONE: return o.ShadowOneContext;
    case CONTEXT_SHADOW_FOURTY: return o.ShadowFourtyContext;
    case CONTEXT_SHADOW_SPOTLIGHT: return o.ShadowSpotlightContext;
    case CONTEXT_SHADOW_SPOT: return o.ShadowSpotContext;
    default: return o.AmbientContext;
  }
}

void ResetShaderContexts(CObject3D& o, bool depth_and_edges) {
  for (int k = 0; k < CONTEXT_PASSES; k++) {
    PassContext(o, k) = nullptr;
    o.ContextSlots[k] = -1;
  }
  if (!depth_and_edges) return;
  o.ZBufferContext = o.ZBufferMappingContext = o.EdgesDGContext = nullptr;
}

void ForgetShaderContextUser(QOR& s, const CVertexBuffer* vb) {
  if (!vb) return;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) forget(s.WorldObjects[i], vb);
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) forget(s.AddedObjects[i], vb);
  for (CObject3D* m : s.MaterialObjects) forget(m, vb);
  for (int r = 0; r < QOR_REPLACEABLE_EFFECTS; r++) {
    if (s.Effects[r] != vb) continue;
    s.Effects[r] = s.EffectBackups[r];
    s.ShaderReferenceSlots[r] = -1;
  }
}

bool IsObjectContextEffect(const CVertexBuffer* e) {
  return e && e->ContextKind >= 0 && e->ContextKind != MATERIAL_DEPTH_KIND;
}

void SendContextFrameParameters(QOR& s, C3DAPIBASE& api) {
  for (CVertexBuffer* e : s.LightEffects) {
    if (!e) continue;
    if (IsObjectContextEffect(e)) {
      e->setMatrixViewProj("VIEWPROJ");
      e->setMatrix("REFLEC", api.ReflectionMatrix);
    }
    if (s.ShadowMapSizeVarName[0]) e->setFloat(s.ShadowMapSizeVarName, (float)s.ShadowMapSizeOne);
  }
}
