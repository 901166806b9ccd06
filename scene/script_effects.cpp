// The script effect slots' switches and their release.
#include "scene/script_effects.h"

#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "render/shader/vertexprogram.h"
#include "scene/classQOR.h"
#include "scene/effect_contexts.h"

int32_t FSRSampleLevel0 = 0, FSRSampleLevel1 = 0;
int32_t last_shader_cloned = 0;
char debug_str_shader_compilation[2048] = {};

namespace {

// The translator takes any value above 555 as "back to the default text".
constexpr float kDefaultTunable = 666.0f;

bool in_table(int n) { return n >= 0 && n < QOR_LIGHT_EFFECTS; }

}  // namespace

CVertexBuffer* ScriptEffectSlot(const QOR* scene, int n) {
  return scene && in_table(n) ? scene->LightEffects[n] : nullptr;
}

bool ScriptEffectFree(QOR* scene, int n) {
  if (!scene || !in_table(n)) return false;
  scene->LightEffectNames[n][0] = 0;
  CVertexBuffer* vb = scene->LightEffects[n];
  if (!vb) return true;
  if (Render.OverClassQuadEffect == vb) Render.SetOverClassQuadEffect(nullptr);
  ForgetShaderContextUser(*scene, vb);
  scene->LightEffects[n] = nullptr;
  vb->Release();
  delete vb;
  return true;
}

void ScriptEffectsFreeAll(QOR* scene) {
  for (int n = 0; n < QOR_LIGHT_EFFECTS; n++)
    if (ScriptEffectSlot(scene, n)) ScriptEffectFree(scene, n);
}

void ScriptEffectSwitchesReset() {
  FSRSampleLevel0 = FSRSampleLevel1 = 0;
  FSRCASSampleSharp(kDefaultTunable);
  SampleBumpy(kDefaultTunable);
  Render.EffectSharing = 0;
}
