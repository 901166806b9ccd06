#include "scene/classQOR.h"
#include "scene/vegetation.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "scene/skeletons.h"

CVector VECTOR_MULTI{0, 10, 0};
int DEF_SIZE_LIGHTMAP_INIT = 16;

namespace {

// Scalar fields are plain members: clear them in groups before the
// defaults go in, so a heap scene starts from the same state as `Scene`.
template <class T>
void zero(T& field) {
  memset((void*)&field, 0, sizeof field);
}

void reset_slot(InfoTexture& t) {
  t = InfoTexture();
  t.opacity = 100;
  t.fullDetail = 1;
}

int processor_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? (int)n : 1;
}

}  // namespace

// Lists are constructed empty; clone, link, matrix and light defaults.
// Clones, links, lights and lightmap records start as their member
// initialisers make them, before this body runs: only what they leave is set.
void QOR::DefaultRecords() {
  CameraMatrix.Id();
  for (CMatrix& m : ShadowMatrices) m.Id();
  ReflectionMatrix.Id();
  ViewOffsetMatrix.Id();
  zero(EffectContexts);
}

// Decompression slots: cleared, batch of cores + 1.
void QOR::DefaultDecompression() {
  zero(LZBusy);
  LZCount = 0;
  LZBatch = processor_count() + 1;
}

// The file name, view, fog and light colours, camera and scene values.
void QOR::DefaultViewAndColours() {
  zero(FileName);
  ViewPoint = ViewTarget = {0, 0, 0};
  TextureShift = 0;
  zero(Header);
  ToggleAddedAtLoad = 0;
  FogStart = FogEnd = FogDensity = 0;
  FogColor = {0, 0, 0, 0};
  UnderwaterColor = {0.35f, 0.35f, 0.8f, 1.0f};
  AmbientColor = {0.1f, 0.1f, 0.1f, 1.0f};
  InteriorColor = AmbientColor;
  DaylightColor = {1.0f, 1.0f, 0.9f, 0.0f};
  LightColor = {0, 0, 0, 0};
  LightMergeDistance = 12.0f;
  ShowBoneNodes = 1;
  BoneNodeSize = 0.3f;
  LightmapSize = DEF_SIZE_LIGHTMAP_INIT;
  MetaballsPercent = MetaballsPotential = 0;

  FocusObject = FocusObject2 = -1;
  SuperRendu = 0;
  SceneValueA = SceneValueB = SceneValueC = 0;
  CameraAngleX = CameraAngleY = 0;
  CameraZoom = 0;
  AddedToggle = 0;
  zero(SceneValueD);
  zero(SceneValueE);
  for (int32_t& f : SceneValueF) f = 15;
  SceneID = 0;
  zero(SceneValueG);
  SettingsExtension = 1;
}

// Every object, buffer, tree, tag and light table empty.
void QOR::EmptyObjectTables() {
  zero(LightGenerator);
  zero(TexDetailTables);
  zero(SlotDecodedImages);
  nbLights = nbWorldObjects = nbAddedObjects = 0;
  zero(AddedVisible);
  zero(WorldVisible);
  zero(AddedShadowOnly);
  zero(WorldShadowOnly);
  zero(AddedAnimated);
  zero(WorldAnimated);
  KeyFrames = nullptr;
  KeyFramesLoaded = 0;
  LoadFlags = 0;
  Animation = nullptr;
  nbClones = 0;
  zero(Impostors);
  zero(AddedMethods);
  zero(LightEffects);
  nbLightEffects = 0;
  DrawClones = 0;

  zero(WorldTrees);
  zero(WorldTreesAlt);
  zero(WorldBoneSettings);
  zero(WorldPlaced);
  zero(WorldSavedPosition);
  zero(WorldSavedRotation);
  zero(WorldNoding);
  zero(WorldNodesOwned);
  zero(WorldObjects);
  zero(AddedObjects);
  zero(WorldPrecalcObjects);
  zero(WorldSecondObjects);
  zero(WorldRenderMeshes);
  for (auto& pairs : WorldLightPairs)
    for (QORLightPair& p : pairs) p = QORLightPair();
  zero(AddedHasTexture2);
  zero(AddedPointLights);
  zero(WorldVB);
  zero(WorldLitVB);
  zero(WorldShadowVB);
  zero(CloneVB);
  zero(WorldTreeVB);
  zero(WorldTreeShadowVB);
  zero(AddedVB);
  zero(WorldPreviewVB);
  zero(AddedPreviewVB);
  zero(WorldPointCloudVB);
  zero(WorldDiffuseVB);
  zero(PhysicHandles);
  zero(WorldLightmaps);
  zero(VegetationShadowMapsTable);
  zero(WorldDynamic);
  zero(AddedTagBytes);
  nbLinks = 0;
}

