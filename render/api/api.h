#pragma once
// The render API: one object (`Render`) through which all drawing code sets
// render states, matrices, lights and textures, with its frame cycle and the
// 24 secondary surfaces. It reaches the GPU only through the MTL* bridge.
#include <cstdint>
#include <vector>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/matrix.h"
#include "foundation/reserved.h"
#include "foundation/zerodefault.h"
#include "render/api/lightmap_atlas.h"
#include "render/api/vertexbuffer.h"

struct IMAGE_DATAS;
class CContextEffectParameters;

// A fixed per-group callback of DrawVertexBuffer: given the group's texture,
// second texture, lightmap pages and part, it answers a texture number (or,
// for the filter, non-zero to draw the group).
typedef int (*FixedContextCallback)(int nt, int nt2, int nl, int nlv, int part);
struct CFace;
struct CVertex;
struct CLightmap;
class CCollisionMesh;

constexpr int API_STATES = 256;

// Ids of the render states the API tracks in `States`.
enum : uint8_t {
  STATE_LIGHTMAP_PAGES = 66,        // lightmap atlas pages, 1..15
  STATE_SHADOW_VOLUME = 67,         // untracked until the shadow-volume drawing marks it
  STATE_MAX_TEXTURE_SIDE = 68,      // largest texture side in texels
  STATE_LIGHT_GEOMETRY = 69,        // draws the light-projection and light-shadow geometry
  STATE_SHADOW_TECHNIQUE = 70,      // shadow-volume technique
  STATE_SHADOW_VOLUME_FLAG = 72,    // flag kept by the shadow-volume kind (94 sets, 95 clears)
  STATE_BUMP_SPECULAR_OPTION = 73,  // bump/specular pass option
  STATE_RENDER_TARGET = 74,         // current render target: API_SCREEN_TARGET or a secondary id
  STATE_ENVMAP_MODE = 75,           // environment-map mode
  STATE_PASS_MODE = 76,             // value 0..3 kept by PARAM_PASS_MODE
  STATE_SECONDARY_ASPECT = 77,      // secondary-surface aspect rule
  STATE_BLEND = 78,                 // blending mode 0..5
  STATE_CULL = 80,                  // culling: 0 clockwise, 1 counter-clockwise, -1 off or unknown
  STATE_DEPTH_MODE = 81,            // last depth-mode value sent
  STATE_VIDEO_FLAG = 82,            // flag kept by PARAM_VIDEO_FLAG
  STATE_STENCIL_DEPTH_TEST = 85,    // depth test during stencil passes
  STATE_LIGHTMAP_PATCH = 86,        // lightmap patch option
  STATE_TEXTURE_32BIT = 87,         // textures through the 32-bit path
  STATE_TEXTURE_MIPMAPS = 88,       // build mip-maps for new textures
  STATE_TEXTURE_OPTION = 89,        // texture creation option bit 2
  STATE_TEXTURE_FLAG = 90,          // flag kept by the texture options (11 sets, 12 clears)
  STATE_ANIMATED_BUMP = 98,         // animated bump selector
  STATE_GROUP_LAYERS = 100,         // group blending layers
  STATE_ENVMAP_ORDER = 101,         // environment-map texture order
  STATE_SWITCH_FLAG = 102,          // flag kept by PARAM_SWITCH (ENABLE sets, DISABLE clears)
  STATE_SPARE_FLAG = 103,           // flag kept by PARAM_SPARE_FLAG
  STATE_STENCIL_PASS = 104,         // stencil pass mode: the last kind-9 stencil value
  STATE_BLENDED_QUADS = 105,        // blended 2D quads toggle
  STATE_VIDEO_STARTED = 106,        // set by the first video initialisation
};

