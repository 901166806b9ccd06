#include "editor/region_overlays.h"

#include <cmath>
#include <vector>

#include "editor/screen_select.h"
#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"

int32_t DONT_DRAW_REGION_SELECT = 0;
int32_t SELECTION_FACES_QUADSELECT = 0;
int32_t SELECTION_MAPPEREDIT = 0;
CVertexBuffer Cercle2;

namespace {

constexpr int kEllipsePoints = 48;
constexpr int kRingSteps = 32;
constexpr int kCullCounterClockwise = 5;
constexpr float kMarker = 5.0f;

struct Colour {
  float r, g, b;
};
constexpr Colour kWhite{1, 1, 1}, kBlue{0, 0, 1}, kMagenta{1, 0, 1};


// The marker and the new selection of one vertex of the overlays (a
// candidate is a vertex whose tag is exactly 1).
void mark_vertex(CVertex& v, float sx, float sy, bool inside) {
  const int p = v.mark;
  const bool candidate = v.tag == 1;
  const bool quiet = DONT_DRAW_REGION_SELECT != 0;
  auto marker = [&](const Colour& c) { DrawVertexMarker(sx, sy, c.r, c.g, c.b); };
  switch (LASTQ) {
    case LASTQ_INTERSECT:
      if (p == 0) {
        v.Fixed = 0;
        break;
      }
      marker(kMagenta);
      if (inside && candidate) {
        marker(kWhite);
        v.Fixed = 1;
      } else {
        v.Fixed = 0;
      }
      break;
    case LASTQ_ADD:
      if ((inside && candidate) || p != 0) {
        v.Fixed = 1;
        marker(p == 0 ? kWhite : kBlue);
      } else {
        v.Fixed = 0;
      }
      break;
    case LASTQ_SUBTRACT:
      if (inside && p == 1) {
        if (candidate) {
          v.Fixed = 0;
        } else {
          v.Fixed = 1;
          if (!quiet) marker(kWhite);
        }
      } else {
        v.Fixed = p;
        if (p != 0 && !quiet) marker(kWhite);
      }
      break;
    default:
      if (inside && candidate) {
        v.Fixed = 1;
        if (!quiet) marker(kWhite);
      } else {
        v.Fixed = 0;
      }
      break;
  }
}

// The vertex part of both overlays: pose, candidates, markers and marks.
void overlay_vertices(QOR& scene, const ScreenRegion& region) {
  CObject3D* o = SelectionTarget(scene);
  if (!o || SELECTION_FACES_QUADSELECT != 0) return;
  const int sign = PoseSelection(scene, o, scene.SelectedObject, SelectionPose::Vertices);
  MarkCandidates(o, sign);
  Render.SetTexture(TEXTURE_WHITE);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (SELECTION_MAPPEREDIT != 0) continue;
    const CVector2 s = SelectionProject(Render, v.Calc);
    mark_vertex(v, s.x, s.y, region.Inside(s.x, s.y));
  }
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0;
}

// The ellipse inscribed in the region as 48 points truncated to integers.
void ellipse_points(const ScreenRegion& r, int (&x)[kEllipsePoints], int (&y)[kEllipsePoints]) {
  const float hx = 0.5f * (r.xmax - r.xmin), hy = 0.5f * (r.ymax - r.ymin);
  for (int i = 0; i < kEllipsePoints; i++) {
    const float a = float(i) * TWO_PI / float(kEllipsePoints);
    x[i] = trunc_to_int32(r.cx() + std::cos(a) * hx);
    y[i] = trunc_to_int32(r.cy() + std::sin(a) * hy);
  }
}

