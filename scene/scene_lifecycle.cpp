// Emptying a scene: the default state, the selective clean and the two
// resets that free objects, vegetation, lights and texture slots. Every
// loader worker and deferred decode is joined first, so no job writes a
// slot after it is freed.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "scene/release_steps.h"
#include "scene/script_effects.h"
#include "scene/scene_hooks.h"
#include "scene/slots_internal.h"
#include "scene/vegetation.h"

namespace {

constexpr float DEFAULT_PENUMBRA = 0.042f;
constexpr int32_t ALL_MASKS = 15;
constexpr uint8_t RESTING_ADDED_TAG = 6;
constexpr int RAW_KEEP_BUMPS = 555; // rawTextureMode: only bump pixels stay

// A field cleared to zero bytes when its selector is on.
struct Zeroed {
  void* at;
  size_t bytes;
  bool when;
};

template <class T>
Zeroed zeroed(T& field, bool when = true) {
  return {(void*)&field, sizeof field, when};
}

// The first `slots` entries of a table indexed by object slot.
template <class T, size_t N>
Zeroed zeroed_slots(T (&table)[N], int slots, bool when = true) {
  const size_t n = slots < 0 ? 0 : (size_t)slots < N ? (size_t)slots : N;
  return {(void*)table, n * sizeof table[0], when};
}

// One texture slot's CPU copies and render textures (n, n + 2048 and the
// bump-lit n + 2944); its pixels only when freePixels.
void release_texture_slot(QOR& s, int n, bool freePixels) {
  InfoTexture& t = s.Textures[n];
  FreePackedCopies(t);
  if (t.reducedPixels == t.pixels) t.reducedPixels = nullptr;
  if (freePixels) FreeSlotBuffer(t.pixels);
  FreeSlotBuffer(t.reducedPixels);
  FreeSlotBuffer(t.glowPixels);
  s.SlotDecodedImages[0][n] = nullptr;
  t.marker = 0;
  FreeRenderTexture(s, n);
  FreeRenderTexture(s, n + TEX_GLOW);
  if (s.BumpLitTextures) FreeRenderTexture(s, n + TEX_BUMP_LIT);
}

// One bump slot's CPU copies and render textures (n + 448, n + 2496,
// n + 1120); its heights only when freePixels.
void release_bump_slot(QOR& s, int n, bool freePixels) {
  InfoTexture& b = s.BumpTextures[n];
  FreePackedCopies(b);
  if (b.reducedPixels == b.pixels) b.reducedPixels = nullptr;
  if (b.normalMap == b.pixels) b.normalMap = nullptr;
  if (freePixels) FreeSlotBuffer(b.pixels);
  FreeSlotBuffer(b.reducedPixels);
  FreeSlotBuffer(b.normalMap);
  s.SlotDecodedImages[1][n] = nullptr;
  b.marker = 0;
  FreeRenderTexture(s, n + TEX_NORMAL_MAP);
  FreeRenderTexture(s, n + TEX_FLAT_HEIGHT);
  FreeRenderTexture(s, n + TEX_HORIZON);
}

// Every used slot released, then all 896 marked unused. A texture's pixels
// stay with rawTextureMode 1, a bump slot's with 1 and 555: the raw side
// file works on them.
void release_all_slots(QOR& s) {
  const int raw = s.RawTextureMode;
  const bool freeTexturePixels = raw == 0 || raw == RAW_KEEP_BUMPS;
  const bool freeBumpPixels = raw == 0;
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
    if (s.Textures[n].used) release_texture_slot(s, n, freeTexturePixels);
    if (s.BumpTextures[n].used) release_bump_slot(s, n, freeBumpPixels);
  }
  for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) s.Textures[n].used = s.BumpTextures[n].used = 0;
  memset(s.TextureUnpacked, 0, sizeof s.TextureUnpacked);
}

// A slot record back to its empty state without freeing; the pixels stay
// pointed to unless keepPixels is false.
void empty_slot(InfoTexture& t, bool keepPixels) {
  uint8_t* pixels = keepPixels ? t.pixels : nullptr;
  const int32_t w = t.width, h = t.height;
  t = InfoTexture{};
  if (pixels) {
    t.pixels = pixels;
    t.width = w;
    t.height = h;
  }
}