// Reset switches, orbit, shadow and view-distance defaults; no texts.
void QOR::DefaultShadowsAndTexts() {
  for (int32_t& s : ResetSwitches) s = 1;
  zero(BSPLights);
  DaylightBSP = nullptr;
  OrbitAngleX = 0;
  OrbitAngleY = -512;
  OrbitDistance = 500000.0f;
  SelectedObject = LastSelectedObject = -1;
  ComputeLighting = 0;
  zero(AddedRecords);
  ShadowVolumeLength = 4.0f;
  LightmapFactor = 1.0f;
  for (int i = 0; i < 256; i++) ShadowSqrtTable[i] = 50.0f * sqrtf((float)i / 255.0f);
  zero(Comment);
  zero(TextBuffers);
  zero(ScriptOptions);
  Thumb = nullptr;
  ThumbSize = 0;
  MergeLoad = KeyFramesPlaying = 0;
  EnvironmentPrecalc = -1;
  EnvironmentTarget = 50038;
  DrawPassMode = -1;
  ViewDistance[0] = ViewDistance[1] = 10000.0f;
  ZFar = 10000.0f;
  ForcedShadowMapDistance = -1.0f;
  DaylightScale = 1.0f;
  ShadowMethod = 0;
  zero(ShadowMethodCopies);
  ShadowLevel = 0;
  zero(ShadowLevelCopies);
  zero(Updates);
  VoxelObject = nullptr;
  VoxelVB = nullptr;
  WaterVoxelObject = nullptr;
  for (float& s : LightSoftShadow) s = 0.042f;
  zero(LightValue);
  zero(WorldTags);
  zero(AddedTags);
}

// Glow, layers, effect names, water, reflection, physics and drawing
// settings.
void QOR::DefaultDrawingSettings() {
  GlowLevel = 0;
  for (int32_t& m : LayerVisibility) m = -1;
  NoAddedEnvMapping = 0;
  ShowImpostors = 1;
  zero(LightEffectNames);
  zero(LightEffectFormats);
  for (int32_t& f : CleanFlags) f = 1;
  ProgressCallback = nullptr;
  SaveProgress = nullptr;
  CurrentLayer = FaceEditMode = VertexEditMode = 0;
  zero(Vegetals);
  nbVegetals = 0;
  KeyMorphEffect = nullptr;
  zero(KeyMorphEffects);
  BumpMode = 0;
  ReflectionObject = -1;
  ReflectionMode = 0;
  DrawSun = 0;
  AspectVector = {0, 0, 0};
  zero(WaterEffectDetails);
  WaterEffectScaling = 0;
  InteriorShadowMethod = DynamicShadowMethod = 0;
  ShadowMapPrecision = 0;
  GlowTextures = 0;
  zero(PhysicEnvironments);
  for (int32_t& e : AddedPhysicEnv) e = -666;
  ReflectionDetail = 1;
  WaterEffectLOD = 0;
  PointCloudTexture = 1029;
  referentUses = 0;
  PointCloudSize = 0;
  TextureLoadMode = 0;
  VegetationShadowMapMode = 0;
  SceneOption340 = 0;
  BumpSlotValue = 0;
  DeferredProcessing = 0;
  InvalidTreeMarker = 0;
  Saving = 0;
}

// Lightmap records and texture and bump slots empty.
void QOR::EmptyTextureSlots() {
  nbLightmaps = 0;
  KeptLightmapUpload.format = 0;

  for (InfoTexture& t : Textures) reset_slot(t);
  for (InfoTexture& t : BumpTextures) reset_slot(t);
}