// Its fill as one-pixel spans, row by row within the render height.
void ellipse_fill(const int (&x)[kEllipsePoints], const int (&y)[kEllipsePoints]) {
  const int rows = RENDERY > 0 ? RENDERY : 0;
  std::vector<int> left(size_t(rows), RENDERX), right(size_t(rows), 0);
  for (int i = 0; i < kEllipsePoints; i++) {
    const int j = (i + 1) % kEllipsePoints;
    const int ya = y[i] < y[j] ? y[i] : y[j], yb = y[i] < y[j] ? y[j] : y[i];
    for (int row = ya < 0 ? 0 : ya; row < yb && row < rows; row++) {
      const float t = float(row - y[i]) / float(y[j] - y[i]);
      int sx = trunc_to_int32(float(x[i]) + t * float(x[j] - x[i]));
      sx = sx < 0 ? 0 : (sx > RENDERX ? RENDERX : sx);
      if (sx < left[size_t(row)]) left[size_t(row)] = sx;
      if (sx > right[size_t(row)]) right[size_t(row)] = sx;
    }
  }
  Render.SetParams(PARAM_BLEND, 1);
  for (int row = 0; row < rows; row++)
    if (right[size_t(row)] > left[size_t(row)])
      Render.Quad(float(left[size_t(row)]), float(row), float(right[size_t(row)] - left[size_t(row)]), 1, 0, 0, 0, 0,
                  0.5f, 0.5f, 0.5f, 0.5f);
}

}  // namespace

void DrawRegionOutline(int x1, int y1, int x2, int y2) {
  Render.SetParams(PARAM_BLEND, 0);
  Render.Line(float(x1), float(y1), float(x2), float(y1), 1, 1, 1);
  Render.Line(float(x2), float(y1), float(x2), float(y2), 1, 1, 1);
  Render.Line(float(x1), float(y2), float(x2), float(y2), 1, 1, 1);
  Render.Line(float(x1), float(y1), float(x1), float(y2), 1, 1, 1);
}

void DrawVertexMarker(float sx, float sy, float r, float g, float b) {
  Render.Quad(sx - 2.5f, sy - 2.5f, kMarker, kMarker, 0, 0, 1, 1, r, g, b);
}

void DrawRegionRectangle(int x1, int y1, int x2, int y2) {
  const ScreenRegion r = ScreenRegion::Rect(x1, y1, x2, y2);
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_BLEND, 1);
  Render.Quad(r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin, 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f);
  DrawRegionOutline(x1, y1, x2, y2);
}

void DrawSelectedVerticesQuad(QOR& scene, int x1, int y1, int x2, int y2) {
  if (DONT_DRAW_REGION_SELECT == 0) DrawRegionRectangle(x1, y1, x2, y2);
  overlay_vertices(scene, ScreenRegion::Rect(x1, y1, x2, y2));
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 1);
}

void DrawSelectedVerticesCircle(QOR& scene, int x1, int y1, int x2, int y2) {
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(TEXTURE_WHITE);
  const ScreenRegion region = ScreenRegion::Circle(x1, y1, x2, y2);
  if (DONT_DRAW_REGION_SELECT == 0) {
    int x[kEllipsePoints], y[kEllipsePoints];
    ellipse_points(region, x, y);
    ellipse_fill(x, y);
    Render.SetParams(PARAM_BLEND, 0);
    for (int i = 0; i < kEllipsePoints; i++) {
      const int j = (i + 1) % kEllipsePoints;
      Render.Line(float(x[i]), float(y[i]), float(x[j]), float(y[j]), 1, 1, 1);
    }
  }
  overlay_vertices(scene, region);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 1);
}

void DrawSelectedObjectQuad(int x1, int y1, int x2, int y2) {
  Render.SetParams(PARAM_DEPTH, 0);
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_CULL, kCullCounterClockwise);
  Render.SetParams(PARAM_BLEND, 1);
  Render.Quad(float(x1), float(y1), float(x2 - x1), float(y2 - y1), 0, 0, 0, 0, 0.5f, 0.65f, 0.65f, 0.5f);
  DrawRegionOutline(x1, y1, x2, y2);
  Render.SetParams(PARAM_DEPTH, 1);
}

void PatchVB_cercle2(float r1, float r2, float ir, float ig, float ib, float ia, float orr, float og, float ob,
                     float oa) {
  if (!Cercle2.Positions || Cercle2.nVertices < 2 * kRingSteps) return;
  Cercle2.LockVertices();
  for (int i = 0; i < kRingSteps; i++) {
    const float a = float(i) * PI / 16.0f;
    Cercle2.SetVertex(i, std::cos(a) * r1, std::sin(a) * r1, 0);
    Cercle2.SetColor(i, ir, ig, ib, ia);
    Cercle2.SetVertex(kRingSteps + i, std::cos(a) * r2, std::sin(a) * r2, 0);
    Cercle2.SetColor(kRingSteps + i, orr, og, ob, oa);
  }
  Cercle2.UnlockVertices();
}
