#pragma once
// The whole-scene draw's state of a scene (QOR::Frame): the switches
// scripts set for it, the per-frame tables its phases fill and read (mirror
// planes, added-object order, light marks, secondary-scene order), the
// active effect slots and the six effect contexts, and the per-object draw
// fields that meshes do not carry. Only the draw units and their tests
// include it.
#include <cstdint>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

class CTextureAPIContainer;
struct Fonction;

// What scripts are told is being drawn: 0 ambient, -666 daylight, 1 light.
extern int32_t globalActualLight;

constexpr int QOR_MIRROR_PLANES = 128;
constexpr int QOR_LIGHT_DONE = 8192;
constexpr float QOR_OUTDOOR_RADIUS = 32.0f;
constexpr float QOR_DEFAULT_PENUMBRA = 0.042f;
// A point cloud's sprite: its side in the view's projected units at unit
// depth (the editor view's size), a square of this side over the
// projection's vertical scale in the world.
constexpr float QOR_POINT_CLOUD_SIZE = 0.082944f;

// Light slot 0 is the daylight, slot n + 1 the render API's light n: the
// API's lights and the daylight must fit.
static_assert(API_LIGHTS + 1 <= QOR_LIGHT_DONE, "lightDone holds the daylight and every API light");

// One mirror plane of the frame: the world objects lying in it, its plane
// (normalised) and the blur of its reflection.
struct refl {
  CList<int> objects;
  CPlane plane{0, 0, 0, 0};
  int32_t samples = 0;
  float step = 0.0f;
};

// The world objects a light reaches this frame.
struct wolight {
  CList<int> objects;
  bool Has(int i) const {
    for (const CElement<int>* e = objects.first; e; e = e->next)
      if (e->data == i) return true;
    return false;
  }
};

// One light table: lights in order of first appearance, each with its
// objects. Find-or-append by light number.
struct QORLightTable {
  struct Node {
    int key = 0;
    wolight value;
  };
  CList<Node*> nodes;
  Node* Find(int key) const {
    for (CElement<Node*>* e = nodes.first; e; e = e->next)
      if (e->data->key == key) return e->data;
    return nullptr;
  }
  Node& operator[](int key) {
    if (Node* n = Find(key)) return *n;
    Node* n = new Node;
    n->key = key;
    nodes.Add(n);
    return *n;
  }
  QORLightTable() = default;
  QORLightTable(const QORLightTable&) = delete;
  QORLightTable& operator=(const QORLightTable&) = delete;
  int Count() const { return nodes.count; }
  void Clear() {
    for (CElement<Node*>* e = nodes.first; e; e = e->next) {
      e->data->value.objects.Free();
      delete e->data;
    }
    nodes.Free();
  }
  ~QORLightTable() { Clear(); }
};

// The draw fields of one world or added object.
struct QORObjectDraw {
  int32_t enabled = 0;       // takes part in this frame's drawing
  int32_t drawTag = 0;       // selected in the current pass
  int32_t pvsDepth = 0;      // depth at which the portal walk reached it
  int32_t lightSlotDone[3] = {};
  uint8_t passTag = 0;       // added: drawn in daylight; world: drawn as skinned
  CVector4 VSParams{0, 0, 0, 0}, PSParams{0, 0, 0, 0};
  CVertexBuffer* effect = nullptr;     // own ambient effect, null: EFFECT_SCRIPT_AMBIENT
  CVertexBuffer* effectLit = nullptr;  // own daylight effect, null: EFFECT_SCRIPT_BUMPWO_D_AMB
  // Own effects of the lit passes, null: the active defaults. Light and
  // daylight under stencil volumes and single maps, then under the direct
  // and soft maps.
  CVertexBuffer *effectLight = nullptr, *effectDayLight = nullptr;
  CVertexBuffer *effectShadowFourty = nullptr, *effectShadowOne = nullptr;
  uint8_t skipAmbient = 0;             // the object's shader context keeps it out of the ambient pass
  CVector centreOffset{0, 0, 0};       // from the origin to the point tested for daylight
  float shadowConeRadius = 0.0f;       // radius factor of the eye-in-shadow cone of a caster
};