void release_animation(QORAnimation*& a) {
  if (!a) return;
  delete[] a->cameraKeys;
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    delete[] a->worldKeys[i];
    delete[] a->addedKeys[i];
  }
  delete a;
  a = nullptr;
}

// Tree k of the vegetation: its stored record is the scene's own, one per
// entry whether or not the tree clones another, so it is freed here exactly
// once, with the two trees grown from it.
void release_vegetal(QOR& s, int k) {
  free(s.VegetalData[k]);
  s.VegetalData[k] = nullptr;
  FreeVegetalTrees(s, k);
  s.VegetalPositions[k] = {0, 0, 0};
  s.VegetalBlend[k] = 0;
}

void release_vegetation(QOR& s) {
  const int n = s.nbVegetals < QOR_MAX_OBJECTS ? s.nbVegetals : QOR_MAX_OBJECTS;
  for (int k = 0; k < n; k++) release_vegetal(s, k);
  s.nbVegetals = 0;
}

void reset_links(QOR& s) {
  for (QORLink& l : s.Links) l = QORLink();
  s.nbLinks = 0;
}

// The render API's lights go off with the count, so none of this scene's
// shines again when a later scene or script raises the count past them.
void reset_lights(QOR& s) {
  if (!s.IsSecondary && s.RenderApi) {
    C3DAPIBASE& api = *s.RenderApi;
    for (int i = 0; i < api.LightCount && i < API_LIGHTS; i++) api.DisableLight(i);
    api.LightCount = 0;
  }
  s.nbLights = 0;
}

// The side tables of the slots and the occlusion marks (first step of both
// resets).
void reset_side_tables(QOR& s) {
  s.GlowLevel = 0;
  memset(s.SlotLowDetail, 0, sizeof s.SlotLowDetail);
  for (QORDetailRecord& d : s.DynamicDetailRecords) d = QORDetailRecord();
  ClearOcclusionMarks(s);
}

// Lightmap size back to its start value; the render and spare settings off.
void reset_lightmap_settings(QOR& s) {
  s.LightmapSize = DEF_SIZE_LIGHTMAP_INIT;
  s.SuperRendu = 0;
  s.SceneValueA = 0;
  s.SceneValueB = 0;
}

}  // namespace

void QOR::JoinWorkers() {
  WaitLZ();
  // The texture runs join their jobs before they return.
  WaitDeferred();
  WaitSorting();
}

