#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/scene_hooks.h"
#include "scene/scene_run.h"
#include "scene/vegetation.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/textbuf.h"
#include "scene/skeletons.h"

QORDrawHooks QORDraw;
QORLightingHooks QORLighting;

CVector VECTOR_MULTI{0, 10, 0};
int DEF_SIZE_LIGHTMAP_INIT = 16;

namespace {

// Scalar fields are plain members: clear them in groups before the
// defaults go in, so a heap scene starts from the same state as `Scene`.
// A scene made on zeroed storage (zeroed set) skips the writes, so the
// pages of tables it never uses stay untouched.
template <class T>
void zero(bool zeroed, T& field) {
  static_assert(std::is_trivially_default_constructible_v<std::remove_all_extents_t<T>>,
                "a skipped write must leave what the zero write would");
  if (!zeroed) memset((void*)&field, 0, sizeof field);
}

constexpr size_t kWorldNodesBytes = sizeof(CNode* [QOR_MAX_OBJECTS][QOR_NODES_PER_OBJECT]);

// The block operator new handed out last on this thread: the scene being
// constructed in it starts from zeroed storage.
thread_local void* fresh_block = nullptr;

// True when q's storage is known to be zero: the static Scene (zeroed before
// any constructor runs) or a block from QOR::operator new.
bool zeroed_storage(const QOR* q) {
  if (q == &Scene) return true;
  if (q != fresh_block) return false;
  fresh_block = nullptr;
  return true;
}

}  // namespace

// Lists are constructed empty; clone, link, matrix and light defaults.
// Lights, lightmap pages and links are zero bytes; clones and attached
// lights get theirs when a block of them is first reached. Only what they
// leave is set.
void QOR::DefaultRecords(bool zeroed) {
  if (!zeroed) {  // zero bytes: no block built
    Clones.start_empty();
    OcclusionCloneRecordsA.start_empty();
    OcclusionCloneRecordsB.start_empty();
    AttachedLights.start_empty();
    SkeletonSegments.start_empty();
  }
  zero(zeroed, Lights);
  zero(zeroed, Lightmaps);
  CameraMatrix.Id();
  for (CMatrix& m : ShadowMatrices) m.Id();
  ReflectionMatrix.Id();
  ViewOffsetMatrix.Id();
  zero(zeroed, EffectContexts);
}

// Decompression slots cleared. The batch (cores + 1) is measured when a
// load starts (InitLZ) and after each wait: reading the core count costs a
// file read that a scene which loads nothing does not need.
void QOR::DefaultDecompression(bool zeroed) {
  zero(zeroed, LZBusy);
  zero(zeroed, LZCount);
  zero(zeroed, LZBatch);
}

// The file name, view, fog and light colours, camera and scene values.
void QOR::DefaultViewAndColours(bool zeroed) {
  zero(zeroed, FileName);
  ViewPoint = ViewTarget = {0, 0, 0};
  TextureShift = 0;
  zero(zeroed, Header);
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
  zero(zeroed, SceneValueD);
  zero(zeroed, SceneValueE);
  for (int32_t& f : SceneValueF) f = 15;
  SceneID = 0;
  zero(zeroed, SceneValueG);
  SettingsExtension = 1;
}

