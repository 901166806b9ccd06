#pragma once
// The numbered effect slots of a scene (QOR::Effects). Each holds an effect
// holder (a CVertexBuffer that carries only a program) or null; every user
// tests for null. A few slots are made from the render API's built-in
// effects of the same vertex format (scene/effects.cpp), the others from the
// draw's own texts (scene/draw/draw_effects.cpp).
enum QOREffectSlot : int {
  EFFECT_SCRIPT_LIGHTMAPS = 0,
  EFFECT_SCRIPT_SHADOWVEGETALS = 1,
  EFFECT_SCRIPT_REF = 2,
  EFFECT_SCRIPT_REF_MORPH = 3,
  EFFECT_SCRIPT_BUMP = 4,
  EFFECT_SCRIPT_SHADOWOBJTREE = 5,
  EFFECT_SCRIPT_SHADOWVOLUM = 6,
  // Ambient and daylight effects of world objects, water, lit receivers
  // (scene/draw/draw_effects.cpp).
  EFFECT_SCRIPT_AMBIENT = 7,
  EFFECT_SCRIPT_AMBIENT_MORPH = 8,
  EFFECT_SCRIPT_BUMPWO_D_AMB = 9,
  EFFECT_SCRIPT_BUMPWO_D_AMB_MORPH = 10,
  EFFECT_SCRIPT_WATER_BASIC = 11,
  EFFECT_SCRIPT_WATER_BUMP = 12,
  EFFECT_SCRIPT_WATER_AMB_BASIC = 13,
  EFFECT_SCRIPT_WATER_AMB_BUMP = 14,
  EFFECT_SCRIPT_WATER_ONE_BASIC = 15,
  EFFECT_SCRIPT_WATER_ONE_BUMP = 16,
  EFFECT_SCRIPT_WATER_ONE_SOFT_BASIC = 17,
  EFFECT_SCRIPT_WATER_ONE_SOFT_BUMP = 18,
  EFFECT_SCRIPT_BUMPWO_BASIC = 21,
  EFFECT_SCRIPT_BUMPWO_MORPH_BASIC = 22,
  EFFECT_SCRIPT_BUMPWO_A_BASIC = 23,
  EFFECT_SCRIPT_BUMPWO_A_MORPH_BASIC = 24,
  EFFECT_SCRIPT_BUMPWO_D_BASIC = 25,
  EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC = 26,
  EFFECT_SCRIPT_MORPH_EMPTY_BASIC = 27,
  EFFECT_SCRIPT_MORPH_PLAIN_BASIC = 28,
  EFFECT_SCRIPT_BUMPWO_D_MIX_ONE = 29,
  EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE = 30,
  EFFECT_SCRIPT_BUMPWO_D_MIX_ONE_SOFT = 31,
  EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE_SOFT = 32,
  EFFECT_SCRIPT_AMBIENT_ONE = 33,
  EFFECT_SCRIPT_AMBIENT_MORPH_ONE = 34,
  EFFECT_SCRIPT_AMBIENT_FOURTY = 35,
  EFFECT_SCRIPT_AMBIENT_MORPH_FOURTY = 36,
  EFFECT_SCRIPT_SHADOW_MORPH = 20,
  // One render-API light added per pixel by the dynamic-light passes: a
  // point light, a spot light, a spot projecting a texture, each for
  // plain, morphing and skinned meshes. The plain spot map's holder is
  // each scene's own (a secondary scene keeps its spot radius).
  EFFECT_SCRIPT_DYNAMIC_POINT = 41,
  EFFECT_SCRIPT_DYNAMIC_SPOT = 42,
  EFFECT_SCRIPT_DYNAMIC_POINT_MORPH = 44,
  EFFECT_SCRIPT_DYNAMIC_SPOT_MORPH = 45,
  EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_MORPH = 46,
  EFFECT_SCRIPT_DYNAMIC_POINT_SKINNED = 47,
  EFFECT_SCRIPT_DYNAMIC_SPOT_SKINNED = 48,
  EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_SKINNED = 49,
  EFFECT_SCRIPT_DYNAMIC_SPOT_MAP = 160,
  EFFECT_SCRIPT_SKINNED = 37,
  EFFECT_SCRIPT_BUMP_ENVMAP_BASIC = 55,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC = 56,
  // Plain added objects with morph keys: the lit effect of EFFECT_SCRIPT_BUMP
  // drawing the blend of the object's own key pair.
  EFFECT_SCRIPT_BUMP_MORPH = 57,
  EFFECT_SCRIPT_BUMP2_BASIC = 94,
  EFFECT_SCRIPT_BUMP_ENVMAP_AMB = 111,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB = 112,
  EFFECT_SCRIPT_FLAT = 166,
  EFFECT_SCRIPT_FLAT_MORPH = 167,
  EFFECT_SCRIPT_SHADER_DOF = 168,
  // Point clouds casting into the one map and the four: each point a
  // square sprite facing the map (171, 172 free).
  EFFECT_SCRIPT_SHADOWMAPPING1_POINTS = 169,
  EFFECT_SCRIPT_SHADOWMAPPING4_POINTS = 170,
  // Shadow maps: the casters of one and four maps (plain, morphing and
  // skinned meshes), then the receivers of the one map (the daylight) and
  // of the four maps, direct and soft (scene/draw/draw_effects.cpp).
  EFFECT_SCRIPT_SHADOWMAPPING1 = 113,
  EFFECT_SCRIPT_SHADOWMAPPING1_MORPH = 114,
  EFFECT_SCRIPT_SHADOWMAPPING1_TREE = 115,
  EFFECT_SCRIPT_SHADOWMAPPING4 = 116,
  EFFECT_SCRIPT_SHADOWMAPPING4_MORPH = 117,
  EFFECT_SCRIPT_SHADOWMAPPING4_TREE = 118,
  EFFECT_SCRIPT_BUMP2_ONE = 119,
  EFFECT_SCRIPT_BUMP2_FOURTY = 120,
  EFFECT_SCRIPT_BUMP2_ONE_SOFT = 121,
  EFFECT_SCRIPT_BUMP2_FOURTY_SOFT = 122,
  EFFECT_SCRIPT_BUMPWO_ONE = 123,
  EFFECT_SCRIPT_BUMPWO_FOURTY = 124,
  EFFECT_SCRIPT_BUMPWO_ONE_SOFT = 125,
  EFFECT_SCRIPT_BUMPWO_FOURTY_SOFT = 126,
  EFFECT_SCRIPT_BUMPWO_MORPH_ONE = 127,
  EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY = 128,
  EFFECT_SCRIPT_BUMPWO_MORPH_ONE_SOFT = 129,
  EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY_SOFT = 130,
  EFFECT_SCRIPT_BUMPWO_A_ONE = 131,
  EFFECT_SCRIPT_BUMPWO_A_FOURTY = 132,
  EFFECT_SCRIPT_BUMPWO_A_ONE_SOFT = 133,
  EFFECT_SCRIPT_BUMPWO_A_FOURTY_SOFT = 134,
  EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE = 135,
  EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY = 136,
  EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE_SOFT = 137,
  EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY_SOFT = 138,
  EFFECT_SCRIPT_BUMPWO_D_ONE = 139,
  EFFECT_SCRIPT_BUMPWO_D_ONE_SOFT = 140,
  EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE = 141,
  EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE_SOFT = 142,
  EFFECT_SCRIPT_BUMP_ENVMAP_ONE = 143,
  EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY = 144,
  EFFECT_SCRIPT_BUMP_ENVMAP_ONE_SOFT = 145,
  EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY_SOFT = 146,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE = 147,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY = 148,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE_SOFT = 149,
  EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY_SOFT = 150,
  EFFECT_SCRIPT_MORPH_EMPTY_ONE = 151,
  EFFECT_SCRIPT_MORPH_EMPTY_FOURTY = 152,
  EFFECT_SCRIPT_MORPH_EMPTY_ONE_SOFT = 153,
  EFFECT_SCRIPT_MORPH_EMPTY_FOURTY_SOFT = 154,
  EFFECT_SCRIPT_MORPH_PLAIN_ONE = 155,
  EFFECT_SCRIPT_MORPH_PLAIN_FOURTY = 156,
  EFFECT_SCRIPT_MORPH_PLAIN_ONE_SOFT = 157,
  EFFECT_SCRIPT_MORPH_PLAIN_FOURTY_SOFT = 158,
  // Technique 1's stencil marks of the shadowed pixels of the one and the
  // four maps, of plain, morphing and skinned meshes.
  EFFECT_SCRIPT_SHADOW_MARK_ONE = 159,
  EFFECT_SCRIPT_SHADOW_MARK_FOURTY = 161,
  EFFECT_SCRIPT_SHADOW_MARK_ONE_MORPH = 162,
  EFFECT_SCRIPT_SHADOW_MARK_FOURTY_MORPH = 163,
  EFFECT_SCRIPT_SHADOW_MARK_ONE_TREE = 164,
  EFFECT_SCRIPT_SHADOW_MARK_FOURTY_TREE = 165,
  // Added objects and clones drawn through their buffer's own lit effect,
  // while a light's shadow maps are bound (techniques 2 and 3): the one
  // map and the four, direct and soft, of plain and morphing meshes.
  EFFECT_SCRIPT_ADDED_ONE = 100,
  EFFECT_SCRIPT_ADDED_MORPH_ONE = 101,
  EFFECT_SCRIPT_ADDED_ONE_SOFT = 102,
  EFFECT_SCRIPT_ADDED_MORPH_ONE_SOFT = 103,
  EFFECT_SCRIPT_ADDED_FOURTY = 104,
  EFFECT_SCRIPT_ADDED_MORPH_FOURTY = 105,
  EFFECT_SCRIPT_ADDED_FOURTY_SOFT = 106,
  EFFECT_SCRIPT_ADDED_MORPH_FOURTY_SOFT = 107,
};

class CVertexBuffer;
class QOR;

// The holder of slot n, or null (also for a number outside the table). A
// slot of the draw's own effects is translated at this first use.
CVertexBuffer* SceneEffect(QOR* scene, int n);
// The holder of slot n if it is made, else null: nothing is translated.
CVertexBuffer* MadeSceneEffect(const QOR* scene, int n);
// Leaves the slots of the draw's own effect texts (scene/draw/draw_effects.cpp)
// that the scene owns to their first use; shaders_init calls it.
void MakeDrawEffects(QOR* scene);
// The holder of a draw's own slot, translated now; null for another slot or
// a text that does not translate.
CVertexBuffer* MakeDrawEffect(QOR* scene, int slot);
// Translates every draw slot still waiting for its first use.
void MakeAllDrawEffects(QOR* scene);
// Makes the holder of a slot every scene keeps its own (the spot map's)
// when the scene has none there: a secondary scene that borrows the other
// slots calls it.
void MakeOwnDrawEffects(QOR* scene);