struct QORDrawFrame {
  // ---- switches (scripts, scene options)
  int32_t forcedShadowTechnique = -1;
  int32_t shadowMapFlags[5] = {};
  uint8_t ambientOnlyWorld = 1;
  uint8_t unregistered = 0;
  uint8_t virtualized = 0;
  uint8_t drawDaylight = 1, drawLights = 1;
  uint8_t outdoorScene = 0;
  int32_t drawAddedLight = -1;
  int32_t addedLightMode = 0;
  int32_t drawAddedLights[3] = {-1, -1, -1};  // the lights drawAddedLight's slots name
  int32_t pointShadows = 0;
  int32_t textureBase = 0;
  int32_t skipDaylightShadow = 0;
  int32_t outdoorPresent = 0;
  int32_t shadowMania = 0;  // the call's value, never below 0
  // ---- water
  int32_t waterTexture = 0;
  float waterLevel = 0.0f;
  CVector waterAspect{1, 1, 0};
  CVector4 waterParams{0.05f, 0.01f, 0.03f, 0.015f};
  CVector4 waterParams2{8.0f, 1.0f, 5.0f, 5.0f};
  CVector4 waterParams3{0, 0, 0, 0};
  // ---- reflections
  CPlane reflectionPlane{0, 1, 0, 0};
  int32_t reflectionTexture = -6;
  int32_t reflectionTarget = 50043;
  refl reflectionPlanes[QOR_MIRROR_PLANES];
  int32_t reflectionPlaneCount = 0;
  int32_t droppedMirrorPlanes = 0;  // distinct planes past the table this frame
  // ---- clones
  int32_t actualClone = -1;
  // Set to 1 before a clone's pre-shader runs; a pre-shader that clears it
  // keeps the clone from being drawn. temporaryCloneWO is the object drawn
  // for the clone (the pre-shader may change it; negative: the clone's own).
  uint8_t actualCloneDraw = 0;
  int32_t temporaryCloneWO = -1;
  CVector4 cloneVSParams{0, 0, 0, 0}, clonePSParams{0, 0, 0, 0};
  // ---- camera and placement of the scene as a secondary scene
  CVector eyePosition{0, 0, 0}, targetPosition{0, 0, 0};
  CMatrix viewMatrix;
  CVector baseRotation{0, 0, 0}, baseTranslation{0, 0, 0};
  CMatrix baseMatrix;
  // ---- the render API's containers as qor_draw::Draw found them
  CTextureAPIContainer* savedTextureContainer = nullptr;
  CTextureAPIContainer* savedLightmapContainer = nullptr;
  // ---- per-frame tables
  QORLightTable lightTables[3];
  int32_t stencilClean = 0;
  CVector exteriorMulti{0, 10, 0};
  // Texture number of the shadow map; the four maps of a light are this
  // number and the three below it: textures -10 to -13 read the secondary
  // surfaces 50047 to 50050, which the player makes 1024 square at start.
  int32_t shadowMapTexture = -10;
  // Secondary surface that receives the polar map of a light's four maps, 0
  // none (activateFourtyProbe).
  int32_t fourtyProbeTarget = 0;
  float fourtyFov = 144.0f, fourtyAspect = 1.0f;  // of the four-map passes
  int32_t fourtyMode = 0;                         // 2 while techniques 2 and 3 draw four maps
  // The map coordinates of each of the last four maps (from world space)
  // and the light they were drawn from, for the polar fold.
  CMatrix fourtyMaps[4];
  CVector fourtyLight{0, 0, 0};
  // Soft penumbra factor of each API light (setShadowsInteriorPenumbra).
  float interiorPenumbra[API_LIGHTS];
  // setVarsLights: its own pair of VECTOR_MULTI's x and z for the lights.
  int32_t varsLightsOn = 0;
  float varsLightsX = 0.00125f, varsLightsZ = 0.00025f;
  // The spot maps' reach UpdateShaderSpot last handed over (0: none yet).
  float spotRadius = 0.0f;
  float shadowFar = 10000.0f;  // depth along the view past which outdoor casters throw no volume
  // ---- script hooks of the lit passes (null: none) and the record they read
  Fonction *preShaderExterior = nullptr, *preShaderLighting = nullptr;
  Fonction *afterShaderExterior = nullptr, *afterShaderLighting = nullptr;
  Fonction *preShaderAfterClones = nullptr, *preShaderAfterTime = nullptr;
  // Around each light the added objects carry (qor_draw::DrawDynamicLighting).
  Fonction *preShaderDynamic = nullptr, *afterShaderDynamic = nullptr;
  // Run by the interior-reflection pass (setFuncDrawReflectionInterior).
  Fonction* interiorReflection = nullptr;
  // Script switches of the light and environment passes.
  uint8_t envMappingInLight = 0;  // environment mapping in the light passes
  uint8_t drawEachEnviro = 1;     // the environment pass runs
  float lightDrawThreshold = 4.9f;
  // Script distances and switches of the visibility and shadow passes.
  float lodDistance = -1.0f;         // -1: no level-of-detail distance
  float clipping = 1.0f;             // factor of the visibility tests
  uint8_t shadowLOD[2] = {0, 0};     // level of detail in the shadow maps: general, interior
  uint8_t cloneShadows = 0;          // clone shadows are being drawn
  int32_t cloneShadowWO = -1;        // the world object they are mapped to
  // Light-drawing methods of the scene draw and the dynamic-light passes
  // (-1 the default), and the single-light optimisation of the shadows.
  int32_t staticLightMethod = -1, dynamicLightMethod = -1;
  uint8_t singleLightOptimisation = 1;
  // Shadow and exterior switches of scripts.
  CMatrix shadowMapMatrix = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};  // main shadow-map reference
  float builtinShadowDistance = 0.0f;     // distance of the generic single shadow map, 0 its own
  uint8_t clonesInShadowMap = 1, clonesInFourty = 1;
  float exteriorReflectionOcclusion = 1.0f;
  uint8_t noExteriorReflections = 0, noExteriorShadows = 0;
  uint8_t aggressiveOcclusion = 1;
  // The script mirror plane: its frame mark (-1 none set), whether it was
  // set with inverted culling, and the region it reflects.
  int32_t reflectionPlaneMark = -1;
  uint8_t scriptReflection = 0;
  CVector reflectionBox[2] = {{0, 0, 0}, {0, 0, 0}};
  // Those lights reach every object in their range (1) or only the world
  // objects within dynamicLightDepth links of the one holding the light.
  uint8_t fullDrawDynamicLight = 0;
  int32_t dynamicLightDepth = 2;
  int32_t preShaderLightIndex = 0, preShaderShadowing = 0, preShaderDetails = 0, preShaderLightType = 0;
  int32_t lightDone[QOR_LIGHT_DONE] = {};
  int32_t visibleLights[API_LIGHTS] = {};
  int32_t visibleLightCount = 0;
  QOR::sort_value addedOrder[QOR_MAX_OBJECTS] = {};
  int32_t addedOrderCount = 0;
  QOR::sort_value secondaryOrder[QOR_MAX_OBJECTS] = {};
  int32_t secondaryOrderCount = 0;
  int32_t frameTarget = 13;  // render target at entry
  CMatrix frameView;         // view matrix at entry
  // World side of a point cloud's sprites this frame: QOR_POINT_CLOUD_SIZE
  // over the projection's vertical scale, so that the maps' casters match
  // the sprites the view draws.
  float framePointSide = 0;
  // The mark of the frame the base pass began last, new for each frame of
  // any scene, so caches made during a frame know when they went stale.
  uint32_t frameMark = 0;
  // ---- active effect slots
  CVertexBuffer *EffectWater = nullptr, *EffectWater2 = nullptr, *EffectWaterAmb = nullptr;
  CVertexBuffer *EffectWaterOne = nullptr, *EffectWaterOneSoft = nullptr;
  CVertexBuffer *EffectBump2 = nullptr, *EffectBumpWO = nullptr, *EffectBumpWOA = nullptr;
  CVertexBuffer *EffectBumpWOD = nullptr, *EffectBumpWODMix = nullptr;
  CVertexBuffer *EffectBumpWOMorph = nullptr, *EffectBumpWOAMorph = nullptr, *EffectBumpWODMorph = nullptr;
  CVertexBuffer* EffectBumpWODMixMorph = nullptr;
  CVertexBuffer *EffectBumpEnvmap = nullptr, *EffectBumpEnvmapMorph = nullptr;
  CVertexBuffer *EffectMorphEmpty = nullptr, *EffectMorphPlain = nullptr;
  // Added objects and clones of the buffers' own lit effect: null for that
  // effect, a receiver of the maps while a light's maps are bound.
  CVertexBuffer *EffectAdded = nullptr, *EffectAddedMorph = nullptr;
  // Shadow-map casters of plain, morphing and skinned meshes.
  CVertexBuffer *EffectShadowMapping = nullptr, *EffectShadowMappingMorph = nullptr;
  CVertexBuffer* EffectShadowMappingTree = nullptr;
  CVertexBuffer* EffectShadowMappingPoints = nullptr;
  // ---- effect contexts
  CContextEffectParameters ctxSmoothing00, ctxSmoothingTex, ctxSmoothing1, ctxSmoothing2, ctxSmoothing4,
      ctxSmoothingAmbient;
  // ---- per-object fields
  QORObjectDraw world[QOR_MAX_OBJECTS];
  QORObjectDraw added[QOR_MAX_OBJECTS];
  uint32_t materialContextPasses = 0;  // the passes some material has a shader context for
  uint8_t worldSmoothing[QOR_MAX_OBJECTS] = {};  // 1: drawn with the smoothed effects
  int16_t addedUnlit[QOR_MAX_OBJECTS] = {};      // negative: drawn without a light
  // Messages of refusals (a secondary scene too large to place).
  char note[160] = {};

  QORDrawFrame() {
    for (float& p : interiorPenumbra) p = QOR_DEFAULT_PENUMBRA;
    viewMatrix.Id();
    baseMatrix.Id();
    frameView.Id();
  }
};

