// The scene-level rows that act on what the player owns: the environment
// textures made from a script image, the day/night factors of the
// environment sphere and the time-machine composite.
#include <cstdlib>

#include "foundation/reserved.h"
#include "player/background.h"
#include "player/builtin_meshes.h"
#include "player/render.h"
#include "player/scene_level_builtins.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/images.h"
#include "script/runtime/registry.h"

namespace {

constexpr int kTexturesWithoutMipmaps = 16, kTexturesWithMipmaps = 15;

// img: textures 1100 and 1101 from the image of that slot and its glow
// copy, at its size, filed under "ENVIRO"; -1 (nothing changes) for a slot
// outside the table or one without RGBA pixels.
int32_t set_env(Variable* v) {
  const int n = v[0].value_int;
  if (n < 0 || n >= SCRIPT_IMAGES) return -1;
  const IMAGE_DATAS& img = images[n];
  if (!img.data || img.width <= 0 || img.height <= 0 || img.grayscale) return -1;
  unsigned char* glow = EnvironmentGlowPicture(img.data, img.width, img.height);
  if (!glow) return -1;
  static char group[] = "ENVIRO";
  Render.SetTextureGroup(group);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithoutMipmaps);
  Render.FreeTexture(TEXTURE_ENVIRONMENT);
  Render.FreeTexture(TEXTURE_ENVIRONMENT_GLOW);
  Render.CreateTexture(TEXTURE_ENVIRONMENT, img.width, img.height, img.data, img.width, img.height, 0);
  Render.CreateTexture(TEXTURE_ENVIRONMENT_GLOW, img.width, img.height, glow, img.width, img.height, 0);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithMipmaps);
  Render.SetTextureGroup(nullptr);
  std::free(glow);
  return 0;
}

// "KOEF" = (night, red, 0, 0).
int32_t day_night(Variable* v) {
  vbEnv.setVector4("KOEF", CVector4{v[0].value_float, v[1].value_float, 0.0f, 0.0f});
  return 0;
}

int32_t time_machine(Variable* v) {
  TIME_MACHINE = v[0].value_int;
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using qor::registry_rows::as_int;

constexpr IntRow kIntRows[] = {
    {"setEnvironmentImage", as_int<set_env>},
    {"setDayNight", as_int<day_night>},
    {"setTimeMachine", as_int<time_machine>},
};

}  // namespace

void SceneLevelPlayerBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
