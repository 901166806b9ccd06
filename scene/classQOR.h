#pragma once
// The scene object QOR: everything a scene package brings and everything
// the running scene changes, in fixed-capacity tables inside the record (an
// index is the resource's identifier). The record is tens of megabytes: it
// lives as the static primary scene `Scene` or on the heap.
//
// One field, one name. Other names the same fields go by:
//
//   field here            also called
//   --------------------  ------------------------------------------------
//   MergeLoad             mergeLoad
//   nbWorldObjects        worldObjectCount
//   nbAddedObjects        addedObjectCount
//   WorldObjects          worldObjects
//   AddedObjects          addedObjects
//   WorldPrecalcObjects   worldPrecalcObjects, first table of lit copies
//   WorldSecondObjects    worldSecondObjects, second table of lit copies
//   TextBuffers           scriptTexts (the four script texts)
//   Comment               description text
//   Header.HasDescription hasComment (header byte 336)
//   Textures              textureSlots
//   BumpTextures          bumpSlots
//   BumpMode              bumpWorld, NotBumpFromHeight (header byte 326)
//   Thumb / ThumbSize     thumbnail picture
//   InsideFiles           embedded files (QORFile list)
//   ProgressCallback      the load's progress callback (text, fraction)
//   CleanFlags            the five clean selectors (QORCleanSelector order)
//   GlowLevel             glowEnabled
//   SelectedObject, LastSelectedObject  selection (world, added)
//   SceneValueD / E / F   selectionSlots / toggleAddedSlots / drawMasks
//   LightEffectNames, LightEffects  the scene's effect names and sceneShaders
//   WorldVB / WorldShadowVB  worldBuffers / worldSecondBuffers
//   WorldDiffuseVB        worldDynamicBuffers
//   WorldPointCloudVB     pointCloudBuffers
//   AddedVB / AddedEdgeVB addedBuffers / addedEdgeBuffers
//   WorldLitVB            lightmapBuffers
//   WorldTreeShadowVB     vegetalShadowBuffers
//   VegetationShadowMapsTable  vegetalShadowData (malloc'd texels)
//   WorldTrees / WorldTreesAlt  worldObjectTrees / worldObjectTreeBackups
//   WorldNodes / WorldNoding    worldObjectNodeBuffers / worldObjectNodeCount
//   WorldDynamic          worldShadowMapped
//   AddedTagBytes         addedTags (setAddedTag)
//   Impostors             impostorClones
//   AddedPointLights      addedKeyRecords (position, rotation, scale snapshots)
//   CleanerObjects        spareNodeList
//   BSPLights, DaylightBSP  lightBsps, sunBspLight
//   LightGenerator        generatorMain (entry 0) and the 32 generators
//   LightSoftShadow       softShadowPenumbra
//   LightValue            fourShadowMapState (one shadow mode per light)
//   SaveProgress          the save-progress callback (fraction)
//
// What a mesh record carries for the package, by CObject3D field:
//   Attribut2  world: scene group x 1024 + scene index; added: scene index
//   Group      group value (world objects)
//   Attribut   attribute number
//   Planes, nPlanes  the six reflection planes and the plane count
//   Status     type value (88 normals and colours, 99 colours, bit 2 glass)
//   Attribut4  visibility value
//   Keys, nKeys      morph keys (Stok of each key vertex)
//   AnimString attribute text of an added object
//   ObjSecond  level-of-detail mesh of an added object
//   face: nT texture, nT2 second texture, flag flag byte, flag2 selection
//         byte, tag tag, nL / nLV first and second lighting word
//   vertex: Stok, Map, Map2 (lightmap coordinates), Norm, Diffuse
#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdint>

#include <cstdio>
#include <cstring>

#include "foundation/jobs.h"
#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "foundation/myfile.h"
#include "foundation/reserved.h"
#include "foundation/zerodefault.h"
#include "render/api/api.h"
#include "render/api/texture_slots.h"
#include "scene/lazy_records.h"
#include "scene/qorheader.h"

class CObject3D;
class CTree;
class CNode;
class CVegetal;
class CVertexBuffer;
class CBSPLight;
class CPhysic;
struct CPhysicJoint;
class CContextEffectParameters;
class CGenerator;
struct CTriangles;
struct CLightmap;
struct CFace;
class C3DAPIBASE;
struct anim_class;
struct SecondaryScene;
struct Inflate;
struct CPhysicObject;
struct Fonction;
struct QORDrawFrame;
struct refl;

constexpr int QOR_MAX_OBJECTS = 8192;
// The Status type values of a mesh record whose vertices carry colours,
// with normals or without.
constexpr int QOR_TYPE_NORMALS_COLOURS = 88;
constexpr int QOR_TYPE_COLOURS = 99;
// Bit of a world record's behaviour word that asks for normals by smoothing
// groups; the loader keeps it apart in CObject3D::SmoothingGroups.
constexpr int WORLD_SMOOTHING_BIT = 0x400;
constexpr int QOR_TEXTURE_SLOTS = 448;
// Whether n names one of the texture slots.
constexpr bool TextureSlotOk(int n) { return n >= 0 && n < QOR_TEXTURE_SLOTS; }
constexpr int QOR_MAX_CLONES = 16384;
constexpr int QOR_MAX_DEFORMABLES = 1024;  // entries of the deformable table
constexpr int QOR_TEXTURE_TEST_FLAGS = 8192;
constexpr int QOR_MAX_LINKS = 256;
constexpr int QOR_LINKS_PER_RECORD = 32;
constexpr int QOR_MAX_LIGHTS = 1024;
// Light trees the scene keeps: lights from here on build none.
constexpr int LIGHT_TREES = 256;
// The physics environment of an added object that is in none.
constexpr int PHYSIC_ENV_NONE = -666;
// Volume kind of a world object (CObject3D::Status).
enum : int { VOLUME_EMPTY = 0, VOLUME_PLAIN = 1, VOLUME_EXTERIOR = 2, VOLUME_EMITTER = 55 };
constexpr int QOR_NODES_PER_OBJECT = 1024;
constexpr int QOR_POINT_LIGHTS = 4;
constexpr int QOR_LIGHT_PAIRS = 6;
constexpr int QOR_DESCRIPTION_SIZE = 4096;
constexpr int QOR_SCRIPT_TEXTS = 4;
constexpr int QOR_SCRIPT_OPTIONS = 16;
constexpr int QOR_EFFECT_HOLDERS = 173;
constexpr int QOR_LIGHT_EFFECTS = 64;
constexpr int QOR_LZ_SLOTS = 16384;
constexpr int QOR_LIGHT_GENERATORS = 33;
constexpr int QOR_SHADOW_LISTS = 32;
constexpr int QOR_MAX_LIGHTMAPS = 4096;
constexpr int QOR_NAME_SIZE = 1024;
constexpr int QOR_UPDATES_SIZE = 3584;
constexpr int QOR_LIGHTING_SCRATCH = 256 * 1024;
constexpr int QOR_EFFECT_CONTEXTS = 7;
constexpr int QOR_MATERIAL_OBJECTS = 4096;
constexpr int QOR_SKELETON_SEGMENTS = 2048;
constexpr int QOR_SILHOUETTE_BANDS = 8;

// A file kept inside the scene package.
struct QORFile {
  char name[QOR_NAME_SIZE] = {};
  uint8_t* data = nullptr;  // malloc'd, owned by the scene
  int32_t size = 0;
  // Replaces the data by the whole file at path; on failure the record
  // holds no data (size 0) and the answer is false.
  bool loadfromdisk(const char* path);
};

// The folder prefix of the files that GetAllScriptInsideFiles embeds
// (empty: the working folder, where the scene's relative paths start).
extern char directory_getall[QOR_NAME_SIZE];

// True when the path opens for reading.
bool QORfexist(const char* path);

// Makes the script reader's #include and the script file handles look in
// the current scene's embedded files before the disk, and their disk reads
// go through the script path resolver. Every scene's construction installs it.
void QORInstallFileLookups();

// A light that an added object's attribute text defines (INIT lines).
struct QORAttachedLight {
  float attenuation = -1.0f;  // -1: the record is free
  float range = 12.0f;
  int32_t direction = 0;      // 666 / -666 shadow-mapped spot, 1 / -1 spot, 0 point
  uint8_t scope = 1;          // 0: lights its own object only
  uint8_t detail = 1;         // 0 high, 1 medium, 2 low; + 8 distant
  float penumbra = 0.042f;
  float scale = 1.0f;
  int32_t castsShadows = 1;
  int16_t anchor = 0;         // 1 top, 2 centre, 3 bottom
  int16_t penumbraLevel = 0;
  CVector position{0, 0, 0};
  CRGBA colour{0, 0, 0, 1};
  int32_t shadowTexture = TEXTURE_WHITE;
};

// One segment of a skeleton overlay: from the bone at start to its child.
struct QORSkeletonSegment {
  CVector start{0, 0, 0}, end{0, 0, 0};
  int16_t node = 0;
  int16_t child = -1;  // -1: a point segment
  float weight = 1.0f;
};

// One of the up to four point lights of an added object.
struct QORPointLight {
  CVector v[3];
};

// One light entry of a world object: a light number and its value.
struct QORLightPair {
  int32_t light;  // trivial, so a scene's table of pairs needs no writes
  float value;    // to start; QORLightPair() and {} give zeros
};

// A hierarchical link: objects kept under an owner with their offsets.
// The layout is the one the package copies bytes from (460 bytes).
// No member initialisers: its empty state is all zero bytes, which a scene's
// zeroed storage already holds, so the 115 KB table is not written when the
// scene is made. QORLink() and QORLink{} give the empty record.
struct QORLink {
  int16_t owner;
  int16_t linked[QOR_LINKS_PER_RECORD + 1];
  CVector offsets[QOR_LINKS_PER_RECORD];
  int32_t value;
  int16_t count;
};
static_assert(sizeof(QORLink) == 460, "link records are 460 bytes");

