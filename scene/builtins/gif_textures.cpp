// Animated GIF textures: 32 slots of decoded GIFs, the frame due at a
// time, and frames resampled or mapped into texture and bump slots of the
// texture scene. A frame raises the slot's request; the after-frame update
// uploads it. Everything runs on the script's thread.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/frame_resample.h"
#include "formats/gif.h"
#include "foundation/checked.h"
#include "scene/builtins/media_files.h"
#include "scene/builtins/media_slots.h"
#include "scene/classQOR.h"
#include "scene/texture_updates.h"
#include "script/runtime/builtin_kit.h"

using qor::registry_rows::as_int;

namespace {

constexpr int GIF_SLOTS = 32;
MULTIPLEGIF_DATAS* animated_gif[GIF_SLOTS];

int I(const Variable* v, int k) { return v[k].value_int; }

MULTIPLEGIF_DATAS** gif_slot(int nv) { return qor::slot(animated_gif, nv); }
MULTIPLEGIF_DATAS* gif(int nv) {
  MULTIPLEGIF_DATAS** g = gif_slot(nv);
  return g ? *g : nullptr;
}

int32_t load_gif(Variable* v) {
  MULTIPLEGIF_DATAS** slot = gif_slot(I(v, 0));
  if (!slot || *slot) return -1;
  std::vector<uint8_t> file;
  if (!ReadMediaFile(v[1].text, file)) return -1;
  MULTIPLEGIF_DATAS* g = READ_MULTIPLEGIFMEM(file.data(), file.size());
  if (!g) return -1;
  FillPrecalcMuls();
  *slot = g;
  return g->frameCount;
}

void free_slot(int nv) {
  if (MULTIPLEGIF_DATAS** g = gif_slot(nv)) {
    FREE_MULTIPLEGIF(*g);
    *g = nullptr;
  }
}

int32_t free_gif(Variable* v) {
  if (!gif_slot(I(v, 0))) return -1;
  free_slot(I(v, 0));
  return 0;
}

int32_t free_all_gifs(Variable*) {
  for (int n = 0; n < GIF_SLOTS; n++) free_slot(n);
  return 0;
}

int32_t numframe_gif(Variable* v) {
  const MULTIPLEGIF_DATAS* g = gif(I(v, 0));
  if (!g) return -1;
  if (g->frameCount <= 0 || g->totalDelay <= 0) return 0;
  float t = v[1].value_float * 16.6666f;
  const float T = float(g->totalDelay) * 10.0f;
  t = t - std::trunc(t / T) * T;
  int e = 0;
  for (int k = 0; k < g->frameCount; k++) {
    const float end = float(e) + float(g->delays[k]) * 10.0f;
    if (t < std::trunc(end)) return k;
    e = int(end);
  }
  return 0;
}

enum AlphaRule { ALPHA_OPAQUE, ALPHA_DARK, ALPHA_GIVEN };

// Frame n resampled into slot ntex with alpha by the rule. The frame's
// delay, 0 past the last frame (the slot turns white), -1 without GIF or
// target.
int32_t frame_to_texture(Variable* v, AlphaRule rule, float alpha) {
  MULTIPLEGIF_DATAS* g = gif(I(v, 0));
  InfoTexture* t = FrameTarget(I(v, 1));
  if (!g || !t) return -1;
  uint8_t* dst = FramePixels(*t);
  if (!dst) return -1;
  const int n = I(v, 2);
  const size_t texels = size_t(t->width) * size_t(t->height);
  int32_t result = 0;
  if (n >= 0 && n < g->frameCount) {
    ResampleFrame(g->frames[n], g->width, g->height, dst, t->width, t->height, 3);
    const int a = int(255 * std::clamp(alpha, 0.0f, 1.0f));
    for (size_t i = 0; i < texels; i++) {
      uint8_t* p = dst + i * 4;
      p[3] = rule == ALPHA_OPAQUE ? 255 : rule == ALPHA_GIVEN ? uint8_t(a) : uint8_t(0.3f * p[0] + 0.6f * p[1] + 0.1f * p[2]);
    }
    result = g->delays[n];
  } else {
    std::memset(dst, 255, texels * 4);
  }
  RaiseTextureUpdate(*ActualTextureScene, I(v, 1));
  return result;
}

int32_t frame_gif(Variable* v) { return frame_to_texture(v, ALPHA_OPAQUE, 1); }
int32_t frame_dark_gif(Variable* v) { return frame_to_texture(v, ALPHA_DARK, 1); }
int32_t frame_gif_alpha(Variable* v) {
  const float a = std::isnan(v[3].value_float) ? 0.0f : v[3].value_float;
  return frame_to_texture(v, ALPHA_GIVEN, a);
}

int32_t frame_gif_bump(Variable* v) {
  MULTIPLEGIF_DATAS* g = gif(I(v, 0));
  const int nt = I(v, 1);
  QOR* s = ActualTextureScene;
  InfoTexture* b = s && qor::in_range(nt, QOR_TEXTURE_SLOTS) ? &s->BumpTextures[nt] : nullptr;
  if (!g || !b || !b->used || b->width <= 0 || b->height <= 0) return -1;
  const size_t texels = size_t(b->width) * size_t(b->height);
  if (!b->pixels) b->pixels = static_cast<uint8_t*>(std::malloc(texels));
  if (!b->pixels) return -1;
  const int n = I(v, 2);
  int32_t result = 0;
  if (n >= 0 && n < g->frameCount) {
    std::vector<uint8_t> rgba(texels * 4);
    ResampleFrame(g->frames[n], g->width, g->height, rgba.data(), b->width, b->height, 3);
    for (size_t i = 0; i < texels; i++) {
      const uint8_t* p = &rgba[i * 4];
      b->pixels[i] = uint8_t((3 * p[0] + 6 * p[1] + p[2]) / 10);
    }
    result = g->delays[n];
  } else {
    std::memset(b->pixels, 255, texels);
  }
  RaiseBumpUpdate(*s, nt);
  return result;
}

template <bool FRACTIONS>
int32_t frame_gif_map(Variable* v) {
  MULTIPLEGIF_DATAS* g = gif(I(v, 0));
  InfoTexture* t = FrameTarget(I(v, 1));
  if (!g || !t) return -1;
  const int n = I(v, 2);
  if (n < 0 || n >= g->frameCount) return 0;
  FrameCorner c[4];
  if (!FrameCorners(v, 3, FRACTIONS, *t, c)) return -1;
  uint8_t* dst = FramePixels(*t);
  if (!dst) return -1;
  // The frames keep their own alpha; only luminance blending is asked here
  // when dark is 1, otherwise by alpha.
  if (MappingFrame(c, dst, t->width, t->height, g->frames[n], g->width, g->height, I(v, 7) == 1) != 0) return -1;
  RaiseTextureUpdate(*ActualTextureScene, I(v, 1));
  return g->delays[n];
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"loadGIF", as_int<load_gif>},
    {"freeGIF", as_int<free_gif>},
    {"freeAllGIFs", as_int<free_all_gifs>},
    {"numframeGIF", as_int<numframe_gif>},
    {"frameGIF", as_int<frame_gif>},
    {"frameAlphaDarkGIF", as_int<frame_dark_gif>},
    {"frameGIFAlpha", as_int<frame_gif_alpha>},
    {"frameGIFBump", as_int<frame_gif_bump>},
    {"frameGIFMap", as_int<frame_gif_map<false>>},
    {"frameGIFMapFloats", as_int<frame_gif_map<true>>},
};

}  // namespace

void GifBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