void QOR::SetToNull(int slots) {
  const bool world = CleanFlags[QOR_CLEAN_WORLD] != 0;
  const bool added = CleanFlags[QOR_CLEAN_ADDED] != 0;
  const bool vegetals = CleanFlags[QOR_CLEAN_VEGETALS] == 1;
  const bool textures = CleanFlags[QOR_CLEAN_TEXTURES] == 1;
  const bool addedSlots = CleanFlags[QOR_CLEAN_ADDED] == 1;
  const bool worldSlots = CleanFlags[QOR_CLEAN_WORLD] == 1;
  // Node rows are touched only where the editing tools wrote: a row costs
  // memory once written.
  if (slots > QOR_MAX_OBJECTS) slots = QOR_MAX_OBJECTS;
  if (worldSlots && WorldNodes)
    for (int i = 0; i < slots; i++)
      if (WorldNoding[i]) memset(WorldNodes[i], 0, sizeof WorldNodes[i]);
  const int n = slots;
  const Zeroed table[] = {
      zeroed(GlowLevel),
      zeroed(VoxelPhysicsObject), zeroed(PreShaders), zeroed(VoxelObject), zeroed(VoxelVB),
      zeroed(SceneValueD), zeroed(SceneValueE),
      zeroed(nbWorldObjects, world), zeroed(nbAddedObjects, added),
      zeroed(nbClones),
      zeroed(MaterialObjects),
      zeroed(SlotLowDetail), zeroed(LightEffects), zeroed(nbLightEffects),
      zeroed(DynamicDetailRecords),
      zeroed(Impostors), zeroed_slots(WorldLitVB, n),
      zeroed_slots(AddedPointLights, n, addedSlots), zeroed_slots(AddedVB, n, addedSlots),
      zeroed_slots(AddedEdgeVB, n, addedSlots), zeroed_slots(AddedMorphVB, n, addedSlots),
      zeroed_slots(AddedObjects, n, addedSlots), zeroed_slots(AddedDiffuseVB, n, addedSlots),
      zeroed_slots(WorldNoding, n, worldSlots), zeroed_slots(WorldTreesAlt, n, worldSlots),
      zeroed_slots(WorldTrees, n, worldSlots), zeroed_slots(WorldObjects, n, worldSlots),
      zeroed_slots(WorldPrecalcObjects, n, worldSlots), zeroed_slots(WorldSecondObjects, n, worldSlots),
      zeroed_slots(WorldEnvPhysicsObjects, n, worldSlots), zeroed_slots(WorldVoidPhysicsObjects, n, worldSlots),
      zeroed_slots(AddedVoidPhysicsObjects, n, worldSlots), zeroed_slots(WorldVB, n, worldSlots),
      zeroed_slots(WorldPointCloudVB, n, worldSlots), zeroed_slots(WorldDiffuseVB, n, worldSlots),
      zeroed_slots(WorldShadowVB, n, worldSlots), zeroed_slots(WorldMorphVB, n, worldSlots),
      zeroed_slots(WorldTreeShadowVB, n, vegetals), zeroed_slots(VegetationShadowMapsTable, n, vegetals),
      zeroed(BSPLights), zeroed(DaylightBSP),
  };
  for (const Zeroed& z : table)
    if (z.when) memset(z.at, 0, z.bytes);
  SelectedObject = LastSelectedObject = -1;
  for (int32_t& m : SceneValueF) m = ALL_MASKS;
  ClearOcclusionMarks(*this);
  for (int i = 0; i < QOR_NAMED_EFFECTS; i++) LightEffectNames[i][0] = 0;
  if (textures) {
    for (InfoTexture& t : Textures) empty_slot(t, RawTextureMode != 0);
    for (InfoTexture& b : BumpTextures) empty_slot(b, RawTextureMode != 0);
  }
  if (addedSlots) memset(AddedTagBytes, RESTING_ADDED_TAG, sizeof AddedTagBytes);
}

void QOR::Clean() {
  JoinWorkers();
  DrawRelease(*this);  // the draw's per-object fields and switches belong to the old scene
  ScriptEffectsFreeAll(this);  // the script's effects go with the scene they were made in
  GlowLevel = 0;
  SelectedObject = LastSelectedObject = -1;
  for (int32_t& m : SceneValueF) m = ALL_MASKS;
  memset(SceneValueD, 0, sizeof SceneValueD);
  memset(SceneValueE, 0, sizeof SceneValueE);
  CleanImpostors();
  LightingCleanGenerators(*this);  // the driver's accumulator and the workers' tree copies go with the scene
  free(CleanScratch);
  CleanScratch = nullptr;
  memset(Comment, 0, sizeof Comment);
  // The object slots that may hold anything, before the resets drop the
  // counts: the tables past them are empty already.
  const int slots = ObjectSlotsInUse();
  ResetWorldObjectsAndTextures();
  SetToNull(slots);
  if (CleanFlags[QOR_CLEAN_WORLD] == 1) memset(WorldDynamic, 1, sizeof WorldDynamic);
  for (float& v : LightSoftShadow) v = DEFAULT_PENUMBRA;
  memset(LightValue, 0, sizeof LightValue);
  IsSecondary = 0;
  // What a load brought beside the tables: key frames, lightmap pages,
  // script texts and the thumbnail.
  release_animation(Animation);
  KeyFramesLoaded = 0;
  // Only the pages a load wrote are reset: the others were never touched
  // (zero bytes), and writing all of them would map the whole table in.
  for (QORLightmap& page : Lightmaps)
    if (page.pixels || page.factor.bits) {
      free(page.pixels);
      page = QORLightmap();
    }
  nbLightmaps = 0;
  KeptLightmapUpload.format = 0;
  for (char* t : TextBuffers)
    if (t) t[0] = 0;
  memset(ScriptOptions, 0, sizeof ScriptOptions);
  free(Thumb);
  Thumb = nullptr;
  ThumbSize = 0;
}