// The pivot matrices of a clone, one per node slot of its object's bone
// tree: a block the clone owns, copied whole with the clone and freed with
// it (and when the clone is reset).
struct ClonePivots {
  CMatrix* m = nullptr;
  int32_t count = 0;

  ClonePivots() = default;
  ClonePivots(const ClonePivots& o);
  ClonePivots(ClonePivots&& o) noexcept;
  ClonePivots& operator=(const ClonePivots& o);
  ClonePivots& operator=(ClonePivots&& o) noexcept;
  ~ClonePivots() { Free(); }
  // n identity matrices in place of the present block; false, with no
  // block, when they cannot be allocated.
  bool Reset(int32_t n);
  void Free();
};

// What a clone shows (its `type`): a world object posed by its bone tree,
// a world object by its morph keys, an added object, an added object by
// its morph keys.
enum QORCloneType : uint8_t { CLONE_WORLD = 0, CLONE_WORLD_MORPH = 1, CLONE_ADDED = 2, CLONE_ADDED_MORPH = 3 };

// One clone of an object, fields in the order of the clone data file.
struct QORClone {
  CVector position{0, 0, 0};
  CVector rotation{0, 0, 0};
  CVector scale{1, 1, 1};
  CVector drawPosition{0, 0, 0};
  uint8_t drawFlag = 0;
  uint8_t drawnLastFrame = 0;
  int16_t object = -1;
  uint8_t type = 0;
  uint8_t shadow = 0;
  int16_t key1 = 0, key2 = 0;
  float interpolation1 = 0;
  int16_t key3 = 0, key4 = 0;
  float interpolation2 = 0;
  float interpolation = 0;
  uint8_t animMode = 0;
  uint8_t pivotsInUse = 0;
  uint8_t onGround = 0;
  int16_t effect = 0;
  int16_t shadowEffect = 0;
  void* functions[6] = {};
  CMatrix world;
  ClonePivots pivots;
  int16_t tag = 0;
  int16_t deformablePivot = 0;
  int16_t deformable = 0;
  uint8_t visible = 1;
  uint8_t shadowPassFlag = 0;
  uint8_t drawEnviro = 0;
  uint8_t drawPassFlag = 0;
  uint8_t onlyShadow = 0;
  int32_t forceDraw = 0;
  float vsParam[4] = {};
  float psParam[4] = {};
  int32_t values[4] = {};
  float floatValues[4] = {};
  int32_t param = 0;
  int32_t optimizedOcclusion = 0;
  float occlusionMultiplier = -1.0f;
  float occlusionState[3] = {};
  float height = 1.5f;
  uint8_t enabled = 1;
  void* body = nullptr;  // physics body (CPhysicBody, owned), not part of any file
  // 1 once the clone's copy is a static mesh of a physics environment; not
  // part of any file.
  uint8_t matrixMode = 0;
  // -1 once the clone's bone tree became a deformable (its `deformable`,
  // bodies from added object `deformablePivot` on); not part of any file.
  int32_t deformableState = 0;
  void* method = nullptr;  // script method (Fonction*), not part of any file
};

// A lightmap page as the package stores it: size factor k (its side is
// k x SIZE_LIGHTMAPS / 4) and RGBA pixels (null: stored as zero bytes).
// Zero bytes are the empty page (factor 4, no pixels), so the scene's
// 4,096 records are not written when it is made; QORLightmap() is that page.
struct QORLightmap {
  qor::ZeroDefault<int32_t, 4> factor;
  uint8_t* pixels;
};

// Lightmap pages a background load read and left for the main thread to
// upload (UploadKeptLightmaps): the read runs on a worker while the main
// thread selects other scenes' containers. Zero bytes: nothing waits.
struct QORLightmapUpload {
  int32_t format;  // the section's format; 0: nothing waits
  int32_t side;    // the tile side the pages were read at
  bool marked;     // only the pages `used` marks are patched
  uint8_t used[QOR_MAX_LIGHTMAPS];
};

// The key-frame animation record carried by the package.
struct QORAnimation {
  uint32_t hasKeys = 0;
  uint32_t value1 = 0, value2 = 0;
  uint32_t nKeys = 0;  // n: every track holds n + 1 keys
  uint32_t value3 = 0;
  uint8_t flags[QOR_MAX_OBJECTS] = {};
  float camera[10] = {};
  // n + 1 keys each; null when the animation has no keys.
  struct CameraKey { CVector a, b, c; float f; }* cameraKeys = nullptr;
  struct ObjectKey { CVector position, rotation; float f; };
  struct AddedKey { CVector position, rotation; float g[4]; float f; };
  CVector worldStart[QOR_MAX_OBJECTS][2] = {};
  CVector addedStart[QOR_MAX_OBJECTS][2] = {};
  ObjectKey* worldKeys[QOR_MAX_OBJECTS] = {};
  AddedKey* addedKeys[QOR_MAX_OBJECTS] = {};
};

// A tree of the vegetation section as the package stores it: 28 slots of
// four bytes, r0 to r27 (r0 and r10 int32, r1 to r9 and r11 to r17 floats,
// r18 to r22 texture numbers, r23 to r27 bump-map numbers). The tree
// generator builds the near and far models from it.
struct VegetalRecord {
  uint32_t r[28] = {};
  int32_t i(int k) const { return (int32_t)r[k]; }
  float f(int k) const {
    float v;
    memcpy(&v, &r[k], 4);
    return v;
  }
};

// One impostor clone: its physics body and the substitute mesh drawn in its
// place, both owned.
struct QORImpostorClone {
  CPhysicObject* body = nullptr;
  CObject3D* substitute = nullptr;
  // Where the impostor stands and what it shows (object: the added object,
  // type CLONE_ADDED), as a clone of an added object is set up.
  QORClone clone;
  float radius = 1.5f;
  // The mesh copy the body's mesh shape collides with (owned; null: none).
  CObject3D* propMesh = nullptr;
};

// Four entries of an occlusion clone record; the first int32 of an entry
// marks it in use.
struct QOROcclusionEntry {
  int32_t used = 0;
  int32_t clone = -1;
};
struct QOROcclusionRecord {
  QOROcclusionEntry entries[4];
};
constexpr int QOR_OCCLUSION_RECORDS = 2048;
constexpr int QOR_DETAIL_RECORDS = 56;
constexpr int QOR_NAMED_EFFECTS = 63;

// A streamed-detail record of the texture slots.
struct QORDetailRecord {  // zero bytes: no record
  int32_t slot, level;
  float distance;
  int32_t frame;
};

// Order of the five clean selectors in QOR::CleanFlags.
enum QORCleanSelector : int {
  QOR_CLEAN_WORLD = 0,
  QOR_CLEAN_ADDED = 1,
  QOR_CLEAN_LIGHTS = 2,
  QOR_CLEAN_VEGETALS = 3,
  QOR_CLEAN_TEXTURES = 4,
};

// The values a save request stores for QOR::Save.
struct QORSaveRequest {  // zero bytes: no request
  char path[QOR_NAME_SIZE];
  bool saveLighting;
  int jpegTextures;
  bool packLightmaps;
  int flags;
};

// Save flags of QOR::Save.
enum : int {
  QOR_SAVE_NO_OBJECTS = 0x1,
  QOR_SAVE_NO_TEXTURES = 0x2,
  QOR_SAVE_BEST = 0x4,
  QOR_SAVE_NO_LIGHTMAPS = 0x8,
  QOR_SAVE_PLAIN_OBJECTS = 0x20,
  QOR_SAVE_PACK16 = 0x40,
  QOR_SAVE_PACK32 = 0x80,
  QOR_SAVE_ONE_CONTAINER = 0x100,
  QOR_SAVE_NO_ANIMATION = 0x200,
  QOR_SAVE_NO_DYNAMIC_FLAGS = 0x400,
  QOR_SAVE_RAW_TEXTURES = 0x800,
  QOR_SAVE_RAW_CONTAINERS = 0x1000,
};

// Result of QOR::Save.
enum QORSaveStatus : int {
  QOR_SAVE_OK = 0,
  QOR_SAVE_CANNOT_CREATE = -1,  // the temporary file could not be made
  QOR_SAVE_WRITE_FAILED = -2,   // a write, the close or the rename failed
  QOR_SAVE_OUT_OF_MEMORY = -3,  // a block could not be packed
};

constexpr int QOR_REPLACEABLE_EFFECTS = 128;
constexpr int QOR_WORLD_LINKS = 64;   // links per world object
constexpr int QOR_LINK_PATH = 8;
constexpr int QOR_LIGHT_LIST = 15;    // lights listed per object
constexpr int QOR_OWN_SHADOW_EFFECT = 40;     // effect slots a secondary scene keeps its own
constexpr int QOR_OWN_SPOT_MAP_EFFECT = 160;
constexpr int QOR_SHADOW_METHODS = 256;

// The switches SetParams sets, with the values a new scene starts with.
struct QORSettings {
  int32_t lightmapMode = 0;
  int32_t randomShadows = 1;
  int32_t precalcFaceMarks = 0;
  // Added objects are drawn in the whole-scene draw's base pass (nothing in
  // the player sets the switch, and it is what draws them at the ambient).
  int32_t addedShadowPass = 1;
  int32_t vegetalShadowQuality = 0;  // -1 low, 0 medium, 1 high
  int32_t alphaOverride = 0;
  int32_t precalcMode = 0;           // 0, 666 or 1332
  int32_t stencilPassEnabled = 0;
  int32_t vegetalShadowTest = 0;
  int32_t shadowVolumeOption = 1;
  uint8_t waterEffect[2] = {};
  uint8_t dayLightSpot = 0;
  uint8_t artefactTagging = 1;
  int32_t enviroTexture = -1;
  CVector cameraEye{0, 0, 0}, cameraTarget{0, 0, 0};
  CMatrix viewProjection, cameraProjection;
};