// The kinds of SetParams(kind, value). The values are the script language's
// own constants (BLEND_ON, PRIMARY, STENCIL ...); kinds not named here, and
// values a kind does not list, change nothing. The textures and surfaces
// the engine keeps for itself are named in foundation/reserved.h.
enum SetParamsKind : int {
  PARAM_DEPTH = 1,             // depth mode, sent to the back end as is
  PARAM_CULL = 4,              // 0 off, 4 clockwise, 5 counter-clockwise
  PARAM_STAGE0_COMBINE = 5,    // 96 stage 0 adds the diffuse colour, 6 it does not
  PARAM_BLEND = 6,             // blending mode
  PARAM_TEXTURE_OPTIONS = 7,   // options of textures made from now on
  PARAM_SECONDARY = 8,         // secondary surfaces on, off, count, aspect
  PARAM_TARGET = 9,            // render target or stencil pass
  PARAM_LIGHTING = 10,         // 1 lighting on
  PARAM_DEPTH_BIAS = 11,       // depth bias
  PARAM_STENCIL = 12,          // stencil code, sent to the back end as is
  PARAM_STAGE1_COMBINE = 14,   // 96 stage 1 adds the second texture, 6 it does not
  PARAM_SPECULAR = 15,         // 0 off, 1 on, 67 on with lighting
  PARAM_ENVMAP_MODE = 16,      // 63 one light, 64 two lights and ambient
  PARAM_LIGHT_GEOMETRY = 17,   // 65 draws the light-projection geometry, 66 does not
  PARAM_GROUP_LAYERS = 18,     // blending layers of a group
  PARAM_ENVMAP_ORDER = 19,     // 68 "Tex" from stage 1 and "Env" from stage 0
  PARAM_BUMP_OFFSET = 20,      // first texture number of the bump maps
  PARAM_ALPHA_TEST = 21,       // alpha-test switch or reference
  PARAM_VIDEO_FLAG = 22,       // flag sent around the video set-up
  PARAM_SCENE_OPTION = 23,     // sent by the scene's set-up; no effect here
  PARAM_SHADOW_VOLUMES = 24,   // shadow-volume technique
  PARAM_BUMP_HEIGHT_OFFSET = 25,  // first texture number of the height maps; no effect here
  PARAM_HORIZON_OFFSET = 26,   // first texture number of the horizon maps; no effect here
  PARAM_VIDEO_OPTION = 27,     // sent around the video set-up; no effect here
  PARAM_PASS_MODE = 28,        // 82, 81, 83, 84: kept value 0..3
  PARAM_LIGHTMAP_PATCH = 29,   // 86 lightmap patches keep CPU copies, 87 drop them
  PARAM_SPARE_FLAG = 30,       // 0 or 1, kept
  PARAM_BUMP_SPECULAR = 33,    // 92 / 93: bump and specular pass option
  PARAM_LIGHTMAP_PAGES = 35,   // lightmap atlas pages, 1..15
  PARAM_SWITCH = 36,           // ENABLE / DISABLE, kept
};

constexpr int API_SECONDARY = 24;
constexpr int API_FIRST_SECONDARY = MTL_FIRST_SECONDARY_ID;
constexpr int API_SCREEN_TARGET = 13;
constexpr int API_LIGHTS = 1024;
// Light number of the spare record (never a light of the table).
constexpr int API_SPARE_LIGHT = API_LIGHTS;
constexpr int API_TEXTURE_SLOTS = 4096;
constexpr int API_STAGES = 8;

// ---------------------------------------------------------------- states

struct CState {
  int32_t value = 0;
  int32_t saved = 0;
  int32_t tracked = 0;
};

struct CStatement {
  CState States[API_STATES];
  void add(uint8_t id) { States[id].tracked = 1; }
  void add(uint8_t id, int v) { States[id] = {v, v, 1}; }
  void set(uint8_t id, int v) {
    if (States[id].tracked) States[id].value = v;
  }
  int getState(uint8_t id) const { return States[id].tracked ? States[id].value : RS_UNKNOWN; }
  void save();
  void restore();
  void clear();
};

// ---------------------------------------------------------------- lights

struct CMaterial {
  CRGBA Ambient{1, 1, 1, 1}, Diffuse{1, 1, 1, 1}, Specular{1, 1, 1, 1};
  int Power = 20;
  // Null-safe: a missing material ignores the call.
  static void setAmbient(CMaterial* m, float r, float g, float b, float a);
  static void setDiffuse(CMaterial* m, float r, float g, float b, float a);
  static void setSpecular(CMaterial* m, float r, float g, float b, float a);
  static void setPower(CMaterial* m, int p);
};

// A light's zero bytes are the default light (off, black, casting shadows),
// and the record has no initialisers: the 1,024-light tables of the render
// API and of a scene are not written when their owner is made in zeroed
// storage. LightRecord{} is the default light.
struct LightRecord {
  CVector Position;
  float Color[3];
  float Attenuation;
  float Range;
  uint8_t Directional;
  int32_t Enabled;
  CRGBA Diffuse;
  CRGBA SavedDiffuse;
  CRGBA Specular;
  qor::ZeroDefault<int32_t, 1> CastsShadow;
};

// ---------------------------------------------------------------- textures

struct CTextureInfo {
  int32_t slot = 0;
  int32_t option = 0;
  int32_t reserved = 0;
  int32_t larger = 0;
  int32_t width = 0, height = 0;
};

class CTextureAPI {
 public:
  CTextureInfo Info;
  int32_t MipMapped = 0;
  char* Group = nullptr;
  CMaterial* Material = nullptr;
  CList<int> References;
  uint8_t Clone = 0;
  // Every texel is opaque white (known from the pixels it was made from; any
  // later change of its pixels clears it).
  uint8_t White = 0;
  int32_t Id = -1;

  void create(int w, int h, const uint8_t* src, int sw, int sh, int keepAlpha, int option, int mip) {
    create32(w, h, src, sw, sh, keepAlpha, option, mip);
  }
  void create32(int w, int h, const uint8_t* src, int sw, int sh, int keepAlpha, int option, int mip);
  void createBump(const uint8_t* heights, int w, int h, float scale);
  void modifyRGB(int x, int y, int w, int h, const uint8_t* rgb);
  void modifyRGBA(int x, int y, int w, int h, const uint8_t* rgba);
  void release();
  int getApiID() const { return Id; }
  void* get() const;
  const CTextureInfo* getTextureInfo() const { return &Info; }
  // Copies every field of `from` except the slot number; marks a clone.
  void copyFrom(const CTextureAPI& from);
};