// Every object, buffer, tree, tag and light table empty.
void QOR::EmptyObjectTables(bool zeroed) {
  zero(zeroed, LightGenerator);
  zero(zeroed, TexDetailTables);
  zero(zeroed, SlotDecodedImages);
  zero(zeroed, nbLights);
  zero(zeroed, nbWorldObjects);
  zero(zeroed, nbAddedObjects);
  zero(zeroed, AddedVisible);
  zero(zeroed, WorldVisible);
  zero(zeroed, AddedShadowOnly);
  zero(zeroed, WorldShadowOnly);
  zero(zeroed, AddedAnimated);
  zero(zeroed, AddedStatus2);
  zero(zeroed, AddedEnvMapping);
  zero(zeroed, SelfShadowedClones);
  zero(zeroed, CloneCullMode);
  zero(zeroed, WorldAnimated);
  zero(zeroed, KeyFrames);
  zero(zeroed, KeyFramesLoaded);
  zero(zeroed, LoadFlags);
  zero(zeroed, Animation);
  zero(zeroed, nbClones);
  zero(zeroed, Impostors);
  zero(zeroed, AddedMethods);
  zero(zeroed, LightEffects);
  zero(zeroed, nbLightEffects);
  zero(zeroed, DrawClones);

  zero(zeroed, WorldTrees);
  zero(zeroed, WorldTreesAlt);
  zero(zeroed, WorldBoneSettings);
  zero(zeroed, WorldPlaced);
  zero(zeroed, WorldSavedPosition);
  zero(zeroed, WorldSavedRotation);
  zero(zeroed, WorldNoding);
  zero(zeroed, WorldNodesOwned);
  zero(zeroed, WorldObjects);
  zero(zeroed, AddedObjects);
  zero(zeroed, WorldPrecalcObjects);
  zero(zeroed, WorldSecondObjects);
  zero(zeroed, WorldRenderMeshes);
  zero(zeroed, WorldLightPairs);
  zero(zeroed, AddedHasTexture2);
  zero(zeroed, AddedPointLights);
  zero(zeroed, WorldVB);
  zero(zeroed, WorldLitVB);
  zero(zeroed, WorldShadowVB);
  zero(zeroed, CloneVB);
  zero(zeroed, WorldTreeVB);
  zero(zeroed, WorldTreeShadowVB);
  zero(zeroed, AddedVB);
  zero(zeroed, WorldPreviewVB);
  zero(zeroed, AddedPreviewVB);
  zero(zeroed, WorldPointCloudVB);
  zero(zeroed, WorldDiffuseVB);
  zero(zeroed, PhysicHandles);
  zero(zeroed, WorldLightmaps);
  zero(zeroed, VegetationShadowMapsTable);
  zero(zeroed, WorldDynamic);
  zero(zeroed, AddedTagBytes);
  zero(zeroed, Links);
  zero(zeroed, nbLinks);
  // Per-object tables declared later in the class.
  zero(zeroed, AddedEdgeVB);
  zero(zeroed, AddedDrawClass);
  zero(zeroed, AddedOwner);
  zero(zeroed, AddedSmoothed);
  zero(zeroed, AddedVoidOwnerFactor);
  zero(zeroed, WorldReflectBuffer);
  zero(zeroed, WorldLinks);
  zero(zeroed, WorldLinkCounts);
  zero(zeroed, WorldTagWord);
  zero(zeroed, AddedLinkMark);
  zero(zeroed, LightListCounts);
  zero(zeroed, LightLists);
  zero(zeroed, LightListDistances);
  zero(zeroed, Physics);  // zero bytes: PhysicEnvFollowed -1, follows nothing
  zero(zeroed, WorldMorphVB);
  zero(zeroed, AddedMorphVB);
  zero(zeroed, AddedDiffuseVB);
  zero(zeroed, WorldEnvPhysicsObjects);
  zero(zeroed, WorldVoidPhysicsObjects);
  zero(zeroed, AddedVoidPhysicsObjects);
  zero(zeroed, VegetalData);
  zero(zeroed, VegetalPositions);
  zero(zeroed, VegetalBlend);
  zero(zeroed, AddedUsedTextureCount);
  zero(zeroed, AttachedNotThis);
  zero(zeroed, MaterialObjects);
  zero(zeroed, WorldRadiusCalc);
  zero(zeroed, AddedRadiusCalc);
  zero(zeroed, VisibilityMark);
  zero(zeroed, LightMark);
  zero(zeroed, LinkDepth);
  zero(zeroed, LightTaken);
  zero(zeroed, AddedLightMark);
  zero(zeroed, LightHolderPlusOne);
  zero(zeroed, WorldBufferWords);
  zero(zeroed, VegetalShadowSides);
  zero(zeroed, WorldDrawTag);
  zero(zeroed, AddedDrawTag);
  zero(zeroed, AddedDrawFlat);
}