// The scene's physics state beyond its environments table: what the
// physics and collision built-ins keep per environment, per prop and per
// deformable (QOR::Physics). The environments themselves
// (QOR::PhysicEnvironments) and each added object's environment number
// (QOR::AddedPhysicEnv) stay with the scene, which makes, steps and frees
// them. Zero bytes are the empty state: a scene starts the record that way.
struct ScenePhysics {
  // ---- environments ----
  // Copies of added objects (of this scene or a secondary one) given to its
  // physics environments as collision meshes; freed with the environments.
  CObject3D* PhysicAddedMeshes[QOR_MAX_OBJECTS];
  // Each environment's own static mesh (a copy of a world object); freed
  // with the environments.
  CObject3D* PhysicEnvMeshes[QOR_MAX_OBJECTS];
  // Per environment: the world object its static meshes follow in steps
  // (-1 none, 666 placed from an added object), and the time left over by
  // whole-frame steps and the key time of that object, both in frames.
  qor::ZeroDefault<int32_t, -1> PhysicEnvFollowed[QOR_MAX_OBJECTS];
  float PhysicEnvAccumulators[QOR_MAX_OBJECTS];
  float PhysicEnvKeyTimes[QOR_MAX_OBJECTS];
  // Per environment: the script function run after each of its steps
  // (null: none), and set while a step of it on a job owes that call: it is
  // made on the script's thread when the step is collected.
  Fonction* PhysicEnvCollisionFunctions[QOR_MAX_OBJECTS];
  uint8_t PhysicEnvCollisionOwed[QOR_MAX_OBJECTS];

  // ---- props ----
  // Per added object, the shape code of the prop made for it (0 box tree,
  // 4 sphere, 6 full mesh, 7 and more no shape, else mesh), and the mesh
  // copy its prop collides with (null: none); the copies are freed with
  // the environments.
  uint8_t AddedPropShape[QOR_MAX_OBJECTS];
  CObject3D* PropMeshes[QOR_MAX_OBJECTS];
  // The same copies of the clones' props, and the voxel object's copy given
  // to an environment as water (or the voxel object itself).
  CObject3D* ClonePropMeshes[QOR_MAX_CLONES];
  CObject3D* VoxelCollisionMesh;
  // Per added object, the head of the chain of link joints its joints go
  // into (a base joint of an environment's world; null: none). Making its
  // prop again forgets it; it is used only while that world lists it.
  CPhysicJoint* AddedLinkJoints[QOR_MAX_OBJECTS];
  // 1: WorldTrees[i] is another world object's tree, taken over by a tree
  // prop; the slot's own tree is WorldTreesAlt[i]. Released with its owner.
  uint8_t WorldTreeBorrowed[QOR_MAX_OBJECTS];

  // ---- deformables ----
  // World-object bone trees (or clones' trees) turned into sphere bodies
  // joined at their bones. Deformable d's bodies are the props of added
  // objects firstAdded .. endAdded - 1 (body i of a node is firstAdded +
  // i), its joints the base joints firstJoint .. endJoint - 1 of its
  // environment's world. Numbers are dense: deleting one moves the later
  // ones down.
  struct Deformable {
    int32_t firstAdded, endAdded;
    int32_t firstJoint, endJoint;
    int32_t environment;
    int32_t worldObject;
    CVector rotation;  // Euler angles (degrees) of the object when converted
    int32_t mode;
  };
  Deformable Deformables[QOR_MAX_DEFORMABLES];
  int32_t nbDeformables;
  // The deformable last made from each world object.
  int32_t WorldDeformables[QOR_MAX_OBJECTS];
};

struct wolight;
class QOR {
 public:
  char FileName[QOR_NAME_SIZE];
  CVector ViewPoint, ViewTarget;
  int32_t TextureShift;
  QORHeader Header;
  int32_t ToggleAddedAtLoad;

  // ---- scene settings ----
  float FogStart, FogEnd, FogDensity;
  CVector4 FogColor;
  CRGBA UnderwaterColor;
  CVector4 AmbientColor;   // the lighting set: four consecutive values
  CVector4 InteriorColor;  // second ambient colour, used for secondary scenes
  CVector4 DaylightColor;
  CVector SunDirection;    // the daylight vector
  CVector4 LightColor;     // the colour after the daylight vector
  float LightMergeDistance;
  int32_t ShowBoneNodes;
  float BoneNodeSize;
  int32_t LightmapSize;
  int32_t MetaballsPercent, MetaballsPotential;
  // 0: key-frame playback moves the camera and the objects; otherwise it
  // only advances the clock ("activateAnimation").
  int32_t AnimationStopped;

  // ---- settings block of the package ----
  int32_t FocusObject, FocusObject2;  // -1 none
  int32_t SuperRendu;                 // render mode switch
  int32_t SceneValueA, SceneValueB;
  int32_t CameraAngleX, CameraAngleY;  // units of 2 pi / 4096
  float CameraZoom;
  int32_t SceneValueC;
  int32_t AddedToggle;  // added-object toggle value
  int32_t SceneValueD[4];
  uint8_t SceneValueE[4];
  int32_t SceneValueF[4];
  int32_t SceneID;  // current scene index
  int32_t SceneValueG[2];
  // 1: new trees grow metaball trunks (0: tubes). SettingsLevel is 3 plus
  // this; a load sets it from the package's level.
  int32_t SettingsExtension;

  CList<CObject3D*> CleanerObjects;
  CList<SecondaryScene*> RegisteredScenes;
  CList<QORFile> InsideFiles;

  CGenerator* LightGenerator[QOR_LIGHT_GENERATORS];

  InfoTexture Textures[QOR_TEXTURE_SLOTS];
  InfoTexture BumpTextures[QOR_TEXTURE_SLOTS];
  int16_t TexDetailTables[3][QOR_TEXTURE_SLOTS];
  void* SlotDecodedImages[2][QOR_TEXTURE_SLOTS];

  int32_t nbLights, nbWorldObjects, nbAddedObjects;
  // One past the highest object slot that may hold something beyond the
  // counts (0 after a full clean). With the counts it bounds the slots a
  // clean walks: slots past both hold nothing, so a clean of a small or
  // empty scene costs microseconds. Whatever fills a slot of an
  // object-indexed table past the counts raises it with NoteObjectSlot.
  int32_t ObjectSlotsHighWater;
  void NoteObjectSlot(int slot) {
    if (slot >= ObjectSlotsHighWater && slot < QOR_MAX_OBJECTS) ObjectSlotsHighWater = slot + 1;
  }
  // The object slots that may hold anything: the counts, the vegetation
  // and the high-water mark, at most QOR_MAX_OBJECTS.
  int ObjectSlotsInUse() const;

  uint8_t AddedVisible[QOR_MAX_OBJECTS], WorldVisible[QOR_MAX_OBJECTS];
  uint8_t AddedShadowOnly[QOR_MAX_OBJECTS], WorldShadowOnly[QOR_MAX_OBJECTS];
  uint8_t AddedAnimated[QOR_MAX_OBJECTS], WorldAnimated[QOR_MAX_OBJECTS];
  // Second state word of each added object (bit 8: kept out of the shadow
  // maps; low two bits 2: lit by daylight) and its environment-mapping
  // switch, written by the toggle built-ins.
  int32_t AddedStatus2[QOR_MAX_OBJECTS];
  uint8_t AddedEnvMapping[QOR_MAX_OBJECTS];
  int32_t SelfShadowedClones;  // kept for the script, read by nothing
  // Culling while clones draw: 0 as the pass left it, 1 and 2 the two
  // windings, 3 none.
  int32_t CloneCullMode;

  anim_class* KeyFrames;
  uint8_t KeyFramesLoaded;
  int32_t LoadFlags;
  QORAnimation* Animation;  // key-frame animation the package carries; null none

  LazyRecords<QORClone, QOR_MAX_CLONES> Clones;  // built a block at a time, on first use
  int32_t nbClones;

  QORImpostorClone* Impostors[QOR_MAX_OBJECTS];
  // Script methods of the objects (Fonction*, null none): row 0 of the
  // added objects, row 1 of the world objects (scene/object_methods.h).
  void* AddedMethods[2][QOR_MAX_OBJECTS];
  // Their switches: 0 off; for the added and world ones 258 calls every
  // object's method, another value only those of shown objects.
  int32_t AddedMethodsOn, WorldMethodsOn;
  int32_t AddedMethodsForClones, WorldMethodsForClones, CloneMethodsOn;
  CVertexBuffer* LightEffects[QOR_LIGHT_EFFECTS];
  int32_t nbLightEffects;
  uint8_t DrawClones;

  // ---- per-object tables ----
  CTree* WorldTrees[QOR_MAX_OBJECTS];
  CTree* WorldTreesAlt[QOR_MAX_OBJECTS];  // alternate tree (tree duplicates)
  int32_t WorldBoneSettings[QOR_MAX_OBJECTS][2];
  uint8_t WorldPlaced[QOR_MAX_OBJECTS];   // placed tree-prop duplicate
  CVector WorldSavedPosition[QOR_MAX_OBJECTS], WorldSavedRotation[QOR_MAX_OBJECTS];
  CNode* (*WorldNodes)[QOR_NODES_PER_OBJECT];  // 8,192 rows of 1,024, allocated once
  int16_t WorldNoding[QOR_MAX_OBJECTS + 1];   // node counts (one spare: read in pairs)
  uint8_t WorldNodesOwned[QOR_MAX_OBJECTS];   // the row's nodes were made by the loader: a reset deletes them
  CObject3D* WorldObjects[QOR_MAX_OBJECTS];
  CObject3D* AddedObjects[QOR_MAX_OBJECTS];
  CObject3D* WorldPrecalcObjects[QOR_MAX_OBJECTS];
  CObject3D* WorldSecondObjects[QOR_MAX_OBJECTS];
  CObject3D* WorldRenderMeshes[QOR_MAX_OBJECTS];
  QORLightPair WorldLightPairs[QOR_MAX_OBJECTS][QOR_LIGHT_PAIRS];
  uint8_t AddedHasTexture2[QOR_MAX_OBJECTS];  // faces carry a second texture
  QORPointLight* AddedPointLights[QOR_MAX_OBJECTS][QOR_POINT_LIGHTS];
  CVertexBuffer* WorldVB[QOR_MAX_OBJECTS];
  CVertexBuffer* WorldLitVB[QOR_MAX_OBJECTS];
  CVertexBuffer* WorldShadowVB[QOR_MAX_OBJECTS];
  CVertexBuffer* CloneVB[QOR_MAX_OBJECTS];
  CVertexBuffer* WorldTreeVB[QOR_MAX_OBJECTS];
  CVertexBuffer* WorldTreeShadowVB[QOR_MAX_OBJECTS];
  CVertexBuffer* AddedVB[QOR_MAX_OBJECTS];
  CVertexBuffer* WorldPreviewVB[QOR_MAX_OBJECTS];
  CVertexBuffer* AddedPreviewVB[QOR_MAX_OBJECTS];
  CVertexBuffer* WorldPointCloudVB[QOR_MAX_OBJECTS];
  CVertexBuffer* WorldDiffuseVB[QOR_MAX_OBJECTS];
  void* PhysicHandles[QOR_MAX_OBJECTS];
  void* WorldLightmaps[QOR_MAX_OBJECTS];
  void* VegetationShadowMapsTable[QOR_MAX_OBJECTS];
  uint8_t WorldDynamic[QOR_MAX_OBJECTS];  // 1: the object gets no lightmap
  uint8_t AddedTagBytes[QOR_MAX_OBJECTS];  // setAddedTag