// Mip levels of a w x h texture: the smallest k >= 1 with min(w, h) >> k <= 1.
int MipLevels(int w, int h);
// Next mip level of a 4-byte-per-texel image (malloc'd, the caller frees).
uint8_t* CreateMipMap(const uint8_t* src, int w, int h, int bpp);

class CTextureAPIContainerBase {
 public:
  CList<CTextureAPI*> List;
  CTextureAPI** Slots = nullptr;
  char* GroupName = nullptr;
  class C3DAPIBASE* Owner = nullptr;

  ~CTextureAPIContainerBase();
  void init(C3DAPIBASE* api) {
    Owner = api;
    GroupName = nullptr;
  }
  bool is(int n) const { return get(n) != nullptr; }
  CTextureAPI* get(int n) const;
  // Null when no slot is free or n is not a slot number.
  CTextureAPI* newRef();
  CTextureAPI* addRef(int n);
  void del(int n);
  void delAll();
  void clean();
  void setGroup(char* name) { GroupName = name; }
  char* getGroup() const { return GroupName; }

 protected:
  CTextureAPI* place(int n);
  void forget(CTextureAPI* t);
};

class CTextureAPIContainer : public CTextureAPIContainerBase {
 public:
  // Return the new slot, or -1 when none is free.
  int add(int w, int h, const uint8_t* src, int sw, int sh, int flags);
  void create(int n, int w, int h, const uint8_t* src, int sw, int sh, int flags);
  int addBump(const uint8_t* heights, int w, int h, float scale);
  void createBump(int n, const uint8_t* heights, int w, int h, float scale);
  CTextureAPI* clone(int n, int from);
  int addclone(int from);
  void modifyRGB(int n, int x, int y, int w, int h, const uint8_t* rgb);
  void modifyRGBA(int n, int x, int y, int w, int h, const uint8_t* rgba);
};

// ---------------------------------------------------------------- the API

struct CViewport {
  float x = 0, y = 0, w = 0, h = 0, minz = 0, maxz = 1;
};

