// The texture pixel built-ins: slots of the texture scene read and written
// byte by byte or as whole buffers, filled from script images, resized and
// freed, and render textures made directly. A built-in that changes pixels
// raises the slot's request only; the after-frame update uploads it.
//
// Numbers outside their tables (slot 0..447, image 0..63, scene
// 0..8,191, render texture 0..4,095) change nothing and answer 0. A script
// buffer is a text variable named by the argument; a copy of more bytes
// than the buffer or the slot holds is refused, with nothing changed.
#include <cstdlib>
#include <cstring>

#include "render/api/api.h"
#include "scene/builtins/effects_builtins.h"
#include "scene/builtins/images.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/secondary_scenes.h"
#include "scene/texture_updates.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "script/runtime/registry.h"

using qor::registry_rows::as_int;

namespace {

int I(const Variable* v, int k) { return v[k].value_int; }

bool slot_ok(int nt) { return nt >= 0 && nt < QOR_TEXTURE_SLOTS; }

// Texture or bump slot nt of the texture scene; null out of range.
InfoTexture* texture(int nt) {
  QOR* s = ActualTextureScene;
  return s && slot_ok(nt) ? &s->Textures[nt] : nullptr;
}
InfoTexture* bump(int nt) {
  QOR* s = ActualTextureScene;
  return s && slot_ok(nt) ? &s->BumpTextures[nt] : nullptr;
}

size_t texels(const InfoTexture& t) {
  return t.width > 0 && t.height > 0 ? size_t(t.width) * size_t(t.height) : 0;
}

// A script text buffer named by argument k.
struct Buffer {
  uint8_t* bytes = nullptr;
  size_t size = 0;
};

Buffer buffer_arg(const Variable* v, int k) {
  Buffer b;
  Fonction* f = function_in_execution;
  const char* name = v[k].text;
  if (!f || !name) return b;
  Variable* var = f->QuelleVar(name);
  if (!var || var->type != VAR_TEXT || !var->text || var->length <= 0) return b;
  b.bytes = reinterpret_cast<uint8_t*>(var->text);
  b.size = size_t(var->length);
  return b;
}

// w x h x bpp bytes, 0 for a size that is negative or too large.
size_t copy_size(int w, int h, int bpp) {
  if (w <= 0 || h <= 0) return 0;
  const unsigned long long n = (unsigned long long)w * (unsigned long long)h * (unsigned long long)bpp;
  return n > (1ull << 31) ? 0 : size_t(n);
}

// ---- the texture scene and queries ----

int32_t set_texture_scene(Variable* v) {
  const int scn = I(v, 0);
  if (scn == SECONDARY_MODULE) {
    ActualTextureScene = &Scene;
  } else if (scn == SECONDARY_PRIMARY) {
    if (builtins::ActingScene()) ActualTextureScene = builtins::ActingScene();
  } else if (scn >= 0 && scn < QOR_SECONDARY_SLOTS && SCENES[scn] && SCENES[scn]->scene) {
    ActualTextureScene = SCENES[scn]->scene;
  }
  return 0;
}

int32_t used(const InfoTexture* t) { return t ? t->used : 0; }
int32_t width(const InfoTexture* t) { return t && t->used ? t->width : 0; }
int32_t height(const InfoTexture* t) { return t && t->used ? t->height : 0; }

int32_t is_texture_used(Variable* v) { return used(texture(I(v, 0))); }
int32_t texture_x(Variable* v) { return width(texture(I(v, 0))); }
int32_t texture_y(Variable* v) { return height(texture(I(v, 0))); }
int32_t is_bump_used(Variable* v) { return used(bump(I(v, 0))); }
int32_t bump_x(Variable* v) { return width(bump(I(v, 0))); }
int32_t bump_y(Variable* v) { return height(bump(I(v, 0))); }

InfoTexture* actual(int nt) {
  return builtins::ActingScene() && slot_ok(nt) ? &builtins::ActingScene()->Textures[nt] : nullptr;
}
int32_t texture_width(Variable* v) { return width(actual(I(v, 0))); }
int32_t texture_height(Variable* v) { return height(actual(I(v, 0))); }

// ---- pixels ----

bool inside(const InfoTexture& t, int x, int y) { return x >= 0 && y >= 0 && x < t.width && y < t.height; }

// The RGBA bytes of pixel (x, y) of a used slot; with `make`, a slot
// without a buffer gets a zeroed one first.
uint8_t* pixel(int nt, int x, int y, bool make) {
  InfoTexture* t = texture(nt);
  if (!t || !t->used || !inside(*t, x, y)) return nullptr;
  if (!t->pixels && make) t->pixels = static_cast<uint8_t*>(std::calloc(texels(*t), 4));
  if (!t->pixels) return nullptr;
  return t->pixels + (size_t(y) * size_t(t->width) + size_t(x)) * 4;
}

template <int C>
int32_t peek(Variable* v) {
  const uint8_t* p = pixel(I(v, 0), I(v, 1), I(v, 2), false);
  return p ? p[C] : 0;
}

// Writes the low bytes of arguments 3 .. 3 + count - 1 into channels
// first .. first + count - 1.
template <int FIRST, int COUNT>
int32_t poke(Variable* v) {
  uint8_t* p = pixel(I(v, 0), I(v, 1), I(v, 2), true);
  if (!p) return 0;
  for (int c = 0; c < COUNT; c++) p[FIRST + c] = uint8_t(I(v, 3 + c));
  RaiseTextureUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

uint8_t* height_at(int nt, int x, int y) {
  InfoTexture* b = bump(nt);
  if (!b || !b->used || !b->pixels || !inside(*b, x, y)) return nullptr;
  return b->pixels + size_t(y) * size_t(b->width) + size_t(x);
}

int32_t peek_bump(Variable* v) {
  const uint8_t* p = height_at(I(v, 0), I(v, 1), I(v, 2));
  return p ? *p : 0;
}

int32_t poke_bump(Variable* v) {
  uint8_t* p = height_at(I(v, 0), I(v, 1), I(v, 2));
  if (!p) return 0;
  *p = uint8_t(I(v, 3));
  RaiseBumpUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

// ---- whole slots ----

int32_t init_texture(Variable* v) {
  const Buffer b = buffer_arg(v, 1);
  if (!b.bytes || !ActualTextureScene || !slot_ok(I(v, 0))) return 0;
  ActualTextureScene->InitTexture(I(v, 0), b.bytes, I(v, 2), I(v, 3), b.size);
  return 0;
}

int32_t init_bump(Variable* v) {
  const Buffer b = buffer_arg(v, 1);
  if (!b.bytes || !ActualTextureScene || !slot_ok(I(v, 0))) return 0;
  ActualTextureScene->InitBump(I(v, 0), b.bytes, I(v, 2), I(v, 3), b.size);
  return 0;
}

// The bytes a copy between a script buffer and a slot moves: refused (0)
// when they exceed either.
size_t checked_copy(const InfoTexture* t, const Buffer& b, int w, int h, int bpp) {
  if (!t || !t->pixels || !b.bytes) return 0;
  const size_t n = copy_size(w, h, bpp);
  if (n == 0 || n > b.size || n > texels(*t) * size_t(bpp)) return 0;
  return n;
}

int32_t get_data(InfoTexture* t, Variable* v, int bpp) {
  const Buffer b = buffer_arg(v, 1);
  if (const size_t n = checked_copy(t, b, I(v, 2), I(v, 3), bpp)) std::memcpy(b.bytes, t->pixels, n);
  return 0;
}

int32_t set_data(InfoTexture* t, Variable* v, int bpp) {
  const Buffer b = buffer_arg(v, 1);
  if (const size_t n = checked_copy(t, b, I(v, 2), I(v, 3), bpp)) std::memcpy(t->pixels, b.bytes, n);
  return 0;
}

int32_t getdata_texture(Variable* v) { return get_data(texture(I(v, 0)), v, 4); }
int32_t getdata_bump(Variable* v) { return get_data(bump(I(v, 0)), v, 1); }
int32_t setdata_texture(Variable* v) { return set_data(texture(I(v, 0)), v, 4); }
int32_t setdata_bump(Variable* v) { return set_data(bump(I(v, 0)), v, 1); }

// Copies the buffer into a used slot of exactly its size; true when done.
bool flood(InfoTexture* t, Variable* v, int bpp) {
  if (!t || !t->used || I(v, 2) != t->width || I(v, 3) != t->height) return false;
  const Buffer b = buffer_arg(v, 1);
  const size_t n = checked_copy(t, b, I(v, 2), I(v, 3), bpp);
  if (!n) return false;
  std::memcpy(t->pixels, b.bytes, n);
  return true;
}

int32_t flood_texture(Variable* v) {
  if (flood(texture(I(v, 0)), v, 4)) RaiseTextureUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

int32_t flood_bump(Variable* v) {
  if (flood(bump(I(v, 0)), v, 1)) RaiseBumpUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

// Nearest-pixel resampling of script image img into a used slot.
bool flood_image(InfoTexture* t, int img, bool grey) {
  if (!t || !t->used || !t->pixels || img < 0 || img >= SCRIPT_IMAGES) return false;
  const IMAGE_DATAS& im = images[img];
  if (!im.data || im.width <= 0 || im.height <= 0 || (im.grayscale != 0) != grey) return false;
  const int bpp = grey ? 1 : 4;
  for (int i = 0; i < t->height; i++)
    for (int j = 0; j < t->width; j++) {
      const long long sx = (long long)j * im.width / t->width, sy = (long long)i * im.height / t->height;
      std::memcpy(t->pixels + (size_t(i) * size_t(t->width) + size_t(j)) * size_t(bpp),
                  im.data + (size_t(sy) * size_t(im.width) + size_t(sx)) * size_t(bpp), size_t(bpp));
    }
  return true;
}

int32_t flood_texture_image(Variable* v) {
  if (flood_image(texture(I(v, 0)), I(v, 1), false)) RaiseTextureUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

int32_t flood_bump_image(Variable* v) {
  if (flood_image(bump(I(v, 0)), I(v, 1), true)) RaiseBumpUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

int32_t update_texture(Variable* v) {
  if (ActualTextureScene) RaiseTextureUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

int32_t update_bump(Variable* v) {
  if (ActualTextureScene) RaiseBumpUpdate(*ActualTextureScene, I(v, 0));
  return 0;
}

int32_t resize_texture(Variable* v) {
  InfoTexture* t = texture(I(v, 0));
  const size_t n = copy_size(I(v, 1), I(v, 2), 4);
  if (!t || !t->used || n == 0) return 0;
  // The new buffer starts black and transparent, not with what the heap held.
  auto* pixels = static_cast<uint8_t*>(std::calloc(n, 1));
  if (!pixels) return 0;
  std::free(t->pixels);
  t->pixels = pixels;
  t->width = I(v, 1);
  t->height = I(v, 2);
  FreePackedCopies(*t);
  ActualTextureScene->UpdateTextureFromRaw(I(v, 0));
  return 0;
}

int32_t free_texture(Variable* v) {
  if (ActualTextureScene && slot_ok(I(v, 0))) ActualTextureScene->EraseTexture(I(v, 0));
  return 0;
}

int32_t free_bump(Variable* v) {
  if (ActualTextureScene && slot_ok(I(v, 0))) ActualTextureScene->EraseBump(I(v, 0));
  return 0;
}

int32_t free_res_texture(Variable* v) {
  InfoTexture* t = texture(I(v, 0));
  if (!t || !t->used) return 0;
  std::free(t->pixels);
  t->pixels = nullptr;
  FreePackedCopies(*t);
  std::free(t->glowPixels);
  t->glowPixels = nullptr;
  InfoTexture* b = bump(I(v, 0));
  std::free(b->pixels);
  b->pixels = nullptr;
  return 1;
}

// ---- render textures addressed directly ----

bool lib_ok(int nt) { return nt >= 0 && nt < API_TEXTURE_SLOTS && Render.Textures; }

void kill_lib(int nt) {
  if (Render.Textures->is(nt)) Render.FreeTexture(nt);
}

template <bool NO_MIPMAP>
int32_t init_lib_texture(Variable* v) {
  const int nt = I(v, 0), w = I(v, 2), h = I(v, 3);
  const Buffer b = buffer_arg(v, 1);
  if (!b.bytes || !lib_ok(nt)) return 0;
  const size_t n = copy_size(w, h, 4);
  // A buffer shorter than the texture would be read past its end.
  if (w > 0 && h > 0 && (n == 0 || n > b.size)) return 0;
  kill_lib(nt);
  if (w <= 0 || h <= 0) return 0;
  if (NO_MIPMAP) Render.SetParams(PARAM_TEXTURE_OPTIONS, 16);
  Render.CreateTexture(nt, w, h, b.bytes, w, h, 1);
  if (NO_MIPMAP) Render.SetParams(PARAM_TEXTURE_OPTIONS, 15);
  return 0;
}

int32_t kill_lib_texture(Variable* v) {
  if (lib_ok(I(v, 0))) kill_lib(I(v, 0));
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"setTextureScene", as_int<set_texture_scene>},
    {"isTextureUsed", as_int<is_texture_used>},
    {"getTextureX", as_int<texture_x>},
    {"getTextureY", as_int<texture_y>},
    {"getTextureWidth", as_int<texture_width>},
    {"getTextureHeight", as_int<texture_height>},
    {"isBumpUsed", as_int<is_bump_used>},
    {"getBumpX", as_int<bump_x>},
    {"getBumpY", as_int<bump_y>},
    {"peekR", as_int<peek<0>>},
    {"peekG", as_int<peek<1>>},
    {"peekB", as_int<peek<2>>},
    {"peekA", as_int<peek<3>>},
    {"pokeR", as_int<poke<0, 1>>},
    {"pokeG", as_int<poke<1, 1>>},
    {"pokeB", as_int<poke<2, 1>>},
    {"pokeA", as_int<poke<3, 1>>},
    {"pokeRGB", as_int<poke<0, 3>>},
    {"pokeRGBA", as_int<poke<0, 4>>},
    {"peekBump", as_int<peek_bump>},
    {"pokeBump", as_int<poke_bump>},
    {"initTexture", as_int<init_texture>},
    {"initBump", as_int<init_bump>},
    {"getDataTexture", as_int<getdata_texture>},
    {"getDataBump", as_int<getdata_bump>},
    {"setDataTexture", as_int<setdata_texture>},
    {"setDataBump", as_int<setdata_bump>},
    {"floodTexture", as_int<flood_texture>},
    {"floodBump", as_int<flood_bump>},
    {"floodTextureImage", as_int<flood_texture_image>},
    {"floodBumpImage", as_int<flood_bump_image>},
    {"updateTextureWith", as_int<update_texture>},
    {"updateBumpWith", as_int<update_bump>},
    {"resizeTexture", as_int<resize_texture>},
    {"freeTexture", as_int<free_texture>},
    {"freeBump", as_int<free_bump>},
    {"freeRessourceTexture", as_int<free_res_texture>},
    {"initLIBTexture", as_int<init_lib_texture<false>>},
    {"initLIBTextureNoMipmap", as_int<init_lib_texture<true>>},
    {"updateLIBTexture", as_int<init_lib_texture<false>>},
    {"killLIBTexture", as_int<kill_lib_texture>},
};

}  // namespace

void TexturePixelBuiltinsInstall() {
  qor::registry::bind_builtins(kIntRows);
  TextureMapsInstall();
}