  QORLink Links[QOR_MAX_LINKS];
  int32_t nbLinks;

  int32_t ResetSwitches[5];  // world, added, lightmaps, vegetation shadow maps, textures
  int32_t HighPrecision;
  qor::ZeroDefault<uint8_t, 6> AddedObjectKinds[QOR_MAX_OBJECTS];  // 0 empty, 1 plain, 2 exterior; 6 at start
  CMatrix CameraMatrix;
  CBSPLight* BSPLights[256];
  CBSPLight* DaylightBSP;
  CList<void*> LightPortions[2];
  uint8_t* LightingScratch;
  int32_t OrbitAngleX, OrbitAngleY;
  float OrbitDistance;
  int32_t SelectedObject, LastSelectedObject;
  // The editing commands' selection state: the object current before the
  // last command made a new one current, and the face-level and
  // vertex-level selection modes of the current object.
  int32_t PreviousSelectedObject = -1;
  int32_t FaceSelectionMode = 0, VertexSelectionMode = 0;
  int32_t ComputeLighting;
  uint8_t AddedRecords[QOR_MAX_OBJECTS][32];
  void* Effects[QOR_EFFECT_HOLDERS];  // effect slots (scene/effect_slots.h), CVertexBuffer holders

  // ---- buffers, effect slots, links and settings of a loaded scene
  //      (buffers.cpp, effects.cpp, postload.cpp, links.cpp, settings.cpp)
  CVertexBuffer* AddedEdgeVB[QOR_MAX_OBJECTS];  // silhouette edges, shared by instances
  int16_t AddedDrawClass[QOR_MAX_OBJECTS];      // -1 own effect, 1 reflective faces, 0 plain
  uint8_t EffectOwned[QOR_EFFECT_HOLDERS];      // 1: this scene made the slot's holder
  uint8_t EffectPending[QOR_EFFECT_HOLDERS];    // 1: the slot's holder is made at its first use (SceneEffect)
  void* EffectBackups[QOR_REPLACEABLE_EFFECTS]; // RegisterShaders' copy of the slots
  uint8_t ShadowMethodReady[QOR_SHADOW_METHODS];
  uint8_t GpuBuffersEnabled = 1;    // 0: prepared copies but no GPU buffer
  uint8_t ShadowlessLighting = 0;
  uint8_t AddedSmoothingUpdates = 1;  // 0 while a load builds the added buffers
  uint8_t IsSecondary = 0;
  int32_t NoWorldReflections;
  int32_t ReflectionsOn = 1;
  int32_t RenderMode = 0;           // with DynamicRenderStuffs: world dynamic-light buffers
  int32_t DrawSurface = 0;          // drawing-surface word of SetSurface, read by no drawing yet
  int32_t DynamicRenderStuffs = 1;
  int32_t BuildWorldBuffersOnLoad = 1;
  int32_t BumpLitDrawing = 1;
  float WorldVertexAlpha = 1.0f;
  int32_t SunLight = -1;            // sun light index, -1 none
  float LightRange = 0.0f;
  float ZFarShadows = 10000.0f;     // the second view distance (shadows, lit objects)
  int32_t KeepTexturePixels = 0, NotBumpFromHeight = 0;
  QORSettings Settings;             // the SetParams switches (settings.cpp)
  QOR* EffectSource = nullptr;      // the scene whose slots this one borrows
  CList<QOR*> EffectBorrowers;      // scenes that borrow this one's slots
  uint32_t EffectInits = 0;         // how many times shaders_init made this scene's holders
  int32_t EffectBindMode = -1;      // TextureNTplusONEorBump's last mode, -1 none: a holder made later gets it too

  // Effect slots (effects.cpp). shaders_init makes this scene's holders
  // and refreshes the scenes that borrow them; a borrower never releases.
  void shaders_init();
  void shaders_kill();
  void shaders_null();
  void RegisterShaders();
  void RestoreShaders();
  void TextureNTplusONEorBump(int mode);
  void BorrowShaders(QOR* source);
  void ForgetEffectSource();
  void UpdateShadersOf(QOR* secondary);
  void ForgetHolder(int slot);

  // Shadow methods (shadow_methods.cpp). Switching the method remakes the
  // effect slots; the edge buffers of stencil shadows (method 0) exist only
  // in render mode 1. Secondary scenes follow the scene that draws them.
  void UpdateVertexBufferInChangeOfShadowsMethod(int value);
  void UpdateVertexBufferInChangeOfShadowsMethodInterior(int value);
  void UpdateVertexBufferInChangeOfShadowsMethodDynamic(int value);
  void SwitchPartialShadowMethod(int value, int32_t& method);
  void FreeEdgesVertexBuffers(QOR* scene);
  void InitEdgesVertexBuffers(QOR* source);
  void DeleteFullEdgesBuffers();
  void CreateFullEdgesBuffers();
  // The added object whose buffers added object j shares, or -1 when its
  // instanceOf names no other existing object.
  int InstanceSource(int j) const;

  // Per-object state of the buffers and of the world parts.
  int32_t AddedOwner[QOR_MAX_OBJECTS];        // owner world object of an added object, -1 none
  qor::ZeroDefault<int32_t, -1> AddedInstanceOf[QOR_MAX_OBJECTS];  // source added object whose buffers it shares, -1 none
  uint8_t AddedSmoothed[QOR_MAX_OBJECTS];     // normals by smoothing groups are in place
  float AddedVoidOwnerFactor[QOR_MAX_OBJECTS];
  uint8_t WorldReflectBuffer[QOR_MAX_OBJECTS];  // WorldShadowVB is a separate reflection buffer

  // Vertex buffers (buffers.cpp). WorldVB draws a world object, WorldShadowVB
  // is its reflection buffer (the drawing buffer itself when it has none),
  // WorldDiffuseVB its dynamic-light copy; AddedVB draws an added object.
  uint32_t LightmappedFormat() const;
  uint32_t LightmappedListFormat() const;
  void FinalizeVertexBuffer(int index);
  // The lighting's build of world object index from its lightmaps: mode 1
  // splits it by its three lights' trees and picks each face's lightmap of
  // the lights that reach it, then regroups it coplanar; other modes take
  // the all-lights lightmap everywhere. The five-argument form is the
  // worker, with the trees and the accumulator it uses.
  void CreateVertexBuffer(int index, int mode);
  void CreateVertexBuffer(int index, int mode, CBSPLight** lights, CBSPLight* sun, CGenerator** generator);
  // Mode 1: the prepared copies of world object index made from mesh, whose
  // face tags already hold the lit-by masks (its faces take their lightmap
  // variants in place; it stays the caller's unless it is one of the
  // object's copies, which are replaced). Other modes do nothing.
  void CreateVertexBufferc(int index, int mode, CObject3D* mesh);
  void SetSurface(int surface);
  void CalculateVertexBufferWorldClones(int index);
  CVertexBuffer* CreateReflectVB(CObject3D* object, CVertexBuffer* fallback);
  CVertexBuffer* CreateReflectVBSM(CObject3D* object, CVertexBuffer* fallback);
  void CreateVertexBufferAdded(int index);
  void CreateVertexBufferAdded(int index, int how);
  void ReleaseObjectBuffers();
  void SetSecondBuffer(int index, CVertexBuffer* vb);
  void BuildShadowMapped(int index, CObject3D* prepared);
  void BuildDynamicBuffer(int index);
  // A drawing buffer of the mesh made by the scene's render API (tiles as
  // CreateMultiGroupFrom takes them); null when the scene has no API.
  CVertexBuffer* MakeBuffer(CObject3D* mesh, uint32_t format);
  CVertexBuffer* MakeBuffer(CObject3D* mesh, uint32_t format, CLightmap** tiles);
  // The steps after reading a package (postload.cpp); LoadNote says what a
  // good load could not do (empty when it did everything).
  char LoadNote[256];
  bool PostLoad(uint32_t loadFlags, bool lightingPresent);
  void BuildLoadedBuffers(uint32_t loadFlags);
  void BuildLoadedWorldObject(int index, CLightmap** tiles);
  // The drawing buffer of world object i, which has a bone tree: skinned by
  // the effect, or deformed on the processor for trees past its palette.
  void BuildSkinnedWorldObject(int i);
  // Poses the tree of world object i for this frame and hands its bone
  // matrices to the buffer (or deforms the processor copy).
  void PoseSkinnedWorldObject(int i);
  // World links and hierarchical links (links.cpp). A world object has at
  // most QOR_WORLD_LINKS links, a record QOR_LINKS_PER_RECORD children and
  // the table QOR_MAX_LINKS records: setlink answers -1 past them.
  int16_t WorldLinks[QOR_MAX_OBJECTS][QOR_WORLD_LINKS];
  uint8_t WorldLinkCounts[QOR_MAX_OBJECTS];
  int32_t WorldTagWord[QOR_MAX_OBJECTS];  // marks of the link walks
  int32_t AddedLinkMark[QOR_MAX_OBJECTS]; // depth from TagAddedLink, 0 unmarked
  int32_t LinkPath[QOR_LINK_PATH];
  void CalcLinks();
  int LinkOk(int a, int b);
  bool AddWorldLink(int a, int b);
  int TagWorldObjects(int previous, int from, int to, int bit, int depth);
  int setlink(int parent, int child, const CVector& offset);
  int setlink(int parent, int child, const CVector& offset, float weight);
  int setlink(int parent, int child, const CVector& offset, int kind);
  int unlink(int parent, int child);
  int unlinkWorld(int parent, int child);
  int UnlinkKind(int parent, int child, bool world);
  int SingleUpdateLinks(int object);
  int SingleUpdateLinksWorld(int object);
  int SingleUpdateLinksKind(int object, bool world);
  void UpdateLinks(int deleted);
  void UpdateLinksWorld(int deleted);
  void UpdateLinksKind(int deleted, bool world);
  void CleanHierarchicalLinks(int object);
  void CleanHierarchicalLinksAdded(int object);
  void CleanLinksKind(int object, bool world);
  void ReplaceHierarchicalLinks(int from, int to);
  void ReplaceHierarchicalLinksAdded(int from, int to);
  void ReplaceLinksKind(int from, int to, bool world);
  void TagAddedLink(int depth, int object);