class C3DAPIBASE : public CStatement {
 public:
  // frame measures
  float FramesPerSecond = 0.0f;
  // Vertices, indices / 3, index room / 3 and draws since BEGIN. 64 bits:
  // a tool or a capture that draws without ending frames never resets them.
  int64_t FrameCounters[4] = {};
  // surface selection and state members
  int32_t ActiveSecondary = -1;
  int32_t BumpTextureOffset = 1;
  uint8_t StencilAvailable = 0;
  // Built-in shadow volumes the view clips away whole are not sent to the
  // driver (see volume_reach.h); off, every volume is drawn.
  bool CullShadowVolumes = true;
  uint8_t LightingEnabled = 0;
  uint8_t SpecularEnabled = 1;
  int32_t SecondaryCount = 0;
  uint8_t SecondaryEnabled = 0;
  int32_t AlphaTestEnabled = 0;
  float AlphaReference = 0.0625f;
  int32_t Stage0AddsDiffuse = 0, Stage1AddsSecond = 0;
  int32_t ScreenProjWidth = -1, ScreenProjHeight = -1;
  int32_t DisplaceTextureOffset = 0, HorizonTextureOffset = 0;
  int32_t TextureTranslate = 0;
  // secondary surfaces, indexed by id - 50038
  int32_t SecondaryRequest[API_SECONDARY];
  int32_t SecondaryWidth[API_SECONDARY] = {};
  int32_t SecondaryHeight[API_SECONDARY] = {};
  uint8_t SecondarySizesSet = 0;
  int32_t SecondaryAsTemporary = 666;
  int32_t SecondaryDefaultSize = 256;
  uint8_t LodEnabled = 0;
  // texture containers
  CTextureAPIContainer* Textures = nullptr;
  CTextureAPIContainer* Lightmaps = nullptr;
  CTextureAPIContainer* OwnTextures = nullptr;
  CTextureAPIContainer* OwnLightmaps = nullptr;
  // viewports
  CViewport CurrentViewport;
  CViewport SecondaryViewport[API_SECONDARY];
  uint8_t DrawingLines = 0, Flushing = 0;
  int32_t StageLightmap[2] = {RS_UNKNOWN, RS_UNKNOWN};
  // projection parameters
  int32_t RenderWidth = 1024, RenderHeight = 768;
  float ScreenRatio = 1.0f;
  float FocalDistance = 768.0f;
  float ZNear = 0.1f, ZFar = 3000.0f;
  int32_t VideoInitialised = 0;
  int32_t ClipRect[4] = {};
  // lights (the tables are the last members, see "----- lights")
  float Ambient[3] = {};
  int32_t LightCount = 0;
  // matrices
  CMatrix ViewMatrix, FlippedViewCopy, WorldMatrix, WorldMatrixCopy, ReflectionMatrix;
  CMatrix ProjMatrix, ProjMatrixCopy, EffectWorld, EffectView, EffectProj;
  CMatrix MainMatrix2D, ViewportMatrix, Matrix2D;
  int32_t StageTexture[API_STAGES];
  int32_t SavedStageTexture[API_STAGES];
  CVertexBuffer* CurrentEffect = nullptr;
  CVertexBuffer* CurrentVertexBuffer = nullptr;
  uint8_t ColourCleared = 0;
  int32_t ZBias = RS_UNKNOWN;
  uint8_t DrawingEnabled = 1;
  int32_t GroupTag = -1;
  float ScreenMargin = 0.0f;
  // The script's flip switch of the batched quads (setQuadFlip); Glow
  // clears it while it draws.
  int32_t QuadFlip = 0;
  uint8_t EffectSharing = 0;
  // ----- internal buffers and counters, made by Misc and released by MiscFree
  CVertexBuffer QuadBatch, OverQuadBatch;             // 2D quads, 512 per draw
  CVertexBuffer TriMappedBuffer, TriFlatBuffer;       // immediate triangles and quads
  CVertexBuffer TriMappedBatch;                       // immediate triangles, many per draw
  CVertexBuffer TexturedQuad, ScreenQuad;             // one-off rectangles
  CVertexBuffer LineBatch2D, LineBatch3D;             // lines, 256 per draw
  // The 2D lines again, drawn through the plain quad effect (white-marked):
  // the program of the quads they lie between stays bound.
  CVertexBuffer LineQuadBatch;
  CVertexBuffer PlaneShadowBuffer, ProjectionBuffer, ShadowVolumeBuffer;
  CVertexBuffer* ProjectionTarget = nullptr;          // where light projection writes
  int32_t QuadCount = 0, QuadsKeepDepth = 0, OverQuadCount = 0;
  // Plain quads of a white texture share the pending batch of another texture:
  // while QuadMarkWhite is raised the batch draws with QuadBatchTexture bound
  // and its white quads carry the mark the quad effects read in place of the
  // texture sample.
  int32_t QuadBatchTexture = RS_UNKNOWN;
  uint8_t QuadMarkWhite = 0;
  // Pending quads before this one were added under an earlier texture: they
  // are drawn first (SettleQuadBatch) before anything else reaches the target
  // or changes how quads draw, as a flush at the texture change would have.
  int32_t QuadSegmentStart = 0;
  int32_t LineVertexCount2D = 0, LineVertexCount3D = 0;
  int32_t WhiteTexture = -1;                          // bridge handle of the 16 x 16 white texture
  // ----- drawing a vertex buffer: per-group context
  CContextEffectParameters* EffectContext = nullptr;
  FixedContextCallback FixedContextCallbacks[7] = {};  // index = type + 1 (types -1..5)
  int32_t KeepStatesAfterDraw = 0;

  C3DAPIBASE();
  virtual ~C3DAPIBASE();
  C3DAPIBASE(const C3DAPIBASE&) = delete;
  C3DAPIBASE& operator=(const C3DAPIBASE&) = delete;

  // ----- render states
  void SetParams(int kind, int value);
  void Stating();
  void SaveStates();
  void ReloadStates();

  // ----- 2D and 3D lines, quads and batching (batch2d.cpp)
  float LineOffset = 0.0f;                       // x shift of the 7- and 8-argument 2D lines
  CVector2 QuadOffset{0.0f, 0.0f};               // added to every batched quad corner
  CVertexBuffer* OverClassQuadEffect = nullptr;  // replaces the built-in quad effects when set
  void Flush();
  // Slot n of the current container holds a texture of opaque white texels.
  bool TextureIsWhite(int n) const;
  // Whether the pending quads can stay pending when stage 0 changes to
  // texture t (one of the two textures is white); marks them when needed.
  bool KeepQuadBatch(int t);
  // Draws the pending quads added under earlier textures; the others stay
  // pending.
  void SettleQuadBatch();
  void UpdateLines();
  void SetOverClassQuadEffect(CVertexBuffer* e);
  void SetQuadDecals(float x, float y);
  void Line(float x1, float y1, float x2, float y2, float r, float g, float b);
  void Line(float x1, float y1, float x2, float y2, float r, float g, float b, float a);
  void Line(float x1, float y1, float x2, float y2, float r1, float g1, float b1, float r2, float g2,
            float b2);
  void Line(float x1, float y1, float z1, float w1, float x2, float y2, float z2, float w2, float r,
            float g, float b);
  void Line2(const CVector& p1, const CVector& p2, float r, float g, float b);
  void Line(const CVector& p1, const CVector& p2, float r, float g, float b);
  void Line(const CVector& p1, const CVector& p2, float r1, float g1, float b1, float r2, float g2,
            float b2);
  void Quad(float x, float y, float w, float h, float u1, float v1, float u2, float v2, float r, float g,
            float b, float a);
  void Quad(float x, float y, float w, float h, float u1, float v1, float u2, float v2, float r, float g,
            float b);
  void QuadDef(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3, float u1,
               float v1, float u2, float v2, float r, float g, float b, float a);
  void QuadFour(float x, float y, float w, float h, float u0, float v0, float u1, float v1, float u2,
                float v2, float u3, float v3, float r, float g, float b, float a);
  void QuadGradient(float x, float y, float w, float h, float u1, float v1, float u2, float v2, float r1,
                    float g1, float b1, float a1, float r2, float g2, float b2, float a2, int horizontal);
  void QuadTaper(float x, float y, float shift, float w, float h, float u1, float v1, float u2, float v2,
                 float r, float g, float b, float a);
  void QuadRot(float cx, float cy, float hw, float hh, float angle, float u1, float v1, float u2,
               float v2, float r, float g, float b, float a);
  void Quad2(float x, float y, float w, float h, float u1, float v1, float u2, float v2, float s1,
             float t1, float s2, float t2, float r, float g, float b, float a);
  void Glow(float x, float y, float w, float h, float step, int count, float intensity, float aspect);
  void GlowPow2(float x, float y, float w, float h, float step, int count, float intensity, float aspect);
  void BlurTmp(float x, float y, float w, float h, float du, float dv, float r, float g, float b, float a);

