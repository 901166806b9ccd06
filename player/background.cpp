// The background quad, the fog layer and the carried environment picture.
#include "player/background.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <malloc.h>

#include "formats/jpeg2000.h"
#include "foundation/jobs.h"
#include "foundation/reserved.h"
#include "render/api/api.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

int32_t BACKGROUND = 1;
int32_t SETBACKGROUND = -1;
int32_t FOG_nt = 0;
int32_t R_FOG = 100, G_FOG = 100, B_FOG = 100;
float FOG_alpha = 1.0f;
std::atomic<int> env_jp2_active{0};
IMAGE_DATAS probe;
unsigned char* ptr_enviro = nullptr;
unsigned char* ptr_enviro_glow = nullptr;

extern const unsigned char FILE_env_jp2[];
extern const std::size_t FILE_env_jp2_size;

namespace {

constexpr int kTexturesWithoutMipmaps = 16, kTexturesWithMipmaps = 15;

// The decode runs as a job of the pool. The process may end from anywhere
// (a close of the window ends it at once): the group, built after the pool
// and so ended before it, waits for the decode at exit.
qor::JobGroup& decodes() {
  qor::job_workers();
  static qor::JobGroup group;
  return group;
}

void decode_carried() {
  IMAGE_DATAS img;
  unsigned char* glow = nullptr;
  if (!DecodeCarriedEnvironment(&img, &glow)) return;  // env_jp2_active stays 0: the frame never uploads
  ptr_enviro = img.data;
  ptr_enviro_glow = glow;
  probe.width = img.width;
  probe.height = img.height;
  probe.alpha = img.alpha;
  probe.grayscale = img.grayscale;
  env_jp2_active.store(1, std::memory_order_release);
}

}  // namespace

bool DecodeCarriedEnvironment(IMAGE_DATAS* picture, unsigned char** glow) {
  *glow = nullptr;
  std::size_t size = 0;
  const unsigned char* bytes = CarriedEnvironment(&size);
  if (READ_JPEG2000(bytes, size, picture, 0, 255) != 0 || !picture->data) {
    std::free(picture->data);
    picture->data = nullptr;
    return false;
  }
  *glow = EnvironmentGlowPicture(picture->data, picture->width, picture->height);
  // The decoder's working planes (four bytes a sample, some 50 MB for the
  // carried picture) are freed into the decoding thread's own arena, which
  // keeps them resident for the rest of the run: hand them back now.
  malloc_trim(0);
  if (*glow) return true;
  std::free(picture->data);
  picture->data = nullptr;
  return false;
}

const unsigned char* CarriedEnvironment(std::size_t* size) {
  *size = FILE_env_jp2_size;
  return FILE_env_jp2;
}

void DrawBack() {
  if (!BACKGROUND) return;
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_STAGE0_COMBINE, 0);
  const float w = float(Render.GetWidth()), h = float(Render.GetHeight());
  Render.SetParams(PARAM_VIDEO_OPTION, 103);
  if (SETBACKGROUND >= 0) {
    Render.SetTexture(SETBACKGROUND);
    Render.Quad(0, 0, w, h, 0, 0, 1, 1, 1, 1, 1);
  } else {
    Render.SetTexture(TEXTURE_WHITE);
    Render.Quad(0, 0, w, h, 0, 0, 1, 1, 0.2f, 0.2f, 0.25f);
  }
  Render.Flush();
  Render.SetParams(PARAM_VIDEO_OPTION, 103);
  Render.SetParams(PARAM_DEPTH, 1);
}

float angle_rotation(const CVector& from, const CVector& to) {
  CVector d = to - from;
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len > 0) d = d * (1.0f / len);
  if (std::isnan(d.z)) d.z = 1;
  if (std::isnan(d.x)) d.x = 0;
  float a;
  if (d.x > 0) {
    a = std::atan(d.z / d.x);
  } else if (d.x < 0) {
    a = std::atan(d.z / d.x) + PI;
  } else {
    a = d.z >= 0 ? PI / 2 : -PI / 2;
  }
  while (a > PI) a -= 2 * PI;
  while (a < -PI) a += 2 * PI;
  return a;
}

void DrawBrouillard(float width, float height, float distance, float) {
  const float theta = angle_rotation(Camera, Target);
  const CVector4 p = CVector4{0, 0, distance, 1} * Render.ProjMatrix;
  CVector4 s = (p.w != 0 ? CVector4{p.x / p.w, p.y / p.w, p.z / p.w, 1} : p) * Render.ViewportMatrix;
  const float depth = s.w != 0 ? s.z / s.w : s.z;
  const float g = distance * height / (Render.FocalDistance * 10.0f);
  const int shift = Render.TextureTranslate;
  Render.TextureTranslate = 0;
  Render.SetTexture(FOG_nt);
  const float u0 = -0.5f - theta / (2 * PI), u1 = 1.5f - theta / (2 * PI);
  Render.QuadZ(depth, 1.0f, 0, 0, width, height, u0, -g, u1, g, float(R_FOG) * 0.01f, float(G_FOG) * 0.01f,
               float(B_FOG) * 0.01f, FOG_alpha * 0.15f);
  Render.TextureTranslate = shift;
}