  // Bounds and light lists (bounds.cpp).
  uint8_t LightListCounts[QOR_MAX_OBJECTS];
  int16_t LightLists[QOR_MAX_OBJECTS][QOR_LIGHT_LIST];
  int16_t LightListDistances[QOR_MAX_OBJECTS][QOR_LIGHT_LIST];
  void Boxes(int first);
  void Boxes() { Boxes(-1); }
  void BoxesAdded(int first);
  void BoxesAddedSingle(int index);
  void AddAddedToScene(int index);
  int DistanceLinkWO(int previous, int from, int to, int depth);
  void SRCleanWOAdded(int index);
  void CalcBox(CObject3D* object);
  int DetectFacesEmitances(CObject3D* object);
  int LightOwner(int light);
  void ShareInstance(int index);
  void BoxesAddedLights(int first, bool sunFirst);
  void PlaceInWorld(int index);
  // Settings (settings.cpp): SetParams takes a QORSettingCode
  // (scene/settings.h); other codes do nothing.
  void SetParams(int code);
  void SetDumpName(const char* path);
  void SetEnviroPrecalc(int texture);
  // The texture number that reads the environment surface.
  int DefaultEnvironmentTexture() const;
  // The settings' camera: eye, target and their view-projection matrix.
  void SetViewCamera(const CVector& eye, const CVector& target);
  int InitVideoWindowed(int width, int height, float ratio);
  int InitVideo(int width, int height, float ratio);
  int SceneVideoSetUp(int width, int height, float ratio, bool fullScreen);
  int ArrayBoxesLightedLightWO(int wo, const CVector& p, int light);
  int ArrayBoxesLightedLight(const CVector& p, int light);
  // The world object that owns point p (bounds.cpp), or -1.
  int WO_w_added(const CVector& p);
  float ShadowVolumeLength, LightmapFactor;
  float ShadowSqrtTable[256];
  CContextEffectParameters* EffectContexts[QOR_EFFECT_CONTEXTS];

  char Comment[QOR_DESCRIPTION_SIZE];
  char* TextBuffers[QOR_SCRIPT_TEXTS];
  int32_t ScriptOptions[QOR_SCRIPT_OPTIONS];
  uint8_t* Thumb;  // PNG bytes, malloc'd
  int32_t ThumbSize;

  int32_t MergeLoad, KeyFramesPlaying;
  int32_t EnvironmentPrecalc, EnvironmentTarget;
  int32_t DrawPassMode;
  float ViewDistance[2];
  float ZFar, ForcedShadowMapDistance, DaylightScale;
  int32_t ShadowMethod, ShadowMethodCopies[2];
  int32_t ShadowLevel;  // with its two copies below
  int32_t ShadowLevelCopies[2];
  CMatrix ShadowMatrices[4];
  CMatrix ReflectionMatrix;
  uint8_t Updates[QOR_UPDATES_SIZE];
  CObject3D* VoxelObject;
  CVertexBuffer* VoxelVB;
  CObject3D* WaterVoxelObject;
  LightRecord Lights[QOR_MAX_LIGHTS];
  float LightSoftShadow[QOR_MAX_LIGHTS];  // 0.042 in a new scene
  int32_t LightValue[QOR_MAX_LIGHTS];
  CList<void*> ShadowTechniqueLists[QOR_SHADOW_LISTS][4];
  int32_t WorldTags[QOR_MAX_OBJECTS], AddedTags[QOR_MAX_OBJECTS];
  // The collision queries' per-texture switches (zero bytes: every texture
  // on), set at each scene start.
  qor::ZeroDefault<int32_t, 1> TexturesTest[QOR_TEXTURE_TEST_FLAGS];

  uint8_t LZBusy[QOR_LZ_SLOTS];
  int32_t LZCount, LZBatch;  // LZCount: jobs launched since the last reset

  // ---- loading threads (qor_jobs.cpp, texture_pool.cpp) ----
  int32_t TextureStatus[QOR_TEXTURE_SLOTS];  // memory policy per slot, from attribute tags
  int32_t BumpStatus[QOR_TEXTURE_SLOTS] = {};
  int32_t StatusTagsOff = 0;
  uint8_t TextureUnpacked[QOR_TEXTURE_SLOTS] = {};  // set once per slot by UnpackTexture
  qor::JobGroup LZJobs;                             // the load's record jobs, waited for by WaitLZ
  int32_t LZFailures = 0;                           // jobs whose record was refused
  char LZError[256] = {};                           // the first refusal's message
  uint64_t LZErrorAt = UINT64_MAX;  // package offset of a record job's refusal; UINT64_MAX: an added object's
  uint32_t BaseLoadFlags = 0;

  void InitLZ();
  // `recordAt` and `section`: where the record lies in the package, for its refusal.
  int LZGetAdded(int objectNumber, CObject3D* object, int mode, Inflate* packed, int loadFlags, int textureBase,
                 QOR* scene, uint64_t recordAt = UINT64_MAX, const char* section = nullptr);
  bool isLZ();
  int WaitLZ();
  void StatusIT(CObject3D* object);
  int WaitThreads();
  bool UnpackTexture(int slot, int flags, bool withBump = true);
  bool UnpackTexture(int slot) { return UnpackTexture(slot, 0); }
  int DetectFacesTextureAnimated(CObject3D* object);

  // ---- key-frame side files (anim_files.cpp) ----
  // Writers: 0, or -1 when a write failed. Loaders: 0, or -1 when the file
  // is refused (the message in AnimError), the store then as it was.
  uint8_t AnimSingleObject = 0;             // the text files hold the selected added object only
  int32_t* AnimationChangedFlag = nullptr;  // set to 1 by a load
  char AnimError[160] = {};
  int SaveAnimANM(const char* path);
  int LoadAnimANM(const char* path);
  int SaveAnim(const char* path);
  int LoadAnim(const char* path);
  int SaveAnimSingle(const char* path);
  int LoadAnimSingle(const char* path);

  // ---- further fields ----
  int32_t GlowLevel;
  int32_t LayerVisibility[32];
  int32_t NoAddedEnvMapping;
  uint8_t ShowImpostors;
  char LightEffectNames[QOR_LIGHT_EFFECTS][128];
  int32_t LightEffectFormats[QOR_LIGHT_EFFECTS];
  int32_t CleanFlags[5];
  void (*ProgressCallback)(const char* text, float fraction);
  void (*SaveProgress)(float fraction);
  int32_t CurrentLayer, FaceEditMode, VertexEditMode;
  CVegetal* Vegetals[QOR_MAX_OBJECTS][2];
  int32_t nbVegetals;
  CMatrix ViewOffsetMatrix;
  CVertexBuffer* KeyMorphEffect;
  CVertexBuffer* KeyMorphEffects[2];
  int32_t BumpMode;  // bump mode of the scene (header byte 326)
  int32_t ReflectionObject;
  int32_t ReflectionMode;  // 0 in place, 1 target and composite, 2 target only, negative none
  uint8_t DrawSun;
  CVector AspectVector;
  int32_t WaterEffectDetails[4], WaterEffectScaling;
  int32_t InteriorShadowMethod, DynamicShadowMethod;
  int32_t ShadowMapPrecision;
  int32_t GlowTextures;
  CPhysic* PhysicEnvironments[QOR_MAX_OBJECTS];
  qor::ZeroDefault<int32_t, PHYSIC_ENV_NONE> AddedPhysicEnv[QOR_MAX_OBJECTS];
  // Added objects the scene had when it was loaded as a secondary scene (0
  // otherwise): restoreBaseAdded removes those made after.
  int32_t nbBaseAddedObjects = 0;
  // What the physics and collision built-ins keep per environment, prop
  // and deformable.
  ScenePhysics Physics;
  int32_t ReflectionDetail;
  uint8_t WaterEffectLOD;
  int32_t PointCloudTexture;
  int32_t referentUses;

  // ---- package settings that have no other home ----
  int32_t PointCloudSize;          // setPointCloudSize
  // The reflection pass also draws dynamic lights, secondary scenes, clones.
  int32_t ReflectionDrawDynamicLights = 0, ReflectionDrawSecondaries = 0, ReflectionDrawClones = 0;
  int32_t TextureLoadMode;         // header byte 353
  int32_t VegetationShadowMapMode; // header byte 334
  int32_t SceneOption340;          // header byte 340 (option 17 of SetParams)
  int32_t BumpSlotValue;           // PackedSettings: this x 16 + DeferredProcessing
  int32_t DeferredProcessing;
  int32_t InvalidTreeMarker;       // a bone tree failed validation while saving
  int32_t Saving;                  // 1 while a save runs
  QORLightmap Lightmaps[QOR_MAX_LIGHTMAPS];  // lightmap pages kept for saving
  int32_t nbLightmaps;
  QORLightmapUpload KeptLightmapUpload;
  QORSaveRequest SaveRequest;