  // ----- video, surfaces, frame
  int InitVideo(int, int, int) { return -1; }
  int InitVideoWindowed(int w, int h, int);
  void Misc();
  void InitViewport();
  int GetWidth() const;
  int GetHeight() const;
  void SetViewport(int x1, int y1, int x2, int y2);
  void SetScissor(int x1, int y1, int x2, int y2);
  void ClearVideoAndZBuffer();
  void ClearVideoAndZBuffer(float r, float g, float b);
  void ClearVideoAndZBuffer(float r, float g, float b, float a);
  void ClearZBuffer(int, int, int, int);
  void ClearStencilBuffer();
  bool BEGIN();
  void END();
  void FlipDoubleBuffer();
  void setupRenderTexture(int slot, int w, int h);
  void cleanRenderTexture(int slot);
  void SetTileSecondary(int size);
  void SetTileSecondary(int id, int size);
  void SetTileSecondary(int id, int w, int h);
  void SetSecondaryAsTemporary(int v) { SecondaryAsTemporary = v; }
  bool IsPrimarySurface() const { return ActiveSecondary == -1; }
  void GetScreenRAW(IMAGE_DATAS* img);
  void GetDataSecondary(int id, unsigned char** pixels, int* w, int* h);
  void GetDataSecondaryFast(int id, unsigned char** pixels, int* w, int* h);
  // The RGBA pixels of texture t as a draw binds it (a main-container slot,
  // or -1 .. -21 for a secondary surface), top row first, into a buffer the
  // caller keeps between calls; false, with 0 x 0, when t names nothing.
  bool ReadTexturePixels(int t, std::vector<uint8_t>& into, int* w, int* h);
  void SetFlag(int tag) { GroupTag = tag; }
  void FreeVideo();
  void MiscFree();
  void FreeAllTextures();

  // ----- the lightmap atlas (lightmap_atlas.cpp)
  // This API's own pages, and the pages tiles and draws use now: OwnAtlas,
  // or a secondary scene's while its containers are selected (entering and
  // leaving a scene moves this pointer, nothing else).
  LightmapAtlas OwnAtlas;
  LightmapAtlas* Atlas = &OwnAtlas;
  // Frees every tile with its copies, the lightmap textures and the grids.
  void ReleaseLightmaps();
  void BeginLightmaps();
  void BeginLightmapsCache(float r, float g, float b);
  void BeginLightmapsCache3(float r1, float g1, float b1, float r2, float g2, float b2, float r3, float g3,
                            float b3);
  // An empty page with its zeroed grid at the slot; null when the slot is
  // not a container slot.
  uint8_t* CreateTextureLightmap(int slot);
  void CreateTextureLightmapCache(int slot, float r, float g, float b);
  // Reserve a standard tile, or a square of 1, 2 or 4 cells; the tile
  // number, or -1 when the container has no page left.
  int CreateNewLightmap();
  int CreateNewLightmap(int cells);
  // Upload the tile's texels: (SIZE_LIGHTMAPS x size / 4)^2 of 4 or 3 bytes.
  void PatchLightmap(int tile, const uint8_t* rgba);
  void PatchLightmapRGB(int tile, const uint8_t* rgb);
  void ReleaseLightmapBackups();
  void SetLightmap(int tile);
  void SetLightmap2(int tile);
  void SetLightmapContainer(CTextureAPIContainer* c);
  void SetTextureContainer(CTextureAPIContainer* c);
  void SetTextureGroup(char* name) { Textures->setGroup(name); }
  char* GetTextureGroup() const { return Textures->getGroup(); }