int QOR::ResetWorldObjectsAndTextures() {
  JoinWorkers();
  reset_side_tables(*this);
  CleanImpostorsClones();
  for (CObject3D*& m : MaterialObjects) ReleaseSceneMesh(m);
  if (CleanEmbeddedFiles) DeleteAllInsideFiles();
  reset_links(*this);
  RegisteredScenes.Free();
  reset_lightmap_settings(*this);
  CleanAll_Obj_Vb();
  if (nbVegetals > 0 && CleanFlags[QOR_CLEAN_VEGETALS] == 1) release_vegetation(*this);
  if (CleanFlags[QOR_CLEAN_LIGHTS]) reset_lights(*this);
  if (CleanFlags[QOR_CLEAN_WORLD]) nbWorldObjects = 0;
  if (CleanFlags[QOR_CLEAN_ADDED]) nbAddedObjects = 0;
  if (CleanFlags[QOR_CLEAN_TEXTURES] == 1) release_all_slots(*this);
  return 0;
}

void QOR::ResetWorldObjectsAnd(int textures) {
  JoinWorkers();
  DeleteAllInsideFiles();
  CleanImpostorsClones();
  reset_side_tables(*this);
  reset_links(*this);
  RegisteredScenes.Free();
  reset_lightmap_settings(*this);
  // Every selector on for the tables, whatever a "SceneClean" call set.
  int32_t selectors[5];
  memcpy(selectors, CleanFlags, sizeof selectors);
  CleanFlags[QOR_CLEAN_WORLD] = CleanFlags[QOR_CLEAN_ADDED] = CleanFlags[QOR_CLEAN_VEGETALS] = 1;
  CleanAll_Obj_Vb();
  memcpy(CleanFlags, selectors, sizeof selectors);
  release_vegetation(*this);
  if (KeepLightsOnce) KeepLightsOnce = 0;
  else reset_lights(*this);
  nbWorldObjects = nbAddedObjects = 0;
  // Only rawTextureMode 0 frees a texture's pixels here.
  if (textures) {
    const int raw = RawTextureMode;
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
      if (Textures[n].used) release_texture_slot(*this, n, raw == 0);
      if (BumpTextures[n].used) release_bump_slot(*this, n, raw == 0);
      Textures[n].used = BumpTextures[n].used = 0;
    }
    memset(TextureUnpacked, 0, sizeof TextureUnpacked);
  }
}

void QOR::CleanKeepTextures() {
  CleanImpostors();
  ResetWorldObjectsAnd(0);
}

void QOR::ResetWorldObjectsAndTexturesSuperRendu() {
  GlowLevel = 0;
  CleanRRD();
}

void QOR::FreeTexture(int n) {
  if (n < 0 || n >= QOR_TEXTURE_SLOTS) return;
  JoinWorkers();
  if (Textures[n].used) release_texture_slot(*this, n, RawTextureMode == 0);
  if (BumpTextures[n].used) {
    release_bump_slot(*this, n, RawTextureMode == 0);
    BumpStatus[n] = 0;
  }
  Textures[n].used = BumpTextures[n].used = 0;
  TextureUnpacked[n] = 0;
}

void QOR::FreeRenderSideTexture(int n) {
  if (n < 0 || n >= QOR_TEXTURE_SLOTS) return;
  FreeRenderTexture(*this, n);
  FreeRenderTexture(*this, n + TEX_GLOW);
  if (BumpLitTextures) FreeRenderTexture(*this, n + TEX_BUMP_LIT);
  FreeRenderTexture(*this, n + TEX_NORMAL_MAP);
  FreeRenderTexture(*this, n + TEX_FLAT_HEIGHT);
  FreeRenderTexture(*this, n + TEX_HORIZON);
}

int QOR::GetIndexTextureNotUsed() const {
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
    if (!Textures[i].used) return i;
  return -1;
}

void QOR::InitEffects() { shaders_init(); }

void QOR::Kill() {
  shaders_kill();
  if (RenderApi) RenderApi->ReleaseLightmaps();
}

void QOR::SetMode(int mode) {
  switch (mode) {
    case 666: ModeWords[0] = 1; break;
    case 667: ModeWords[0] = 0; break;
    case 668: ModeWords[1] = 1; break;
    case 669: ModeWords[1] = 0; break;
    default: ModeWords[2] = mode; break;
  }
}