  // ---- texture and bump slots (textures.cpp, bumpmaps.cpp, normalmaps.cpp,
  // slot_ops.cpp, deferred.cpp) ----
  int32_t FixedTextureSet;     // fixedTextureSet: packages bring no textures
  int32_t BumpLitTextures;     // bumpLitTextures: textures lit through their normal maps
  qor::ZeroDefault<int32_t, 1> BumpMappingEnabled;  // bumpMappingEnabled: 0, no bump textures are made
  int32_t RawTextureMode;      // rawTextureMode: 0, 1 or 555, which pixels releases keep
  int32_t PixelsInMemory;      // pixelsInMemory: 0 while raw pixels are in the side file
  char RawDumpPath[QOR_NAME_SIZE];  // rawDumpPath: the raw-pixel side file
  int32_t SlotUploadPending[QOR_TEXTURE_SLOTS][2];  // texture, bump changed

  // A texture slot queued for a deferred decode. state: -1 no job, 0
  // waiting, 1 decoding, 666 decoded; the decoding side stores 666 last
  // (release) and the main thread reads it (acquire).
  // Zero bytes: no job.
  struct DeferredJob {
    int32_t slot;
    qor::AtomicZeroDefault<int32_t, -1> state;
    int32_t flags;
    QOR* scene;
    // The slot's bump map came with the package: a flat one the load makes
    // after the decodes started is not the decode's to process.
    uint8_t storedBump;
  };
  uint8_t DeferredPending;
  // Set while the post-load steps run: the final release of the deferred
  // pass (which frees the CPU copies the buffers are built from) waits for
  // the first call after the load.
  uint8_t InPostLoad;
  qor::ZeroDefault<int32_t, -1> DeferredLoadFlags;
  DeferredJob DeferredJobs[QOR_TEXTURE_SLOTS];
  int32_t DeferredRunning;
  qor::ZeroDefault<int32_t, 1> DeferredThreadLimit;
  qor::JobGroup DecodeJobs;               // the decodes, waited for by WaitDeferred
  std::atomic<uint8_t> DecodesStopped{0};  // set while WaitDeferred hands queued decodes back

  // Slot operations.
  void InitTexture(int slot, const uint8_t* rgba, int width, int height, size_t length);
  void InitBump(int slot, const uint8_t* heights, int width, int height, size_t length);
  void EraseTexture(int slot);
  void EraseBump(int slot);
  void UpdateTextureFromRaw(int slot);
  void ShiftTexture(bool on);
  void ReloadTextures();
  void ReloadTexturesSnd();
  void ReloadTextureAndBumpMap(int slot);
  void ReloadBumpMaps();
  void SetTextureTo(int slot, int level);
  void SetBumpTo(int slot, int level);
  int RawData(int read);
  void FreeRessourcesForRealtimeExceptRawTexture();
  void FreeRessourcesTextureSingleForRealtime(int slot);
  void CompleteBumpMap();
  void BlankBumpMap(int slot, int width, int height);
  // Slot n takes a copy of w x h RGBA texels and is uploaded at once; its
  // glow copy keeps only the channels at 255.
  void UploadTexture(int slot, const uint8_t* rgba, int width, int height, size_t length);
  // A square lightmap of side LightmapSize, every 1st, 2nd or 4th texel
  // kept: into the scene's scratch (scale1..4) or a new buffer (..mt);
  // null when the side is below the factor or the scratch is too small.
  uint8_t* scale1(const uint8_t* rgba);
  uint8_t* scale2(const uint8_t* rgba);
  uint8_t* scale4(const uint8_t* rgba);
  uint8_t* scale1mt(const uint8_t* rgba);
  uint8_t* scale2mt(const uint8_t* rgba);
  uint8_t* scale4mt(const uint8_t* rgba);

  // Bump-derived textures (normal map n + 448, lit texture n + 2944, flat
  // height n + 2496, horizon map n + 1120).
  void CreateBumpMap(int slot, const uint8_t* heights, int width, int height);
  void CreateBumpMapMinima(int slot, const uint8_t* heights, int width, int height);
  void GenerateFakeBumpTexture(int slot, const uint8_t* heights, int width, int height);
  void FreeBumpMap(int slot);
  // The lit fake-normal image of texture slot n through heights (RGBA of
  // the texture's size, malloc'd), or null.
  uint8_t* FakeTexture(int slot, const uint8_t* heights, int width, int height);
  // Rebuilds a rectangle of bump slot n's derived textures from its heights.
  void FastBumpMap(int slot, int x, int y, int width, int height);
  // Heights 0.3 R + 0.6 G + 0.1 B of texture slot n (malloc'd), or null.
  uint8_t* CalculateBumpMap(int slot);

  // Deferred textures and background completion.
  // Placeholders and jobs of a load that defers its decodes
  // (LOAD_DEFER_TEXTURES without LOAD_ON_THE_FLY), or the flags kept for
  // FinishLoad (LOAD_ON_THE_FLY).
  void SetupDeferredTextures(uint32_t loadFlags);
  bool ProcessDeferredTextures();
  // Returns when none of the scene's decodes runs or waits on a worker.
  void WaitDeferred();
  void FinishLoad();
  void FinishLoadAdded(int added);
  void FreeRessourceForRealtimeNoPeek(int slot);
  void FreeRessourcesForRealtimeNoPeek();
  void FreeRessourcesForRealtime();
  void FreeRessourcesForRealtimeWorldParts();
  void CleanUpdates();

  // ---- the package reader (qorload*.cpp, scene_lifecycle.cpp) ----
  // Load reads a package from the installed package image, else from data
  // (dataLength >= 1), else from the file at path. It returns whether the
  // package brought its world lighting; a refused package cleans the scene,
  // returns false and leaves the reason in LoadError (empty after a good
  // load): a false result is a refusal only when LoadRefused() says so.
  char LoadError[256] = {};
  bool LoadRefused() const { return LoadError[0] != 0; }
  uint32_t LastLoadFlags = 0;
  bool Load(const char* path, const char* data, int dataLength, uint32_t loadFlags);
  bool Load(const char* path) { return Load(path, nullptr, 0, (uint32_t)LoadFlags); }
  bool Load(const char* path, uint32_t loadFlags) { return Load(path, nullptr, 0, loadFlags); }
  // ---- lifecycle (scene_lifecycle.cpp, scene_reset.cpp) ----
  // Empties every table that the clean selectors pick and frees what the
  // scene owns, after joining every loader worker and deferred decode.
  void Clean();
  // Default values and empty tables by the selectors; frees nothing. The
  // object tables are emptied in their first `slots` entries (the rest
  // hold nothing already).
  void SetToNull(int slots = QOR_MAX_OBJECTS);
  // Joins the decompression workers and the deferred decodes, and waits
  // for the texture workers and the buffer sorters: after it no thread
  // writes into the scene.
  void JoinWorkers();
  // Frees objects, lights, vegetation and textures by the selectors.
  int ResetWorldObjectsAndTextures();
  // Frees everything but the textures, whatever the selectors; textures
  // nonzero frees the texture and bump slots too.
  void ResetWorldObjectsAnd(int textures);
  // The object tables and vertex buffers, by the selectors.
  int CleanAll_Obj_Vb();
  // Drops what the renderer derived from the objects; keeps the objects.
  void CleanRRD();
  void ResetWorldObjectsAndTexturesSuperRendu();
  void CleanAllExceptObjects();
  // Drops the buffers that duplicate added objects borrow.
  void CleanImpostors();
  void CleanKeepTextures();
  void CleanImpostorsClones();
  // Releases texture slot n and its bump slot / only their render textures.
  void FreeTexture(int slot);
  void FreeRenderSideTexture(int slot);
  // First texture slot not in use, or -1 when all are.
  int GetIndexTextureNotUsed() const;
  void InitEffects();
  void Kill();
  void SetMode(int mode);
  void SetWordObjectDynamicDataRenderStuffs(int wo, int unused);
  void FreeWordObjectDynamicDataRenderStuffs(int wo);
  int32_t ModeWords[3] = {};  // SetMode: 666/667, 668/669, any other value
  int32_t CleanEmbeddedFiles = 1;   // cleanEmbeddedFiles, never changed
  int32_t WorldLightmapLists = 1;   // worldLightmapLists, never changed
  int32_t KeepLightsOnce = 0;       // keepLightsOnce: LOAD_KEEP_LIGHTS, read once by ResetWorldObjectsAnd
  CVertexBuffer* WorldMorphVB[QOR_MAX_OBJECTS];    // worldMorphBuffers
  CVertexBuffer* AddedMorphVB[QOR_MAX_OBJECTS];    // addedMorphBuffers
  CVertexBuffer* AddedDiffuseVB[QOR_MAX_OBJECTS];  // addedDiffuseBuffers
  // Collision meshes of the physics environments.
  CObject3D* WorldEnvPhysicsObjects[QOR_MAX_OBJECTS];
  CObject3D* WorldVoidPhysicsObjects[QOR_MAX_OBJECTS];
  CObject3D* AddedVoidPhysicsObjects[QOR_MAX_OBJECTS];
  // The stored record of each tree (malloc'd), with its position and blend
  // flag; the near and far models are in Vegetals once the generator runs.
  VegetalRecord* VegetalData[QOR_MAX_OBJECTS];
  CVector VegetalPositions[QOR_MAX_OBJECTS];
  int32_t VegetalBlend[QOR_MAX_OBJECTS];
  // Built a block at a time, on first use: their clone numbers start at -1,
  // so built up front they wrote 128 KB at every scene's start.
  LazyRecords<QOROcclusionRecord, QOR_OCCLUSION_RECORDS> OcclusionCloneRecordsA;
  LazyRecords<QOROcclusionRecord, QOR_OCCLUSION_RECORDS> OcclusionCloneRecordsB;
  uint8_t SlotLowDetail[2][QOR_TEXTURE_SLOTS];  // texture, bump
  QORDetailRecord DynamicDetailRecords[QOR_DETAIL_RECORDS];
  void* PreShaders[3];
  CObject3D* VoxelPhysicsObject;
  // Per added object, the texture slots its faces use that the scene
  // holds, in increasing order (ResetNbTexsScene): QOR_MAX_OBJECTS rows of
  // QOR_TEXTURE_SLOTS, made on first use.
  int16_t (*AddedUsedTextures)[QOR_TEXTURE_SLOTS];
  int32_t AddedUsedTextureCount[QOR_MAX_OBJECTS];
  // A secondary scene's own key-frame clock, swapped with ANIM_DT around its LOOP.
  float SavedAnimDT;