  // ----- matrices
  void SetProjection();
  void SetProjection(int w, int h);
  void SetProjection2();
  void SetProjection2(int w, int h);
  void SetProjectionFov(float fov);
  void SetProjectionFov(float fov, float aspect);
  void SetOrthoProjection(float w, float h);
  void LoadProjMatrix(const CMatrix& m);
  void LoadViewMatrix(const CMatrix& m);
  void LoadModelViewMatrix(const CMatrix& m);
  void LoadWorldMatrix(const CMatrix& m);
  void LoadWorldMatrixId();
  void LoadReflectionMatrix(const CMatrix& m) { ReflectionMatrix = m; }
  CMatrix GetViewProj() const { return EffectView * EffectProj; }
  void CalcViewProj(CMatrix* out) const;
  void SetScreenRatio(float r) { ScreenRatio = r; }
  float* GetFrustum() const;
  CVector PickVecteur(float x, float y) const;
  CVector PickVecteur(float x, float y, int w, int h) const;
  CVector4 Project(const CVector& p) const;
  CVector4 Project2D(const CVector& p) const { return Project(p); }
  void SetProjection2D(float x, float y, float w, float h, float zn, float zf, float s);
  void LoadMainMatrix2D(const CMatrix& m) { MainMatrix2D = m; }
  void LoadMatrix2D(const CMatrix& m) { EffectView = m * MainMatrix2D; }

  // ----- lights
  // The light tables come after every other member and have no
  // initialisers: in the static render API they are zero bytes the
  // constructor leaves alone (other instances clear them), and the members
  // it does write lie together on as few pages as they can.
  LightRecord Lights[API_LIGHTS];
  // One spare record past the table, never counted: the temporary light
  // that the daylight's shadow volumes are extruded from.
  LightRecord SpareLight;
  void SetSpareLight(const CVector& position, float r, float g, float b, float attenuation, float range);
  uint8_t LightDefined[API_LIGHTS];
  void SetAmbient(float r, float g, float b);
  void SetLightPoint(int i, const CVector& pos, float r, float g, float b, float attenuation,
                     float range);
  void SetLightPoint(int i, const CVector& pos, float r, float g, float b, float sr, float sg,
                     float sb, float attenuation, float range);
  void SetLightDirectionnal(int i, const CVector& dir, float r, float g, float b);
  void EnableLight(int i);
  void DisableLight(int i);
  void EnableLightSpecular(int i);
  void EnableShadowLight(int i);
  void DisableShadowLight(int i);
  void Light(const CVector& p, const CVector& n, float* r, float* g, float* b) const;
  void Light(int i, const CVector& p, const CVector& n, float* r, float* g, float* b) const;

  // ----- textures
  void CreateTexture(int n, int w, int h, const uint8_t* src, int sw, int sh, int flags);
  void CreateTexture(int n, int size, const uint8_t* src, int srcSize, int flags) {
    CreateTexture(n, size, size, src, srcSize, srcSize, flags);
  }
  int AddTexture(int w, int h, const uint8_t* src, int sw, int sh, int flags);
  int AddTexture(int size, const uint8_t* src, int srcSize, int flags) {
    return AddTexture(size, size, src, srcSize, srcSize, flags);
  }
  void CreateBumpMap(int n, const uint8_t* heights, int w, int h, float scale);
  void CreateBumpMap(int n, const uint8_t* heights, int size, float scale) {
    CreateBumpMap(n, heights, size, size, scale);
  }
  int AddBumpMap(const uint8_t* heights, int w, int h, float scale);
  int AddBumpMap(const uint8_t* heights, int size, float scale) { return AddBumpMap(heights, size, size, scale); }
  CMaterial* Material(int n);
  void DuplicateTexture(int n, int from);
  int CloneTexture(int from);
  bool IsActiveTexture(int n) const { return n >= 0 && Textures->is(n); }
  void FreeTexture(int n) { Textures->del(n); }
  int GetWidthTexture(int n) const;
  int GetHeightTexture(int n) const;
  void ModifyTextureFromMem_RGB(int n, int x, int y, int w, int h, const uint8_t* rgb);
  void ModifyTextureFromMem4_RGB(int n, int x, int y, int w, int h, const uint8_t* rgba);
  void SetTexture(int t);
  void SetTexture2(int t);
  void SetTexture3(int t) { SetTexture(2, t); }
  void SetTexture4(int t) { SetTexture(3, t); }
  void SetTexture5(int t) { SetTexture(4, t); }
  void SetTexture6(int t) { SetTexture(5, t); }
  void SetTexture7(int t) { SetTexture(6, t); }
  void SetTexture8(int t) { SetTexture(7, t); }
  void SetTexture(int stage, int t);

