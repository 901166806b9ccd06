// The texture slots that video and GIF frames go to.
#include "scene/builtins/media_slots.h"

#include <cmath>
#include <cstdlib>

#include "foundation/checked.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/texture_updates.h"

InfoTexture* FrameTarget(int nt) {
  QOR* s = ActualTextureScene;
  if (!s || !qor::in_range(nt, QOR_TEXTURE_SLOTS) || !Render.Textures || !Render.IsActiveTexture(nt)) return nullptr;
  InfoTexture& t = s->Textures[nt];
  return t.used && t.width > 0 && t.height > 0 ? &t : nullptr;
}

uint8_t* FramePixels(InfoTexture& t) {
  if (t.width <= 0 || t.height <= 0) return nullptr;
  if (!t.pixels) t.pixels = static_cast<uint8_t*>(std::malloc(size_t(t.width) * size_t(t.height) * 4));
  return t.pixels;
}

bool FrameCorners(const Variable* v, int k, bool fractions, const InfoTexture& t, FrameCorner out[4]) {
  for (int c = 0; c < 4; c++) {
    const Variable& a = v[k + c];
    if (!a.data_float || (a.length > 0 && a.length < 8)) return false;
    float x = a.data_float[0], y = a.data_float[1];
    if (fractions) x *= float(t.width), y *= float(t.height);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e8f || std::fabs(y) > 1e8f) return false;
    out[c] = {int(x), int(y)};
  }
  return true;
}