  QOR();
  ~QOR();
  QOR(const QOR&) = delete;
  QOR& operator=(const QOR&) = delete;
  // Scenes are made on zeroed storage (calloc, whose large blocks are fresh
  // zero pages; the static Scene is zero too), so the construction writes
  // only the fields that do not start at zero and the tables stay untouched
  // until used.
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;
  // The steps of the construction, in the order it runs them. With zeroed
  // set the storage is known to be zero and zero fields are not written.
  void DefaultRecords(bool zeroed);
  void DefaultDecompression(bool zeroed);
  void DefaultViewAndColours(bool zeroed);
  void EmptyObjectTables(bool zeroed);
  void DefaultShadowsAndTexts(bool zeroed);
  void DefaultDrawingSettings(bool zeroed);
  void EmptyTextureSlots(bool zeroed);
  void EmptyLaterState(bool zeroed);
  void AllocateScratch(bool zeroed);

  // ---- the package writer ----
  // Writes the scene to path: under a temporary name beside it, renamed
  // over path only when every write and the close succeeded. Returns a
  // QORSaveStatus. *packModeUsed (optional) receives the PackMode written,
  // which may be wider than the flags asked for when the scene does not fit.
  int Save(const char* path, bool saveLighting, int jpegTextures, bool packLightmaps, int flags,
           int* packModeUsed = nullptr);
  void SetAutoSavingFileName(const char* path);
  void SetAutoSavingParameters(bool saveLighting, int jpegTextures, bool packLightmaps, int flags);

  // Header record to and from a stream. SaveHeader returns false when a
  // write failed; ReadHeader fills the fields in order up to the first
  // whose bytes are not all there.
  static bool SaveHeader(const QORHeader* header, FILE* f);
  static void ReadHeader(QORHeader* header, MyFILE* f);

  // Fills `Header` from the scene and the save parameters.
  void FillHeader(bool saveLighting, int jpegTextures, bool packLightmaps, int flags);
  // Average colour of texture slot n (QOR_NO_TEXTURE_COLOR when unused).
  uint32_t AverageColor(int n) const;
  void SetThumb(const uint8_t* bytes, int size);
  // Appends a copy of the bytes as an embedded file.
  QORFile* AddInsideFile(const char* name, const uint8_t* data, int size);

  // ---- embedded files (qorfiles.cpp) ----
  // Lookups only read the list, so loaders on other threads may call them
  // while the scene's own thread does not change it. The given name is
  // compared with the part of each stored name after its last separator.
  const QORFile* LoadingInsideFile(const char* name) const;
  bool IsInsideFile(const char* name) const;
  // Changes, on the scene's own thread. SavingInsideFile replaces the first
  // file of the same base name and answers the new copy of the data (null
  // when the name is 1,024 characters or more or memory runs out).
  uint8_t* SavingInsideFile(const char* name, const uint8_t* data, int size);
  bool DeleteInsideFile(const char* name);
  void DeleteAllInsideFiles();
  // Embeds every existing file that the text quotes ("name"), read from
  // directory_getall; names that leave that folder are skipped.
  void GetAllScriptInsideFiles(const char* text);

  // ---- single-slot releases, tree snapshot, precision (scene_reset.cpp) ----
  // A buffer another added object below the count also holds is only
  // dropped from this slot, so it is released once, by its last holder.
  void KillAdded(int n);    // the mesh and its buffers
  void KillAddedVB(int n);  // its buffers only
  void CleanAdded(int n);          // drops a shared main buffer pointer
  void CleanAddedEdgesDG(int n);   // drops a shared edge buffer pointer
  void SRCleanWO(int wo);          // the render buffers of one world object
  // Returns when no sorter thread works on an added object's buffer.
  void WaitSorting();
  void StartTreePropsDuplicates();
  // Key centres and reset alterations of every world object's tree: what a
  // started scene's skeletons begin from.
  void TreesCenters();
  void ResetTreePropsDuplicates();
  void SetLowPrecision();
  void SetHighPrecision();

  // ---- trailing blocks (trailer.cpp) ----
  uint8_t* CleanScratch;  // decoded scratch block, freed by Clean

  // ---- attribute texts of added objects (attributes.cpp) ----
  LazyRecords<QORAttachedLight[2], QOR_MAX_OBJECTS> AttachedLights;  // built on first use
  int16_t AttachedNotThis[QOR_MAX_OBJECTS];  // the first light skips its own object

  // ---- secondary scenes (secondary.cpp) ----
  CVector PlacementPosition{0, 0, 0}, PlacementVector{0, 0, 0};
  CMatrix PlacementMatrix;
  void registerSecondaryScene(SecondaryScene* s);
  void deleteSecondaryScene(SecondaryScene* s);

  // ---- material objects, polar tetrahedron, estimates (materials.cpp) ----
  CObject3D* MaterialObjects[QOR_MATERIAL_OBJECTS];  // also the carriers of material shader contexts
  uint8_t SameShaderForLOD = 0;
  // Shader references: the script slot placed in each of the replaceable
  // built-in effect slots (Effects[0..127], registered in EffectBackups);
  // -1 none. The sizes of the single and fourfold shadow maps (-1 until a
  // map pass ran) and the parameter name the passes send that size under.
  int32_t ShaderReferenceSlots[QOR_REPLACEABLE_EFFECTS];
  int32_t ShadowMapSizeOne = -1, ShadowMapSizeFourty = -1;
  char ShadowMapSizeVarName[128] = {};
  // The render API the scene draws with and uploads its textures, bump maps
  // and lightmaps to (renderApi); null: the scene keeps its slots on the CPU.
  C3DAPIBASE* RenderApi = &Render;
  CVertexBuffer* TetraBuffers[4];
  CObject3D* TetraMeshes[4] = {};
  CVertexBuffer* TetraEffectBuffer = nullptr;
  uint8_t TetraBorrowed = 0;
  float WorldRadiusCalc[QOR_MAX_OBJECTS];  // radii that culling uses
  float AddedRadiusCalc[QOR_MAX_OBJECTS];
  // Fills out[1..] with the texture numbers of the buffer's groups that
  // have a material object (at most capacity entries in all, out[0] = -1
  // included) and answers 1 + their number.
  int GetMaterialRelatives(CVertexBuffer* vb, int32_t* out, int capacity);
  void Resetnfo(CVertexBuffer* vb);
  CObject3D* GetMaterialObject(CObject3D* mesh, int index);
  void SetRadiusCalc();
  // Builds the polar tetrahedron's four face buffers and meshes and its
  // projection effect once (scene/polar_tetra.cpp).
  void CreatePolarMappingTetra();
  void DuplicatePolarMappingTetra(QOR* source);
  void FreeTetra();
  void GetObjectsUsage(double totals[6]);
  // Bytes of the textures and bump maps in *bytes: their top levels with
  // mode 1, every mipmap level otherwise. Answers BumpLitTextures.
  int GetTexturesUsage(int mode, double* bytes) const;
  // Outlines (silhouette.cpp). SilhouetteLine widens the horizontal extent
  // (mins, maxs, one per band) of the bands that the edge a-b crosses; it
  // reads the vertices' Calc2: x horizontal, y the band coordinate (0 at
  // the bottom, one unit per band). Create3DSilhouettePartial answers a new
  // flat mesh (the caller frees it) outlining the mesh seen through the
  // matrix: a strip of the filled bands, or one quad over the whole
  // rectangle when fewer than two are filled; null for a mesh without
  // vertices. It leaves the band coordinates in the mesh's Calc2.
  void SilhouetteLine(CObject3D* mesh, int a, int b, float* mins, float* maxs);
  CObject3D* Create3DSilhouettePartial(CObject3D* mesh, const CMatrix& matrix);