  // ----- multi-group buffers (multigroup.cpp)
  // A new buffer of the mesh's faces in material groups, owned by the
  // caller; null for a mesh without faces or vertices. The two-argument form
  // takes lightmap tiles from the atlas; the other from `tiles`, a
  // null-ended array (null: no tiles). AtlasTiles gives the atlas's tiles
  // as such an array (malloc'd, the caller frees it; null when empty).
  CVertexBuffer* CreateMultiGroupFrom(CObject3D* mesh, unsigned int flags);
  CVertexBuffer* CreateMultiGroupFrom(CObject3D* mesh, unsigned int flags, CLightmap** tiles);
  CVertexBuffer* CreatePointCloudVertexBuffer(CObject3D* mesh, unsigned int unused);
  CLightmap** AtlasTiles();

  // ----- drawing a vertex buffer
  void SetVertexBuffer(CVertexBuffer* vb);
  void SetEffect(CVertexBuffer* e) { CurrentEffect = e; }
  void SetEffectContext(CContextEffectParameters* ctx) { EffectContext = ctx; }
  void SetFixedContextParameters(int type, FixedContextCallback fn);
  void SetTextureTranslate(int t) { TextureTranslate = t; }
  void SetLOD(bool on) { LodEnabled = on; }
  void SetPointCloud(int t, const CVector& size);
  void DrawVertexBuffer();
  void MultiTextureShaders(CIndicesSE* g, CVertexBuffer* e);
  void DrawVertexBufferSetupSizeDest(CVertexBuffer* e, CIndicesSE* g);

  // ----- screen passes and device queries
  void Blur(float x, float y, float w, float h, float d, float r, float g, float b, float a);
  void Blur(float x, float y, float w, float h, float du, float dv, float r, float g, float b, float a);
  void DoBump(float x, float y, float w, float h, int tex, int colors, int bump, int vectors,
              float r, float g, float b, float a);
  void DoSpecular(float x, float y, float w, float h, int bump, int vectors, float r, float g,
                  float b, float a);
  int GetSurfaceActive() const;
  int CheckDevice(int what) const;
  // The PARAM_CULL and PARAM_BLEND values that give back the culling and
  // blending in force (culling off when it is not known).
  int CullParam() const;
  int BlendParam() const;

 private:
  void SetParamsCull(int value);
  void SetParamsBlend(int value);
  void SetParamsTarget(int value);
  void RebuildViewMatrices(float w, float h);
  void ViewportMatrixFrom(const CViewport& v);
  void Matrix2DFor(float w, float h);
  void Perspective(float xs, float ys);
  float AspectXs(float ys, float H, float W) const;
  int AdjustTextureFlags(int flags) const;
  int ClampSide(int side) const;
  void BumpNormals(const uint8_t* heights, int w, int h, float scale, bool flip, uint8_t* out) const;
  CVertexBuffer* CreateMultiGroupFrom(CObject3D* mesh, unsigned int flags, CLightmap** tiles, bool atlas);
};

class C3DAPI : public C3DAPIBASE {
 public:
  ~C3DAPI() override;

  // ----- immediate triangles and quads (immediate.cpp)
  void Tri_GouraudMapping(CFace* f);
  void Tri_Mapping(CFace* f);
  void Tri_MappingStokF(CFace* f);
  void Tri_MappingStok(CFace* f);
  // Tri_MappingStok of each face in turn, the faces drawn together in a few
  // draws: the same pixels as one call per face, in a fraction of the time.
  void Tri_MappingStok(CFace* const* faces, int n);
  void Triv_Mapping(CFace* f);
  void Triv_GouraudMapping(CFace* f);
  void Triv_GouraudMappingStok(CFace* f);
  void Quad_MappingStok(CVertex* a, CVertex* b, CVertex* c, CVertex* d, float r, float g, float bl,
                        float alpha);
  void Tri_Gouraud(CFace* f);
  void Tri_GouraudStok(CFace* f);
  void Tri_Flat(CFace* f);
  void Tri_Flat(const CVector& p0, const CVector& p1, const CVector& p2, float r, float g, float b);
  void Tri_Flat(const CVector& p0, const CVector& p1, const CVector& p2, float r, float g, float b,
                float a);
  void Quad_Flat(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3, float r,
                 float g, float b);
  void Tri_Gouraud2D(float x0, float y0, float x1, float y1, float x2, float y2, const CRGBA& c0,
                     const CRGBA& c1, const CRGBA& c2);
  void TriMC(float x0, float y0, float x1, float y1, float x2, float y2, float u0, float v0, float u1,
             float v1, float u2, float v2, float r, float g, float b, float a);
  void Quad0(int x, int y, float w, float h, float u0, float v0, float u1, float v1, float r, float g,
             float b);
  void QuadZ(float z, float rhw, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
             float r, float g, float b);
  void QuadZ(float z, float rhw, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
             float r, float g, float b, float a);
  void QuadRotZ(float z, float rhw, float x, float y, float w, float h, float angle, float u0, float v0,
                float u1, float v1, float r, float g, float b, float a);
  void QuadXYZ(const CVector& p, float k, float z, float rhw, float x, float y, float w, float h, float u0,
               float v0, float u1, float v1, float r, float g, float b, float a);
  void SetVertexBufferAlpha(float alpha, CObject3D* obj, const CMatrix& m);