// Switches the scene keeps elsewhere, by the names the draw uses:
// waterEffect and waterBump are Settings.waterEffect[0] and [1] (options
// 30, 31, 36), skipPlainWorld is Settings.stencilPassEnabled (options 19,
// 20), drawAddedInBase is Settings.addedShadowPass (options 8, 7),
// reflectionMode is QOR::ReflectionMode, waterScaling WaterEffectScaling,
// ambient AmbientColor, ambientSecond InteriorColor, dayLightColor
// DaylightColor, dayLightVector SunDirection, shadowTechnique ShadowMethod,
// secondaryList RegisteredScenes, inverseCulling InverseCulling.

// The scene's draw state, made on first use.
QORDrawFrame& DrawFrameOf(QOR& scene);

// The three light numbers of an object: its first three static lights.
void ObjectLights(const CObject3D* o, int out[3]);
// Kind of an object (0 solid, 2 outdoor, 55 never drawn plain).
int ObjectKind(const CObject3D* o);

// The technique the frame draws with: ShadowMethod clamped to 0..3.
int DrawTechnique(const QOR& scene);

// Names of the active slots, for tests and the log.
enum : int { QOR_TECHNIQUE_STENCIL = 0, QOR_TECHNIQUE_SHDMAP = 1, QOR_TECHNIQUE_DIRECT = 2, QOR_TECHNIQUE_SOFT = 3 };
