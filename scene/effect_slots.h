#pragma once
// The numbered effect slots of a scene (QOR::Effects). Each holds an effect
// holder (a CVertexBuffer that carries only a program) or null; every user
// tests for null. The slots this build fills are made from the render API's
// built-in effects of the same vertex format.
enum QOREffectSlot : int {
  EFFECT_SCRIPT_LIGHTMAPS = 0,
  EFFECT_SCRIPT_SHADOWVEGETALS = 1,
  EFFECT_SCRIPT_REF = 2,
  EFFECT_SCRIPT_REF_MORPH = 3,
  EFFECT_SCRIPT_BUMP = 4,
  EFFECT_SCRIPT_SHADOWOBJTREE = 5,
  EFFECT_SCRIPT_SHADOWVOLUM = 6,
  EFFECT_SCRIPT_SHADOW_MORPH = 20,
  EFFECT_SCRIPT_SKINNED = 37,
  EFFECT_SCRIPT_BUMP_ENVMAP_BASIC = 55,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC = 56,
  EFFECT_SCRIPT_BUMP2_BASIC = 94,
  EFFECT_SCRIPT_BUMP_ENVMAP_AMB = 111,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB = 112,
  EFFECT_SCRIPT_FLAT = 166,
  EFFECT_SCRIPT_FLAT_MORPH = 167,
  EFFECT_SCRIPT_SHADER_DOF = 168,
  EFFECT_SCRIPT_POINT_CLOUDS = 169,  // 169 to 172
};

class CVertexBuffer;
class QOR;

// The holder of slot n, or null (also for a number outside the table).
CVertexBuffer* SceneEffect(const QOR* scene, int n);