  // ---- picking (picking.cpp) ----
  CVector HitPoint;
  CVector SegmentPoint;
  LazyRecords<QORSkeletonSegment, QOR_SKELETON_SEGMENTS> SkeletonSegments;  // built on first use
  int32_t SkeletonSegmentCount;
  uint8_t LeafSegments = 0, UsePoseMatrices = 0;
  float JointSize = 1.0f;
  int32_t PickViewport[2] = {};
  bool IntersectFace(CVector a, CVector b, const CFace* face);
  bool IntersectFaceSc(CVector a, CVector b, const CFace* face, float scale);
  bool IntSegment(CVector a, CVector b, CVector p);
  // Appends one skeleton segment; false (nothing stored) when the table is full.
  bool AddSkeletonSegment(const QORSkeletonSegment& segment);
  // True when p, projected through the render API, lies within radius
  // (scaled to pixels at its depth) of the screen point (x, y).
  bool TestCubeVect(CVector p, float radius, int x, int y);
  // A circle of the given world radius around the projected centre, with a
  // black outline, as 2D lines at the centre's depth pulled `shift` scene units towards the viewer.
  void DrawCircle(CVector centre, float radius, float r, float g, float b);
  void DrawCircle(CVector centre, float radius, float r, float g, float b, float shift);
  // Pick rays from origin through the screen point (x, y) against a mesh's
  // calculated faces, or against a cube of the three full sizes at position.
  bool GetObject(CObject3D* mesh, float x, float y, CVector origin);
  bool TestCube(CVector position, float sx, float sy, float sz, float x, float y, CVector origin);
  // The skeleton segments of node's subtree (tree_overlay.cpp): from the
  // root of a call that is not nested the bone matrices are refreshed (the
  // saved pose with UsePoseMatrices) and the table emptied; each bone runs
  // from its joint to a child's pivot under the parent's matrix, a node
  // without children gives a point segment (a childless child one more
  // with LeafSegments). Each node once per walk; matrix is passed along.
  void CalcSegmentsNode(CTree* tree, CNode* node, const CMatrix& matrix);
  void CalcSegmentsNode(CTree* tree, CNode* node, const CMatrix& matrix, int nested);
  // Yellow circles of 0.5 JointSize at the start of every segment.
  void AfficheTreeNodes(CTree* tree, const CMatrix& matrix);
  // The approximate box of every node of the tree from the vertices whose
  // first or second bone it is (the mesh's world positions): a node with
  // one child keeps its bone's axis and length (placed by the bone
  // matrices and matrix) and, as every half-size, scale x the largest
  // distance from the bone's line of those vertices nearer its end;
  // others an axis-aligned box around the joint, axis (0, 1, 0). boxData:
  // axis [0..2], length [3], half-sizes [4..6] and their copy [7..9].
  void CalcApproxCubes(CTree* tree, const CMatrix& matrix, CObject3D* mesh, float scale);
  // Mesh preparation (meshprep.cpp). Fix_bugs gives a vertex the first bone
  // most of its edge neighbours have (more than two of them, bones 0 to 31;
  // at most 128 neighbours counted); true when a vertex changed.
  bool Fix_bugs(CObject3D* mesh);
  // Prepares a mesh as a cloth: pinned low vertices, rest positions, turned
  // positions, cloth state arrays and the edge springs with their lengths.
  void MakeObjectDoingLikeClothe(CObject3D* mesh);

  // ---- visibility side files (pvs.cpp) ----
  // SavePVS: 0, or -1 when a side file could not be written. LoadPVS: true
  // when both files were read and their table fits the world objects; a
  // refused file (message in PVSError) leaves the tables as they were.
  uint8_t* PvsTable = nullptr;  // n x n bytes over the n world objects
  int32_t PvsCount = 0;         // n
  uint8_t* ShadowGrid = nullptr;
  int32_t ShadowGridCells[3] = {};
  CVector ShadowGridMin{0, 0, 0}, ShadowGridMax{0, 0, 0};
  char PVSError[160] = {};
  int SavePVS(const char* path);
  bool LoadPVS(const char* path);
  void FreePVS();
  // ---- lighting walks and the sun test (scene/lighting/) ----
  // Per world object marks of the lighting walks: visibility (1 seen from
  // the walk's start, 0 not, -1 taken in by a footprint), light (1 reached
  // by the light at hand) and the link depth a PVS walk reached it at.
  int32_t VisibilityMark[QOR_MAX_OBJECTS];
  int32_t LightMark[QOR_MAX_OBJECTS];
  int32_t LinkDepth[QOR_MAX_OBJECTS];

  // ---- precomputed lighting (scene/lighting/) ----
  // Light trees: BSPLights[i] of light i (lights from 256 on get none),
  // DaylightBSP of the sun. LightGenerator[0] is the accumulator of one
  // tree build; LightPortions[0] holds the silhouette edges of one batch.
  float LightReach = 12.0f;      // the light reach unit
  float LightScale = 1.0f;       // K of the attenuation
  int32_t LightingStep = 0;      // next step of the incremental computation
  int32_t NextLightmap = 8;      // first number the threaded computation hands out
  int32_t* RandomShadowTable = nullptr;  // 128 x 128, made once
  int32_t FindLightsDepth = 4;
  CList<uint32_t> FoundLights;   // light | distance << 16 | depth << 24
  uint8_t LightTaken[QOR_MAX_LIGHTS];
  int32_t AddedLightMark[QOR_MAX_OBJECTS];
  // The world object holding each light, plus one (0: none), recorded by
  // the light's tree build.
  int32_t LightHolderPlusOne[QOR_MAX_LIGHTS];
  int LightHolder(int light) const {
    return light >= 0 && light < QOR_MAX_LIGHTS ? LightHolderPlusOne[light] - 1 : -1;
  }
  int32_t WorldBufferWords[QOR_MAX_OBJECTS][3];  // read by the vertex-buffer builder; 0 after a lightmap
  int32_t LightingWorkers;   // workers the last threaded computation ran on
  double LightingPoolSeconds;  // how long its maps took on them, with the upload that overlaps them
  // Shadow-baking switch: the lightmaps sample the light trees on a grid
  // (nothing in the player sets it; construction and every load clear it).
  uint8_t ShadowBaking;
  // The workers' copies of the light trees (DuplicateBaseBSP): SunBspWork[k]
  // of the sun's and LightBspWork[k][i] of light i's for worker slot k.
  static constexpr int LIGHT_TREE_COPIES = 32;
  CBSPLight* SunBspWork[LIGHT_TREE_COPIES];
  CBSPLight** LightBspWork[LIGHT_TREE_COPIES];
  int32_t LightBspWorkCount;  // lights each LightBspWork entry holds
  // Vegetation shadow maps (lighting_vegetation.cpp): the map of vegetal i
  // in VegetationShadowMapsTable[i] (m x m bytes), its side here, its
  // texture VegetalShadowBase + i.
  int16_t VegetalShadowSides[QOR_MAX_OBJECTS];
  int32_t VegetalShadowBase = 1700;
  int32_t VegetalShadowQuality = 1;
  int32_t VegetalShadowJobs = qor::JOB_NO_LIMIT;  // maps baked at once (1: one after the other)
  int32_t DynamicVegetalShadows = 0;
  CContextEffectParameters* VegetalShadowContext;  // owned, made on first use

  // ---- camera, fog and the draw marks of a frame (clones.cpp) ----
  // One sort entry: objects are sorted by key, largest first.
  struct sort_value {
    float key;
    int index;
  };
  int32_t FogMode = 0;
  float FogValues[3] = {};
  uint8_t InverseCulling = 0;
  CVector DrawCamera{0, 0, 0}, DrawTarget{0, 0, 0};
  uint8_t WorldDrawTag[QOR_MAX_OBJECTS], AddedDrawTag[QOR_MAX_OBJECTS];
  uint8_t AddedDrawFlat[QOR_MAX_OBJECTS];  // drawn flat after the rest

  // ---- the whole-scene draw (scene/draw/; its state in scene/draw/draw_frame.h) ----
  QORDrawFrame* Frame;  // made on first use by the drawing library, freed through its hooks
  void SetCamera(const CVector& camera, const CVector& target);
  void SetFog(int mode, float a, float b, float c);
  void SetInverseCulling(bool on) { InverseCulling = on ? 1 : 0; }
  void SetShadowVolumeLength(float length) { ShadowVolumeLength = length; }
  void resetClone(int n);
  void resetClones();
};

// The added-object attribute text (attributes.cpp). FSM_Execute rebuilds
// the object's drawing, impostor, level-of-detail and light switches from
// its text; it keeps no state between calls, so loaders on other threads
// may run it on their own scenes.
void FSM_Execute(QOR* scene, int n, unsigned int unused);
int FSM_Cmp(QOR* scene, int n, const char* keyword);
char* ConvertAnimString(char* text);
int str_icmp_match(const char* text, const char* keyword);
int str_get_int(const char* text, int* out);
int str_get_float(const char* text, float* out);

extern QOR Scene;
extern QOR* ActualScene;

// The render API's texture and lightmap containers are one per process:
// loads running on several threads take turns at them under this lock.
std::recursive_mutex& RenderUploadLock();

// A new mesh (the caller frees it) of the outlines of the mesh seen from
// the front and from a third and two thirds of a turn about the vertical
// axis, at the mesh's position and rotation; null for a mesh without
// vertices.
CObject3D* Create3DSilhouette(QOR& s, CObject3D* mesh);

// Per-face collision data of a mesh at script start: its faces linked, its
// vertices placed, and each face's radius coefficient, the largest distance
// of its corners from their mean. The centres are not stored: the face's
// corner area holds its texture coordinates, and the collision tests take
// the centre from the placed corners.
void PrecalcObjCoef1(CObject3D* o);
// The objects' bounds, radii and face coefficients as a script starts:
// every world object, and every added object that collides (with its
// second mesh, placed as the object).
void PrepareObjectsForScript(QOR& s);

// Halves the smaller side m = min(w, h) while it is above 1, adding w x h
// of each level before halving both sides; answers the last m and the sum.
int mipmapmem(int w, int h, int64_t* sum);
// Polar coordinates of a direction: u from the longitude (turned by offset,
// radians) over [0, 1), v from the latitude, 0 at the south pole and 1 at
// the north. Answers 1 only for a direction with x = 0 and z > 0.
int ConvertCoo(CVector v, float offset, CVector2* uv);
// (cos a x + sin a y, cos a y - sin a x).
CVector2 rotate(CVector2 p, float angle);
// Copies a key-frame store into another, tracks included (dst's own tracks
// are freed first; dst gets copies, since each store frees its tracks).
// False, with dst left without tracks, when src's key count is out of range
// or memory runs out.
bool copyAnim(anim_class* dst, const anim_class* src);
// The light rotation of the four-shadow-map technique; identity at start.
extern CMatrix MATRIXROTATIONLIGHTFOURTY;
// Makes a new secondary scene draw with the built-in effects of source:
// every effect holder but the whole-scene shadow one (40) and the spot-light
// map one (160) is shared. The holders stay owned by source.
void MOVQORSHADERS(QOR* destination, QOR* source);

// The process-wide shadow multiplier vector, (0, 10, 0) at start.
extern CVector VECTOR_MULTI;
// Lightmap size of a new scene (texels per side of a full tile).
extern int DEF_SIZE_LIGHTMAP_INIT;