  // ----- light shadows (light_shadows_plane.cpp, light_shadows_object.cpp,
  // light_shadows_mesh.cpp). Each builds, from light `light`'s position, the
  // shadow the caster throws and draws it with the current effect; none
  // writes past a work array or the target's capacity, and a triangle is
  // written only when its three vertices were. Nothing happens while
  // DrawingEnabled is 0.
  void LightShadowsPlaneFlat(int light, CObject3D* caster, float a, float b, float c, float d);
  void LightShadowsPlaneMapping(int light, CObject3D* caster, float a, float b, float c, float d, CVector O,
                                CVector P1, CVector P2, float u, float v);
  void LightShadowsObjectMapping(int light, CObject3D* caster, CObject3D* receiver);
  void LightShadowsObjectMapping_nT(int light, CObject3D* caster, CObject3D* receiver);
  void LightShadowsMeshMapping(int light, CObject3D* object, CCollisionMesh* mesh);
  void LightShadowsMeshMapping2(int light, CObject3D* object, CCollisionMesh* mesh);
  void LightShadowsMeshMapping2b(int light, CObject3D* object, CCollisionMesh* mesh);
  // Builds without drawing; options bit 0x10 starts the target afresh.
  void LightShadowsMeshMappingBL(int light, CObject3D* object, CCollisionMesh* mesh, unsigned int options);

  // ----- light projection (light_projection.cpp). The lit image of a caster
  // flattened onto the receiving faces that face the light, appended to
  // ProjectionTarget with one index range per texture. Mode bit 0 starts the
  // target afresh; bit 1 gives receiver texture coordinates; bit 2 (textured
  // squares on collision meshes) restricts the faces to the light's frustum
  // through the square.
  void LightProjectMesh(int light, CObject3D* caster, CCollisionMesh* receiver, int mode);
  void LightProjectObject(int light, CObject3D* caster, CObject3D* receiver);
  void LightProjectTextureMesh(int light, CVector o, float hw, float hh, CCollisionMesh* receiver, int N,
                               int mode);
  void LightProjectTexture(int light, CVector o, float hw, float hh, CObject3D* receiver, int N, int mode);
  void LightProjectTexture(int light, CVector o, float hw, float hh, CObject3D* receiver, int N) {
    LightProjectTexture(light, o, hw, hh, receiver, N, 1);
  }

  // ----- stencil shadow volumes (shadow_volume.cpp). The front faces of the
  // volume increment the stencil, the back faces decrement it.
  // DrawShadowVolume extrudes the silhouette of obj from light `light`
  // (needs StencilAvailable); the exotic form extrudes every face edge by
  // |length| after placing obj with m (positions) and o (normals).
  void DrawShadowVolume(int light, CObject3D* obj);
  void DrawShadowVolumeExotic(int light, CObject3D* obj, CMatrix m, CMatrix o, CVector viewer, float length);
};

extern C3DAPI Render;
extern int G_Multitexture;
extern double lib3d_prevdt;
extern int G_Dot3, G_PS;

// Nearest enabled light (0..63) to p, or -1; the second form leaves light n out.
int GetCloserLight(C3DAPIBASE* api, const CVector& p);
int GetSecondCloserLight(C3DAPIBASE* api, int n, const CVector& p);
// "LIGHT1".."LIGHT8" and "COUL1".."COUL8" of effect e from the eight
// enabled lights nearest to p, as the built-in lit effects get them: for
// buffers that carry an effect of their own.
void SetEffectLights(C3DAPIBASE* api, CVertexBuffer* e, const CVector& p);
// Sets "LIGHT1".."LIGHT8" to positions[0..7] and "COUL1".."COUL8" to
// colours[0..7] of effect e, each as setPoint sets it, without looking the
// sixteen names up again at every draw.
constexpr int EFFECT_LIGHTS = 8;
void SetEffectLightPoints(CVertexBuffer* e, const CVector* positions, const CVector* colours);
// The number to hand a texture binder for texture number t: slots and the
// secondary surfaces -1..-24 as they are; any other negative number (-555,
// no texture, among them) becomes a slot no container holds, so it binds
// texture id 0 and never reaches the secondary-surface table.
int BindableTexture(int t);

// Free helpers of the API's unit.
int SecondaryTextureFromSurface(int id);
long getNumCores();
double getLIB3DTime();
void TimeInitFPS();
float TimeGetFPS();
// The render API's debug lines, written to the engine log.
void LIB3DLog(const char* s);
void LIB3DLog(const char* s, const CVector& v);
void LIB3DLog(const char* s, int i);
int FichierExistant(const char* path);
int Exposantde2(int n);
void MatrixOrthoLH(CMatrix* m, float w, float h, float zn, float zf);
void MatrixOrthoLHS(CMatrix* m, float w, float h, float zn, float zf);
void MatrixPerspectiveFovLH(CMatrix* m, float fovy, float aspect, float zn, float zf);
void OrthoMatrix(CMatrix* m, float x0, float x1, float y0, float y1, float zn, float zf, float s);