// Reset switches, orbit, shadow and view-distance defaults; no texts.
void QOR::DefaultShadowsAndTexts(bool zeroed) {
  for (int32_t& s : ResetSwitches) s = 1;
  zero(zeroed, BSPLights);
  DaylightBSP = nullptr;
  OrbitAngleX = 0;
  OrbitAngleY = -512;
  OrbitDistance = 500000.0f;
  SelectedObject = LastSelectedObject = -1;
  ComputeLighting = 0;
  zero(zeroed, AddedRecords);
  ShadowVolumeLength = 4.0f;
  LightmapFactor = 1.0f;
  for (int i = 0; i < 256; i++) ShadowSqrtTable[i] = 50.0f * sqrtf((float)i / 255.0f);
  zero(zeroed, Comment);
  zero(zeroed, TextBuffers);
  zero(zeroed, ScriptOptions);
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
  zero(zeroed, ShadowMethodCopies);
  ShadowLevel = 0;
  zero(zeroed, ShadowLevelCopies);
  zero(zeroed, Updates);
  zero(zeroed, VoxelObject);
  zero(zeroed, VoxelVB);
  zero(zeroed, WaterVoxelObject);
  for (float& s : LightSoftShadow) s = 0.042f;
  zero(zeroed, LightValue);
  zero(zeroed, WorldTags);
  zero(zeroed, AddedTags);
}