unsigned char EnvironmentGlow(unsigned char v) { return (unsigned char)((unsigned(v) * v * v) >> 16); }

unsigned char* EnvironmentGlowPicture(const unsigned char* rgba, int width, int height) {
  const std::size_t n = std::size_t(width) * std::size_t(height);
  unsigned char* out = static_cast<unsigned char*>(std::malloc(n * 4 > 0 ? n * 4 : 1));
  if (!out) return nullptr;
  for (std::size_t i = 0; i < n; i++) {
    for (int c = 0; c < 3; c++) out[i * 4 + c] = EnvironmentGlow(rgba[i * 4 + c]);
    out[i * 4 + 3] = 255;
  }
  return out;
}

void ENVLoadTexture2() {
  decodes().wait();
  env_jp2_active.store(0);
  decodes().run([] {
    decode_carried();
    return 0;
  });
}

void ENVWait() { decodes().wait(); }

void ENVRelease() {
  decodes().wait();
  std::free(ptr_enviro);
  std::free(ptr_enviro_glow);
  ptr_enviro = ptr_enviro_glow = nullptr;
  env_jp2_active.store(0);
}

void UploadEnvironment() {
  if (env_jp2_active.load(std::memory_order_acquire) != 1) return;
  static char group[] = "ENVIRO";
  Render.SetTextureGroup(group);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithoutMipmaps);
  // The textures hold the picture and its glow copy (16 MB each): each goes
  // once uploaded, before the next upload's copy is made, and
  // restoreEnvironment decodes them again.
  Render.CreateTexture(TEXTURE_ENVIRONMENT, probe.width, probe.height, ptr_enviro, probe.width, probe.height, 0);
  std::free(ptr_enviro);
  ptr_enviro = nullptr;
  Render.CreateTexture(TEXTURE_ENVIRONMENT_GLOW, probe.width, probe.height, ptr_enviro_glow, probe.width,
                       probe.height, 0);
  std::free(ptr_enviro_glow);
  ptr_enviro_glow = nullptr;
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithMipmaps);
  Render.SetTextureGroup(nullptr);
  env_jp2_active.store(2);
}

// ---- the fog built-ins ------------------------------------------------------

namespace {

int32_t set_fog_mode(const Variable* v, int32_t mode) {
  FOG_set = mode;
  FOG_nt = v[0].value_int;
  FOG_zfar1 = v[1].value_float;
  FOG_zfar2 = v[2].value_float;
  return 0;
}

int32_t script_set_fog(Variable* v) { return set_fog_mode(v, 1); }
int32_t script_set_fog_noerase(Variable* v) { return set_fog_mode(v, 2); }

int32_t script_set_fog_alpha(Variable* v) {
  FOG_alpha = v[0].value_float;
  return 0;
}

int32_t script_unset_fog(Variable*) {
  FOG_set = 0;
  return 0;
}

int32_t script_set_detail_fog(Variable* v) {
  BROUILLARD_NB = v[0].value_int;
  return 0;
}

int32_t script_set_color_fog(Variable* v) {
  R_FOG = v[0].value_int;
  G_FOG = v[1].value_int;
  B_FOG = v[2].value_int;
  return 0;
}

// The full-screen background's texture; negative: the plain colour.
int32_t script_set_background(Variable* v) {
  SETBACKGROUND = v[0].value_int;
  return 0;
}

constexpr qor::registry::BuiltinRow<IntCallback> kFogRows[] = {
    {"setVolumetricFog", qor::registry_rows::as_int<script_set_fog>},
    {"setVolumetricFogNoErase", qor::registry_rows::as_int<script_set_fog_noerase>},
    {"setFogAlpha", qor::registry_rows::as_int<script_set_fog_alpha>},
    {"unsetFog", qor::registry_rows::as_int<script_unset_fog>},
    {"setDetailFog", qor::registry_rows::as_int<script_set_detail_fog>},
    {"setColorFog", qor::registry_rows::as_int<script_set_color_fog>},
    {"setBackground", qor::registry_rows::as_int<script_set_background>},
};

}  // namespace

int FogBuiltinsInstall() { return qor::registry::bind_builtins(kFogRows); }
