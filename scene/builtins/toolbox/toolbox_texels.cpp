#include "scene/builtins/toolbox/toolbox_texels.h"

#include "foundation/checked.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/texels.h"
#include "scene/classQOR.h"

namespace texel_tools {

// The first byte of the pixel under (u, v) in slot n, or null.
uint8_t* texel(QOR& s, int n, float u, float v) {
  InfoTexture* t = qor::slot(s.Textures, n);
  if (!t || !t->pixels) return nullptr;
  const int64_t i = TexelIndex(t->width, t->height, u, v);
  return i < 0 ? nullptr : t->pixels + i * 4;
}

}  // namespace texel_tools

void ColorTex(QOR& s, int n, float u, float v, int* r, int* g, int* b) {
  const uint8_t* p = texel_tools::texel(s, n, u, v);
  if (!p) return;
  if (r) *r = p[0];
  if (g) *g = p[1];
  if (b) *b = p[2];
}

void SetTex(QOR& s, int n, int r, int g, int b, const CVertex* vertex) {
  if (!vertex) return;
  uint8_t* p = texel_tools::texel(s, n, vertex->Map.x, vertex->Map.y);
  if (!p) return;
  p[0] = uint8_t(r & 255);
  p[1] = uint8_t(g & 255);
  p[2] = uint8_t(b & 255);
  p[3] = 255;
}