// Glow, layers, effect names, water, reflection, physics and drawing
// settings.
void QOR::DefaultDrawingSettings(bool zeroed) {
  GlowLevel = 0;
  for (int32_t& m : LayerVisibility) m = -1;
  NoAddedEnvMapping = 0;
  ShowImpostors = 1;
  zero(zeroed, LightEffectNames);
  zero(zeroed, LightEffectFormats);
  for (int32_t& f : CleanFlags) f = 1;
  ProgressCallback = nullptr;
  SaveProgress = nullptr;
  CurrentLayer = FaceEditMode = VertexEditMode = 0;
  zero(zeroed, Vegetals);
  nbVegetals = 0;
  KeyMorphEffect = nullptr;
  zero(zeroed, KeyMorphEffects);
  BumpMode = 0;
  ReflectionObject = -1;
  ReflectionMode = 0;
  DrawSun = 0;
  AspectVector = {0, 0, 0};
  zero(zeroed, WaterEffectDetails);
  WaterEffectScaling = 0;
  InteriorShadowMethod = DynamicShadowMethod = 0;
  ShadowMapPrecision = 0;
  GlowTextures = 0;
  zero(zeroed, PhysicEnvironments);
  zero(zeroed, AddedPhysicEnv);  // zero bytes: PHYSIC_ENV_NONE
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
void QOR::EmptyTextureSlots(bool zeroed) {
  zero(zeroed, nbLightmaps);
  zero(zeroed, KeptLightmapUpload);

  zero(zeroed, Textures);  // zero bytes: empty slots
  zero(zeroed, BumpTextures);
}

// Members of the later parts (loading, effects, links, lighting, drawing)
// whose defaults are zero bytes. They have no initialisers, so a scene on
// zeroed storage does not write their pages.
void QOR::EmptyLaterState(bool zeroed) {
  zero(zeroed, AnimationStopped);
  zero(zeroed, ObjectSlotsHighWater);
  zero(zeroed, AddedMethodsOn);
  zero(zeroed, WorldMethodsOn);
  zero(zeroed, EffectOwned);
  zero(zeroed, EffectPending);
  zero(zeroed, EffectBackups);
  zero(zeroed, LoadNote);
  zero(zeroed, LinkPath);
  zero(zeroed, TextureStatus);
  zero(zeroed, SlotUploadPending);
  zero(zeroed, SlotLowDetail);
  zero(zeroed, TetraBuffers);
  zero(zeroed, SavedAnimDT);
  zero(zeroed, SkeletonSegmentCount);
  zero(zeroed, LightingWorkers);
  zero(zeroed, VegetalShadowContext);
  zero(zeroed, Frame);
  zero(zeroed, NoWorldReflections);
  zero(zeroed, LightingPoolSeconds);
  zero(zeroed, ShadowBaking);
  zero(zeroed, SunBspWork);
  zero(zeroed, LightBspWork);
  zero(zeroed, LightBspWorkCount);
  zero(zeroed, AddedObjectKinds);  // zero bytes: 6, the kind every slot starts with
  zero(zeroed, DeferredPending);
  zero(zeroed, InPostLoad);
  zero(zeroed, DeferredLoadFlags);  // zero bytes: -1
  zero(zeroed, DeferredJobs);       // zero bytes: no job
  zero(zeroed, DeferredRunning);
  zero(zeroed, DeferredThreadLimit);  // zero bytes: 1
  zero(zeroed, AddedMethodsForClones);
  zero(zeroed, WorldMethodsForClones);
  zero(zeroed, CloneMethodsOn);
  zero(zeroed, ShadowMethodReady);
  zero(zeroed, SaveRequest);
  zero(zeroed, FixedTextureSet);
  zero(zeroed, BumpLitTextures);
  zero(zeroed, BumpMappingEnabled);  // zero bytes: 1
  zero(zeroed, RawTextureMode);
  zero(zeroed, PixelsInMemory);
  zero(zeroed, RawDumpPath);
  zero(zeroed, DynamicDetailRecords);
  zero(zeroed, PreShaders);
  zero(zeroed, VoxelPhysicsObject);
  zero(zeroed, AddedUsedTextures);
  zero(zeroed, CleanScratch);
  zero(zeroed, HitPoint);
  zero(zeroed, SegmentPoint);
}

// Precision flag low, effects null, sun direction normalised, scratch
// blocks.
void QOR::AllocateScratch(bool zeroed) {
  HighPrecision = 0;
  zero(zeroed, Effects);
  zero(zeroed, AddedInstanceOf);  // zero bytes: -1, no source
  {
    CVector d{1.2f, 1.0f, -1.3f};
    float n = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    SunDirection = {d.x / n, d.y / n, d.z / n};
  }
  zero(zeroed, LightingScratch);  // allocated when first used
  // The node lists: one row of 1,024 node pointers per world object,
  // allocated once; untouched rows cost no memory until written. The 64 MB
  // come straight from the kernel's zero pages: an allocator that keeps
  // bookkeeping per byte (a memory checker's shadow) would otherwise write
  // and clear it for the whole block at every scene's birth and end.
  void* rows = mmap(nullptr, kWorldNodesBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  WorldNodes = rows == MAP_FAILED ? nullptr : static_cast<CNode* (*)[QOR_NODES_PER_OBJECT]>(rows);
}

void* QOR::operator new(size_t size) {
  void* p = calloc(1, size);
  if (!p) throw std::bad_alloc();
  fresh_block = p;
  return p;
}

void QOR::operator delete(void* p) noexcept { free(p); }

QOR::QOR() {
  SceneBorn(this);
  const bool zeroed = zeroed_storage(this);
  DefaultRecords(zeroed);
  DefaultDecompression(zeroed);
  DefaultViewAndColours(zeroed);
  EmptyObjectTables(zeroed);
  DefaultShadowsAndTexts(zeroed);
  DefaultDrawingSettings(zeroed);
  EmptyTextureSlots(zeroed);
  EmptyLaterState(zeroed);
  AllocateScratch(zeroed);
  PlacementMatrix.Id();
  for (int32_t& r : ShaderReferenceSlots) r = -1;
  SetLowPrecision();
  QORInstallFileLookups();
  QORInstallPhysicPlacement();
}

QOR::~QOR() {
  SceneGone(this);
  LZJobs.wait();  // joins the decompression workers of a load left running
  // The primary scene is destroyed only at exit, after the render API's
  // tables. What it holds goes with the process and stays reachable through
  // Scene, so a leak check does not count it: it only waits for its workers
  // and lets go of its borrowers. Freeing and clearing its tables there
  // would write pages that a short run never touched.
  const bool primary = this == &Scene;
  if (!primary) {
    delete[] AddedUsedTextures;
    DrawRelease(*this);
  }
  WaitDeferred();
  ForgetEffectSource();
  for (EffectBorrowers.cursor = EffectBorrowers.first; EffectBorrowers.cursor;
       EffectBorrowers.cursor = EffectBorrowers.cursor->next)
    EffectBorrowers.cursor->data->EffectSource = nullptr;
  if (primary) return;
  ReleaseObjectBuffers();
  shaders_kill();
  FreeTetra();
  for (int k = 0; k < QOR_MAX_OBJECTS; k++) FreeVegetalTrees(*this, k);
  free(LightingScratch);
  LightingScratch = nullptr;
  LightingRelease(*this);
  for (int i = 0; i < QOR_MAX_OBJECTS; i++) {
    ReleaseWorldTree(*this, i);
    ReleaseWorldNodes(*this, i);
  }
  if (WorldNodes) munmap(WorldNodes, kWorldNodesBytes);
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
