// The background picture (texture 900) and the environment pictures a
// script loads in place of the carried one (textures 1100 and 1101), with
// the pixel-block copy and the texture-use test of the same unit.
#include "foundation/log.h"
#include "player/environment_pictures.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "formats/imagefiles.h"
#include "formats/jpeg2000.h"
#include "formats/png.h"
#include "foundation/paths.h"
#include "foundation/reserved.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "player/background.h"
#include "render/api/api.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/compiler/program.h"
#include "script/runtime/hooks.h"
#include "script/runtime/registry.h"

char NameOfBackGroundImage[BACKGROUND_NAME_SIZE] = "";
char NameOfBackGroundImagePrev[BACKGROUND_NAME_SIZE] = "";
uint8_t init_back = 0;
int32_t BACKsx = 0, BACKsy = 0;

namespace {

constexpr int kTexturesWithoutMipmaps = 16, kTexturesWithMipmaps = 15;
constexpr int kEnvironmentSide = 1024;

// The picture as 4 bytes a pixel: a grey picture is widened in place.
bool as_rgba(IMAGE_DATAS& img) {
  if (!img.data || img.width <= 0 || img.height <= 0) return false;
  if (!img.grayscale) return true;
  const std::size_t n = std::size_t(img.width) * std::size_t(img.height);
  unsigned char* rgba = static_cast<unsigned char*>(std::malloc(n * 4));
  if (!rgba) return false;
  for (std::size_t i = 0; i < n; i++) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = img.data[i];
    rgba[4 * i + 3] = 255;
  }
  std::free(img.data);
  img.data = rgba;
  img.grayscale = 0;
  return true;
}

// The load block of the background: texture 900 from the named picture at
// its own size.
void load_background(bool free_first) {
  init_back = 1;
  BACKGROUND = 1;
  IMAGE_DATAS img;
  if (READ_IMAGE(NameOfBackGroundImage, &img, 0) && as_rgba(img)) {
    if (free_first) Render.FreeTexture(BACKGROUND_TEXTURE);
    Render.CreateTexture(BACKGROUND_TEXTURE, img.width, img.height, img.data, img.width, img.height, 0);
  } else {
    char line[BACKGROUND_NAME_SIZE + 64];
    qor::str_format(line, sizeof line, "background picture %s cannot be read", NameOfBackGroundImage);
    qor::log_text("scene", qor::LogLevel::Warning, line);
  }
  std::free(img.data);
  BACKsx = Render.GetWidth();
  BACKsy = Render.GetHeight();
}

// The decoded picture handed to the outputs with its glow copy, `probe`
// describing it; an empty picture (no pixels, size 0) when it is unusable.
void hand_over(IMAGE_DATAS& img, unsigned char** picture, unsigned char** glow) {
  *picture = *glow = nullptr;
  probe = IMAGE_DATAS{};
  if (!as_rgba(img)) {
    std::free(img.data);
    return;
  }
  unsigned char* g = EnvironmentGlowPicture(img.data, img.width, img.height);
  if (!g) {
    std::free(img.data);
    return;
  }
  *picture = img.data;
  *glow = g;
  probe.width = img.width;
  probe.height = img.height;
  probe.alpha = img.alpha;
}

bool has_extension(const char* name, const char* ext) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  return dot && strcasecmp(dot + 1, ext) == 0;
}

// Textures 1100 and 1101 made anew from a picture and its glow copy at the
// environment's side.
void make_environment_textures(const unsigned char* picture, const unsigned char* glow, int w, int h) {
  if (!picture || !glow || w <= 0 || h <= 0) return;
  static char group[] = "ENVIRO";
  Render.SetTextureGroup(group);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithoutMipmaps);
  Render.FreeTexture(TEXTURE_ENVIRONMENT);
  Render.FreeTexture(TEXTURE_ENVIRONMENT_GLOW);
  Render.CreateTexture(TEXTURE_ENVIRONMENT, kEnvironmentSide, kEnvironmentSide, picture, w, h, 0);
  Render.CreateTexture(TEXTURE_ENVIRONMENT_GLOW, kEnvironmentSide, kEnvironmentSide, glow, w, h, 0);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithMipmaps);
  Render.SetTextureGroup(nullptr);
}

bool face_uses(const CObject3D* o, int nt, bool second) {
  if (!o || !o->Faces) return false;
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].nT == nt || (second && o->Faces[f].nL == nt)) return true;
  return false;
}