// Precision flag low, effects null, sun direction normalised, scratch
// blocks.
void QOR::AllocateScratch() {
  HighPrecision = 0;
  zero(Effects);
  for (int32_t& i : AddedInstanceOf) i = -1;
  {
    CVector d{1.2f, 1.0f, -1.3f};
    float n = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    SunDirection = {d.x / n, d.y / n, d.z / n};
  }
  LightingScratch = (uint8_t*)calloc(QOR_LIGHTING_SCRATCH, 1);
  // The node lists: one row of 1,024 node pointers per world object,
  // allocated once; untouched rows cost no memory until written.
  WorldNodes = (CNode* (*)[QOR_NODES_PER_OBJECT])calloc(QOR_MAX_OBJECTS, sizeof *WorldNodes);
}

QOR::QOR() {
  DefaultRecords();
  DefaultDecompression();
  DefaultViewAndColours();
  EmptyObjectTables();
  DefaultShadowsAndTexts();
  DefaultDrawingSettings();
  EmptyTextureSlots();
  AllocateScratch();
  // The reset of every group: added-object kinds become 6.
  memset(AddedObjectKinds, 6, sizeof AddedObjectKinds);
  SaveRequest = QORSaveRequest();
  PlacementMatrix.Id();
  SetLowPrecision();
  QORInstallFileLookups();
}

QOR::~QOR() {
  WaitLZ();  // joins the decompression workers of a load left running
  delete[] AddedUsedTextures;
  FreeDrawFrame();
  WaitDeferred();
  ForgetEffectSource();
  for (EffectBorrowers.cursor = EffectBorrowers.first; EffectBorrowers.cursor;
       EffectBorrowers.cursor = EffectBorrowers.cursor->next)
    EffectBorrowers.cursor->data->EffectSource = nullptr;
  // The primary scene outlives the render API's tables at exit; its holders
  // go with the process.
  if (this != &Scene) {
    ReleaseObjectBuffers();
    shaders_kill();
    FreeTetra();
    for (int k = 0; k < QOR_MAX_OBJECTS; k++) FreeVegetalTrees(*this, k);
  }
  free(LightingScratch);
  LightingScratch = nullptr;
  ReleaseLightTrees();
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    ReleaseWorldTree(*this, i);
    ReleaseWorldNodes(*this, i);
  }
  free(WorldNodes);
  WorldNodes = nullptr;
  for (char*& t : TextBuffers) {
    free(t);
    t = nullptr;
  }
  free(Thumb);
  Thumb = nullptr;
  DeleteAllInsideFiles();
  FreePVS();
  free(CleanScratch);
  CleanScratch = nullptr;
}

void QOR::SetAutoSavingFileName(const char* path) {
  qor::str_copy(SaveRequest.path, sizeof SaveRequest.path, path ? path : "");
}

void QOR::SetAutoSavingParameters(bool saveLighting, int jpegTextures, bool packLightmaps, int flags) {
  SaveRequest.saveLighting = saveLighting;
  SaveRequest.jpegTextures = jpegTextures;
  SaveRequest.packLightmaps = packLightmaps;
  SaveRequest.flags = flags;
}

void QOR::SetThumb(const uint8_t* bytes, int size) {
  free(Thumb);
  Thumb = nullptr;
  ThumbSize = 0;
  if (!bytes || size <= 0) return;
  Thumb = (uint8_t*)malloc((size_t)size);
  if (!Thumb) return;
  memcpy(Thumb, bytes, (size_t)size);
  ThumbSize = size;
}

QORFile* QOR::AddInsideFile(const char* name, const uint8_t* data, int size) {
  if (size < 0 || (size > 0 && !data)) return nullptr;
  QORFile* f = InsideFiles.InsertLast();
  qor::str_copy(f->name, sizeof f->name, name ? name : "");
  if (size > 0) {
    f->data = (uint8_t*)malloc((size_t)size);
    if (!f->data) return f;
    memcpy(f->data, data, (size_t)size);
  }
  f->size = size;
  return f;
}

QOR Scene;
QOR* ActualScene = &Scene;
