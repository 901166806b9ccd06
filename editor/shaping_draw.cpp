#include "editor/shaping_draw.h"

#include <algorithm>
#include <cmath>

#include "editor/editor_input.h"
#include "editor/overlay_project.h"
#include "foundation/reserved.h"
#include "render/api/api.h"
#include "scene/shaping.h"

namespace {

constexpr int kShapeDepthBias = 4;
constexpr float kDiamond = 0.1f;
constexpr float kPickPixels = 10.0f;
constexpr float kRectGrey = 0.5f, kRectAlpha = 0.5f;

void diamond(const CVector& p, float r, float g, float b) {
  const CVector dx{kDiamond, 0, 0}, dy{0, kDiamond, 0};
  Render.Line(p - dx, p - dy, r, g, b);
  Render.Line(p + dx, p - dy, r, g, b);
  Render.Line(p + dx, p + dy, r, g, b);
  Render.Line(p - dx, p + dy, r, g, b);
}

}  // namespace

void DrawShapingShape(bool) {
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_DEPTH_BIAS, kShapeDepthBias);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetTexture(TEXTURE_WHITE);
  const bool cyan = SELECTSHAPE > 0;
  int i = 0;
  for (CElement<CVector>* e = SHAPING.first; e && e->next; e = e->next, i++) {
    const CVector& p = e->data;
    Render.Line(p, e->next->data, 0, cyan ? 1.0f : 0.0f, 1);
    if (i == 0) diamond(p, 1, 0, 0);
    else diamond(p, 0, 0, 1);
    if (TOGGLE_SELECTSHAPE != 0 && ShapingTagged(i)) diamond(p, 1, 0, 0);
  }
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
}

bool IfShaping() {
  const float mx = float(*EditorInput.mouseX), my = float(*EditorInput.mouseY);
  bool hit = false;
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next) {
    const OverlayPoint s = OverlayProject(Render, e->data);
    if (std::fabs(s.x - mx) < kPickPixels && std::fabs(s.y - my) < kPickPixels) {
      PointerShaping = e->data;
      hit = true;
    }
  }
  return hit;
}

void SelectVerticesShaping(int x1, int y1, int x2, int y2) {
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_BLEND, 1);
  Render.Quad(float(x1), float(y1), float(x2 - x1), float(y2 - y1), 0, 0, 1, 1, kRectGrey, kRectGrey, kRectGrey,
              kRectAlpha);
  Render.SetParams(PARAM_BLEND, 0);
  const float fx1 = float(x1), fy1 = float(y1), fx2 = float(x2), fy2 = float(y2);
  Render.Line(fx1, fy1, fx2, fy1, 1, 1, 1);
  Render.Line(fx2, fy1, fx2, fy2, 1, 1, 1);
  Render.Line(fx1, fy2, fx2, fy2, 1, 1, 1);
  Render.Line(fx1, fy1, fx1, fy2, 1, 1, 1);
  const float lx = std::min(fx1, fx2), hx = std::max(fx1, fx2), ly = std::min(fy1, fy2), hy = std::max(fy1, fy2);
  int i = 0;
  for (CElement<CVector>* e = SHAPING.first; e && i < SHAPING_TAGS; e = e->next, i++) {
    const OverlayPoint s = OverlayProject(Render, e->data);
    tags_shaping[i] = (s.x > lx && s.x < hx && s.y > ly && s.y < hy) ? 1 : 0;
  }
}