// "int loadEnvironment(char *filename)": the picture of that name among the
// scene's embedded files, else in the scene's folder, made textures 1100
// and 1101. A file that is not there or cannot be read, or a picture other
// than 1024 x 1024, answers -1 and the environment stays as it was (the
// carried picture's record `probe` included).
int32_t script_load_env(Variable* v) {
  const char* name = v[0].text;
  if (!name || !name[0]) return -1;
  unsigned char *picture = nullptr, *glow = nullptr;
  const IMAGE_DATAS carried = probe;
  const QOR* s = &builtins::ActiveScene();
  if (const QORFile* f = s->LoadingInsideFile(name)) {
    ENVLoadTextureMem(name, f->data, f->size, &picture, &glow);
  } else if (qor::path_is_confined(name)) {
    char path[QOR_PATH_SIZE + 1024];
    if (qor::str_format(path, sizeof path, "%s%s", SceneFolderPrefix, name)) ENVLoadTexture(path, &picture, &glow);
  } else {
    char line[1200];
    qor::str_format(line, sizeof line, "loadEnvironment(\"%s\"): not a file of the scene's folder", name);
    qor::log_text("scene", qor::LogLevel::Warning, line);
  }
  const bool usable = picture && glow && probe.width == kEnvironmentSide && probe.height == kEnvironmentSide;
  probe = carried;
  if (usable) make_environment_textures(picture, glow, kEnvironmentSide, kEnvironmentSide);
  std::free(picture);
  std::free(glow);
  return usable ? 0 : -1;
}

// "int restoreEnvironment(char *filename)": the carried picture again. The
// upload kept neither buffer: both are decoded again here.
int32_t script_restore_env(Variable*) {
  if (env_jp2_active.load(std::memory_order_acquire) != 2) return 0;
  IMAGE_DATAS picture;
  unsigned char* glow = nullptr;
  if (!DecodeCarriedEnvironment(&picture, &glow)) return 0;
  make_environment_textures(picture.data, glow, picture.width, picture.height);
  std::free(picture.data);
  std::free(glow);
  return 0;
}

}  // namespace

void InitBack() {
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithoutMipmaps);
  if (std::strcmp(NameOfBackGroundImage, NameOfBackGroundImagePrev) != 0) {
    if (fexist(NameOfBackGroundImage)) {
      load_background(false);
      qor::str_copy(NameOfBackGroundImagePrev, NameOfBackGroundImage);
    } else {
      qor::str_copy(NameOfBackGroundImage, NameOfBackGroundImagePrev);
    }
  } else if ((Render.GetWidth() != BACKsx || Render.GetHeight() != BACKsy) && !init_back &&
             fexist(NameOfBackGroundImage)) {
    load_background(false);
  }
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithMipmaps);
}

void LoadBack() {
  qor::str_copy(NameOfBackGroundImagePrev, NameOfBackGroundImage);
  if (!fexist(NameOfBackGroundImage)) return;
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithoutMipmaps);
  load_background(true);
  Render.SetParams(PARAM_TEXTURE_OPTIONS, kTexturesWithMipmaps);
}

void FreeBack() {
  if (BACKGROUND) Render.FreeTexture(BACKGROUND_TEXTURE);
}

void ENVLoadTexture(const char* name, unsigned char** picture, unsigned char** glow) {
  IMAGE_DATAS img;
  if (!READ_IMG(name, &img, 0)) img = IMAGE_DATAS{};
  hand_over(img, picture, glow);
}

void ENVLoadTextureMem(const char* name, const unsigned char* data, int size, unsigned char** picture,
                       unsigned char** glow) {
  IMAGE_DATAS img;
  if (data && size > 0) {
    if (has_extension(name, "jp2") || has_extension(name, "j2k")) {
      if (READ_JPEG2000(data, std::size_t(size), &img, 0, 255) != 0) std::free(img.data), img = IMAGE_DATAS{};
    } else if (has_extension(name, "png")) {
      if (_READ_PNG_FROM_MEM(data, std::size_t(size), &img, 0, 255) != 0) std::free(img.data), img = IMAGE_DATAS{};
    }
  }
  hand_over(img, picture, glow);
}

void ENVPatch(unsigned char* dst, int dx, int dy, const unsigned char* src, int sx, int sy, int w, int h,
              int dstStride, int dstRows, int srcStride, int srcRows, int mirror, int flip) {
  if (!dst || !src || w <= 0 || h <= 0) return;
  for (int k = 0; k < h; k++) {
    const int ty = dy + k, fy = sy + (flip ? h - 1 - k : k);
    if (ty < 0 || ty >= dstRows || fy < 0 || fy >= srcRows) continue;
    for (int i = 0; i < w; i++) {
      const int tx = dx + i, fx = sx + (mirror ? w - 1 - i : i);
      if (tx < 0 || tx >= dstStride || fx < 0 || fx >= srcStride) continue;
      std::memcpy(dst + (std::size_t(ty) * std::size_t(dstStride) + std::size_t(tx)) * 4,
                  src + (std::size_t(fy) * std::size_t(srcStride) + std::size_t(fx)) * 4, 4);
    }
  }
}

int SceneTextureUsed(int nt) {
  for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (face_uses(Scene.WorldObjects[i], nt, false)) return 1;
  for (int i = 0; i < Scene.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = Scene.AddedObjects[i];
    if (o && face_uses(o, nt, o->Env != 0)) return 1;
  }
  return 0;
}

void EnvironmentBuiltinsInstall() {
  qor::registry::bind_builtin("loadEnvironment", qor::registry_rows::as_int<script_load_env>);
  qor::registry::bind_builtin("restoreEnvironment", qor::registry_rows::as_int<script_restore_env>);
}
