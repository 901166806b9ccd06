#include "editor/mapping_window.h"

#include "editor/editor_input.h"
#include "editor/region_overlays.h"
#include "editor/screen_select.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

int32_t MAPPEREDIT_MANIA = 0;
CVector2 mappereditmania{0, 0};
float SIZE_WINDOW_MAPPING = 100.0f;

namespace {

constexpr float kWindowShare = 0.8f;
constexpr float kMargin = 32.0f;

}  // namespace

float MappingWindowSide() { return kWindowShare * float(Render.GetHeight()); }

bool MapperManiaEdition() {
  if (MAPPEREDIT_MANIA == 0) return false;
  const float S = MappingWindowSide();
  const float mx = mappereditmania.x, my = mappereditmania.y;
  const int x = *EditorInput.mouseX, y = *EditorInput.mouseY;
  return trunc_to_int32(mx - kMargin) < x && x < trunc_to_int32(mx + S + kMargin) &&
         trunc_to_int32(my - kMargin) < y && y < trunc_to_int32(my + S + kMargin);
}

void SelectMappingSelectingFaces(QOR& scene, int x1, int y1, int x2, int y2) {
  DrawRegionRectangle(x1, y1, x2, y2);
  const ScreenRegion region = ScreenRegion::Rect(x1, y1, x2, y2);
  CenterSelected = {region.cx(), region.cy()};
  CObject3D* o = SelectionTarget(scene);
  if (!o) return;
  PoseSelection(scene, o, scene.SelectedObject, SelectionPose::Vertices);
  const float hx = float(RENDERX / 2), hy = float(RENDERY / 2);
  for (int k = 0; k < o->nFaces; k++) {
    CFace& f = o->Faces[k];
    const int c[3] = {f.n0, f.n1, f.n2};
    bool valid = true;
    for (int v : c) valid = valid && v >= 0 && v < o->nVertices;
    if (!valid) {
      f.tag2 = 0;
      continue;
    }
    const CVector2 a = o->Vertices[c[0]].Map, b = o->Vertices[c[1]].Map, e = o->Vertices[c[2]].Map;
    const float u = (a.x + b.x + e.x) / 3.0f, v = (a.y + b.y + e.y) / 3.0f;
    const float sx = SIZE_WINDOW_MAPPING * (u - 0.5f) + hx, sy = SIZE_WINDOW_MAPPING * (v - 0.5f) + hy;
    f.tag2 = region.Inside(sx, sy) ? 1 : 0;
  }
}

void DrawSelectedVerticesQuadMappermania(QOR& scene, int x1, int y1, int x2, int y2) {
  const ScreenRegion region = ScreenRegion::Rect(x1, y1, x2, y2);
  const float S = MappingWindowSide();
  const float mx = mappereditmania.x, my = mappereditmania.y;
  const float right = mx + S, bottom = my + S;
  Render.SetViewport(trunc_to_int32(mx), trunc_to_int32(my), trunc_to_int32(float(RENDERX) < right ? float(RENDERX) : right),
                     trunc_to_int32(float(H_SIZE_TRENDER_Y) < bottom ? float(H_SIZE_TRENDER_Y) : bottom));
  // The drawn rectangle stops at the window's far edges; the selection
  // keeps the whole dragged one.
  const int edge_x = trunc_to_int32(right), edge_y = trunc_to_int32(bottom);
  if (float(x1) > right) x1 = edge_x;
  if (float(x2) > right) x2 = edge_x;
  if (float(y1) > bottom) y1 = edge_y;
  if (float(y2) > bottom) y2 = edge_y;
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_BLEND, 1);
  Render.Quad(float(x1), float(y1), float(x2 - x1), float(y2 - y1), 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f);
  DrawRegionOutline(x1, y1, x2, y2);
  CObject3D* o = SelectionTarget(scene);
  if (o && SELECTION_FACES_QUADSELECT == 0) {
    PoseSelection(scene, o, scene.SelectedObject, SelectionPose::Plain);
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      if (SELECTION_MAPPEREDIT != 0) continue;
      const CVector2 s = SelectionProject(Render, v.Calc);
      v.Fixed = region.Inside(s.x, s.y) ? 1 : 0;
      if (v.Fixed) DrawVertexMarker(s.x, s.y, 1, 1, 1);
    }
  }
  Render.SetParams(PARAM_DEPTH, 1);
}
