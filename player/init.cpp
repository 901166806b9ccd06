// Engine initialisation and scene defaults: MAIN_INIT, the built-in
// textures of the main container, the random texture and the light-effect
// utilities of a scene.
#include "player/init.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/pob_display.h"
#include "effects/bolts.h"
#include "effects/particles_draw.h"
#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/reserved.h"
#include "foundation/textbuf.h"
#include "platform/gl/mtl_bridge.h"
#include "platform/linux/app.h"
#include "player/builtin_meshes.h"
#include "player/fonts.h"
#include "player/render.h"
#include "render/api/api.h"
#include "scene/anim_edit.h"
#include "scene/anim_play.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/virtual_objects.h"
#include "script/runtime/runtime.h"
#include "sound/ogg_stream.h"
#include "ui/font2d.h"

namespace {

constexpr int kTextBufferBytes = 2 * 1024 * 1024;
constexpr int kFirstSecondary = 50038;

// The player's noise table: 65,536 bytes from the shared random table, read
// from its start so every run builds the same random texture.
void fill_noise(uint8_t* noise) {
  for (int i = 0; i < RANDOM_TEXTURE_SIZE * RANDOM_TEXTURE_SIZE; i++) noise[i] = uint8_t(FILE_RAND[i] & 0xFF);
}

std::vector<uint8_t> solid(int side, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px(size_t(side) * side * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

// A texture of `side` texels whose texel (x, y) is fn(x, y, rgba).
template <typename F>
std::vector<uint8_t> painted(int side, F&& fn) {
  std::vector<uint8_t> px(size_t(side) * side * 4);
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++) fn(x, y, &px[(size_t(y) * side + x) * 4]);
  return px;
}

void make(int n, int side, const std::vector<uint8_t>& px, int option) {
  Render.CreateTexture(n, side, px.data(), side, option);
}

void set_group(const char* name) {
  static char groups[4][16];
  static int next = 0;
  if (!name) {
    Render.Textures->setGroup(nullptr);
    return;
  }
  char* g = groups[next++ & 3];
  qor::str_copy(g, 16, name);
  Render.Textures->setGroup(g);
}

void empty_scene() {
  Scene.nbWorldObjects = Scene.nbAddedObjects = 0;
  Scene.SelectedObject = Scene.LastSelectedObject = 0;
  Scene.ResetWorldObjectsAnd(1);
  Scene.SelectedObject = Scene.LastSelectedObject = -1;
  Scene.OrbitDistance = 10;
  Scene.SetShadowVolumeLength(25.0f);
}

}  // namespace

int TemporarySurfaceSide(double v) {
  for (int s = 1024; s <= 6144; s += 512)
    if (s > v) return s;
  return 1024;
}

int GlowSurfaceSide(int wx) { return wx < 2049 ? 512 : 1024; }

void RandomTexture() {
  static uint8_t noise[RANDOM_TEXTURE_SIZE * RANDOM_TEXTURE_SIZE];
  fill_noise(noise);
  random_texture_init(noise);
}

void RESETANIM() {
  ANIM_DT = 0;
  // The current key, the frame count and the speed go back to 0 first:
  // freeing the tracks leaves the frame count as it was. Then the
  // playback defaults: packages carry no speed, and a speed left at 0
  // would hold every key-frame animation still.
  Anim.KEY = 0;
  Anim.NBFRAMES = 0;
  Anim.SPEED = 0;
  ANIM_SetNbFrames(Anim, 0, Scene);
  ANIM_Reset(Scene, Anim);
  ANIM_Init(Anim);
}

void InitUserOptions() {
  SetFontsBundle(bundleurl);
  InitPlayerFontsAPI();
}

void InitProg() { empty_scene(); }

void MAIN_INIT_SCENE_TEXTURES() {
  set_group("USEFULL");
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  make(TEXTURE_WHITE, 32, solid(32, 255, 255, 255, 255), 0);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Render.CreateTexture(999, RANDOM_TEXTURE_SIZE, ptr_rand, RANDOM_TEXTURE_SIZE, 0);
  make(1024, 32, solid(32, 0, 0, 0, 0), 0);
  make(TEXTURE_LIGHT, 128, painted(128, [](int x, int y, uint8_t* p) {
         const float d = std::sqrt(float((x - 64) * (x - 64) + (y - 64) * (y - 64)));
         const float v = d < 64 ? 1 - d / 64 : 0;
         p[0] = p[1] = p[2] = uint8_t(255 * v);
         p[3] = uint8_t(255 * v * v);
       }), 1);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 8);
  make(1029, 64, painted(64, [](int x, int y, uint8_t* p) {
         const float d = std::sqrt(float((x - 32) * (x - 32) + (y - 32) * (y - 32)));
         const uint8_t v = d / 32 <= 0.6f ? 255 : 0;
         p[0] = p[1] = p[2] = 255;
         p[3] = v;
       }), 1);
  auto disc = painted(256, [](int x, int y, uint8_t* p) {
    const bool in = (x - 128) * (x - 128) + (y - 128) * (y - 128) < 64 * 64;
    p[0] = p[1] = p[2] = p[3] = in ? 255 : 0;
  });
  make(1026, 256, disc, 1);
  make(1027, 256, disc, 1);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 9);
  make(1025, 128, painted(128, [](int x, int y, uint8_t* p) {
         const uint8_t g = ((x / 32 + y / 32) & 1) ? 100 : 170;
         p[0] = p[1] = p[2] = g;
         p[3] = 255;
       }), 0);
  make(1021, 8, solid(8, 155, 40, 155, 255), 0);
  make(1020, 8, solid(8, 128, 128, 128, 128), 0);
  make(998, 256, painted(256, [](int c, int r, uint8_t* p) {
         CVector v{128.0f - c, 128.0f - r, 128.0f};
         v.Normalise();
         p[0] = uint8_t(v.x * 127 + 128);
         p[1] = uint8_t(v.y * 127 + 128);
         p[2] = uint8_t(v.z * 127 + 128);
         p[3] = 255;
       }), 0);
  set_group(nullptr);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 9);
  Scene.LightColor = CVector4{1.0f, 0.85f, 0.3f, 0.0f};
  set_group("USEFULL2");
  make(TEXTURE_RED, 16, solid(16, 255, 0, 0, 255), 0);
  make(TEXTURE_GREEN, 16, solid(16, 0, 255, 0, 255), 0);
  make(TEXTURE_BLUE, 16, solid(16, 0, 0, 255, 255), 0);
  make(TEXTURE_MAGENTA, 16, solid(16, 255, 0, 255, 255), 0);
  make(TEXTURE_PINK, 16, solid(16, 255, 128, 255, 255), 0);
  make(TEXTURE_PLAIN_WHITE, 16, solid(16, 255, 255, 255, 255), 0);
  set_group("RFONTS");
  MakeRfont();
  set_group(nullptr);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
}

// The player's log lines lead with its name; a subsystem other than the
// scene, whose lines have always been the player's own, is named after it.
static void PlayerLogSink(const char* subsystem, qor::LogLevel, const char* text) {
  if (std::strcmp(subsystem, "scene") == 0)
    std::fprintf(stderr, "QORPlayer: %s\n", text);
  else
    std::fprintf(stderr, "QORPlayer: %s: %s\n", subsystem, text);
}

bool MAIN_INIT(bool effects) {
  qor::set_log_sink(PlayerLogSink);
  ResetVirtualObjects();
  SAVE_FRONT_VALUE = FRONT;
  SAVE_BACK_VALUE = BACK;
  Scene.ShadowMethod = Scene.InteriorShadowMethod = Scene.DynamicShadowMethod = 2;
  Scene.ViewOffsetMatrix.Id();
  Scene.PointCloudTexture = 1029;
  ViewMatrixUpdate = SetViewMatrix;
  base_qor_variable = 1;
  GET_EQUALIZER = 1;  // music blocks also measure their levels
  for (char*& t : Scene.TextBuffers) {
    if (!t) t = static_cast<char*>(std::calloc(kTextBufferBytes, 1));
  }
  qor::str_copy(backup_current_path, current_path);
  PreviousNameOfQOR[0] = NameOfQOR[0] = 0;
  extern char ExecutablePath[1024];
  qor::str_copy(str_directory_qor, ExecutablePath);
  Scene.resetClones();
  Render.SetParams(PARAM_VIDEO_FLAG, 1);
  InitUserOptions();
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 11);
  Render.FocalDistance = float(WX) * 0.40000004f;
  Render.SetParams(PARAM_SECONDARY, 50058);

  const int sizes[][2] = {{50038, 128}, {50039, 256}, {50040, 128}, {50041, 1024}, {50042, 1024}, {50043, 1024}};
  for (const auto& s : sizes) Render.SetTileSecondary(s[0], s[1]);
  Render.SetTileSecondary(50044, TemporarySurfaceSide(WX * 1.2222222), TemporarySurfaceSide(WY));
  Render.SetSecondaryAsTemporary(50044);
  Render.SetTileSecondary(50045, GlowSurfaceSide(WX));
  Render.SetTileSecondary(50046, 2048);
  for (int id = SURFACE_SHADOW_MAP_FIRST; id < SURFACE_SHADOW_MAP_FIRST + SURFACE_SHADOW_MAPS; id++)
    Render.SetTileSecondary(id, 1024);
  for (int id = 50051; id <= 50054; id++) Render.SetTileSecondary(id, 512);
  for (int id = 50055; id <= 50058; id++) Render.SetTileSecondary(id, 128);
  Render.SetParams(PARAM_BUMP_OFFSET, 448);
  Render.SetParams(PARAM_BUMP_HEIGHT_OFFSET, 2496);
  Render.SetParams(PARAM_HORIZON_OFFSET, 1120);
  Render.SetParams(PARAM_VIDEO_OPTION, 1);
  Render.SetParams(PARAM_PASS_MODE, 81);

  // Without the GPU back end there is no video surface.
  if (!MTLHasRenderer()) return false;
  Render.InitVideoWindowed(WX, WY, 3);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, 80);
  Render.SetParams(PARAM_ENVMAP_MODE, 64);
  Render.SetParams(PARAM_ENVMAP_ORDER, 69);
  Render.SetParams(PARAM_SHADOW_VOLUMES, 88);
  Render.SetParams(PARAM_SHADOW_VOLUMES, 95);
  Render.InitViewport();

  empty_scene();
  MAIN_INIT_SCENE_TEXTURES();
  setParticulesEngine();
  GenereThunderBolt();
  if (const char* error = BuildEnvironmentSphere())
    std::fprintf(stderr, "QORPlayer: the sky effect does not compile: %s\n", error);
  Scene.OrbitAngleX = 512;
  Scene.OrbitAngleY = -128;
  BuildArrow();
  Scene.ViewDistance[0] = Render.ZFar;
  StopScriptAnim(1);
  AnimScript(ANIM_SCRIPT_RELEASE);
  Scene.KeyFramesPlaying = 0;
  ANIM_DT = 0;
  SCENE_CALCULATED = 0;
  for (int& f : Scene.CleanFlags) f = 1;
  Scene.Clean();
  ClearMappingPOB();
  Render.ReleaseLightmaps();
  Scene.SelectedObject = Scene.LastSelectedObject = -1;
  Scene.ComputeLighting = 0;
  RESETANIM();
  VECTOR_MULTI.y = 10;
  if (effects) Scene.shaders_init();
  SECONDARY7_W = Render.SecondaryWidth[6];
  SECONDARY7_H = Render.SecondaryHeight[6];
  RecordSecondarySurfaceDefaults();
  (void)kFirstSecondary;
  return true;
}

int WitchShaderName(QOR* scene, const char* name) {
  for (int i = 0; i < QOR_LIGHT_EFFECTS; i++)
    if (scene->LightEffects[i] && std::strcmp(scene->LightEffectNames[i], name) == 0) return i;
  return -1;
}

int CheckErrorShader(QOR* scene, int index, const char* text) {
  if (index < 0 || index >= QOR_LIGHT_EFFECTS) return 0;
  const int k = scene->LightEffectFormats[index];
  const char* format = nullptr;
  switch (k) {
    case 0: format = "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n"; break;
    case 1: format = "[VERTEXFORMAT]\n\tMORPH\n"; break;
    case 2: format = "[VERTEXFORMAT]\n\tXYZ NORMAL BLEND TEX0\n"; break;
    case 55: format = "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"; break;
    default: break;
  }
  std::string full = format ? std::string(format) + text : std::string(text);
  CVertexBuffer* vb = new CVertexBuffer;
  vb->BasicEffect();
  const char* err = vb->SetVertexProgram(full.c_str(), k);
  const int ok = err == nullptr ? 1 : 0;
  vb->Release();
  delete vb;
  return ok;
}
