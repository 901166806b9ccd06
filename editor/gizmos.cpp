#include "editor/gizmos.h"

#include <cmath>
#include <vector>

#include "animation/tree.h"
#include "editor/bone_overlays.h"
#include "editor/editor_input.h"
#include "editor/markers.h"
#include "foundation/reserved.h"
#include "mesh/stroke_shapes.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/thick_line.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"

namespace {

constexpr float kSddScale = 16.0f * 0.00052083336f;
constexpr float kTestRadius = 0.15625f, kDrawRadius = 0.1875f;
constexpr float kSegment = 1.5f;
constexpr int kPieces = 32;
constexpr float kWidth = 8.0f, kHeadWidth = 4.0f;
constexpr float kHeadAbove = 0.9f;
constexpr float kDecalageMin = 1.0f, kArrowLength = 0.2f;
constexpr int kArrowTextures[3] = {TEXTURE_RED, TEXTURE_GREEN, TEXTURE_BLUE};

int strokes = 0;

// The strokes of the handles being drawn, sent in one draw of the triangle
// batch rather than a draw a stroke (38 for a handle with its head): the
// pixels are the same, the strokes being opaque.
std::vector<qor::stroke::Tri> stroke_tris;
std::vector<CRGBA> stroke_colours;

void flush_strokes() {
  if (!stroke_tris.empty()) {
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_BLEND, 1);
    Render.SetTexture(TEXTURE_WHITE);
    DrawColouredTriangleBatch2D(stroke_tris, stroke_colours);
    Render.SetParams(PARAM_BLEND, 0);
    Render.SetParams(PARAM_DEPTH, 0);
  }
  stroke_tris.clear();
  stroke_colours.clear();
}

CVector2 screen_of(const CVector& centre, const CVector& q) {
  CVector4 v{q.x, q.y, q.z, 1};
  v = v * Render.WorldMatrixCopy;
  v = CVector4{v.x + centre.x, v.y + centre.y, v.z + centre.z, 1};
  v = v * Render.ViewMatrix;
  v = v * Render.ProjMatrix;
  v = v * Render.ViewportMatrix;
  return {v.x, v.y};
}

// True when the mouse lies nearer than tol to the piece's midpoint or ends.
bool piece_hit(const CVector2& a, const CVector2& b, float tol) {
  const float mx = float(*EditorInput.mouseX), my = float(*EditorInput.mouseY);
  const CVector2 m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  for (const CVector2& p : {m, a, b})
    if (std::hypot(mx - p.x, my - p.y) < tol) return true;
  return false;
}

bool test_handle(const CVector2 (&s)[GIZMO_POINTS], bool segment) {
  bool hit = false;
  float x0 = s[0].x, x1 = s[0].x, y0 = s[0].y, y1 = s[0].y;
  int sign = CircleOrientationSign;
  for (int k = 0; k < kPieces; k++) {
    const float grow = float(k) / 31.0f;
    const float tol = SDD * SizePrimitive3D * (segment ? grow : 3.0f + grow);
    if (piece_hit(s[k], s[k + 1], tol)) hit = true;
    if (segment && hit) sign = s[k].x < s[k + 1].x ? -1 : 1;
    x0 = std::fmin(x0, s[k].x), x1 = std::fmax(x1, s[k].x);
    y0 = std::fmin(y0, s[k].y), y1 = std::fmax(y1, s[k].y);
  }
  if (hit) {
    CircleOrientation = std::fabs(x1 - x0) <= std::fabs(y1 - y0) ? 1 : 0;
    if (segment) CircleOrientationSign = sign;
  }
  return hit;
}

// The round-capped stroke of Drawlinestuff, gathered for one draw.
void stroke(const CVector2& a, const CVector2& b, float w0, float w1, float r, float g, float b_) {
  const size_t before = stroke_tris.size();
  if (qor::stroke::RoundStroke(a.x, a.y, b.x, b.y, w0, w1, stroke_tris))
    stroke_colours.resize(stroke_tris.size(), CRGBA{r, g, b_, 1});
  else stroke_tris.resize(before);
  strokes++;
}

void draw_handle(const CVector2 (&s)[GIZMO_POINTS], float r, float g, float b, float emphasis, float divisor) {
  strokes = 0;
  const float cr = r / divisor, cg = g / divisor, cb = b / divisor;
  for (int k = 0; k < kPieces - 1; k++) {
    const float w0 = k == 0 ? 0.0f : kWidth * emphasis * float(k - 1) / 31.0f;
    const float w1 = kWidth * emphasis * float(k) / 31.0f;
    const float f = 0.5f + float(k) / 64.0f;
    stroke(s[k], s[k + 1], w0, w1, cr * f, cg * f, cb * f);
  }
  if (!(emphasis > kHeadAbove)) return;
  const CVector2 p = s[31], q = s[32];
  const CVector2 u{q.y - p.y, p.x - q.x};
  const float w = kHeadWidth * emphasis;
  auto at = [](const CVector2& o, const CVector2& d, float t) { return CVector2{o.x + d.x * t, o.y + d.y * t}; };
  stroke(p, at(p, u, 1), w, w, cr, cg, cb);
  stroke(p, at(p, u, -1), w, w, cr, cg, cb);
  stroke(q, at(p, u, 1), w, w, cr, cg, cb);
  stroke(q, at(p, u, -1), w, w, cr, cg, cb);
  const CVector2 d{q.x - p.x, q.y - p.y};
  const float across[3][2] = {{0.25f, 0.6f}, {0.5f, 0.36f}, {0.75f, 0.18f}};
  for (const auto& a : across) {
    const CVector2 c = at(p, d, a[0]);
    stroke(at(c, u, a[1]), at(c, u, -a[1]), w, w, cr, cg, cb);
  }
}

CObject3D* selected(QOR& scene) {
  const int i = scene.SelectedObject;
  if (i < 0 || i >= QOR_MAX_OBJECTS) return nullptr;
  if (TOGGLE_ADDED == 1) return i < scene.nbAddedObjects ? scene.AddedObjects[i] : nullptr;
  return i < scene.nbWorldObjects ? scene.WorldObjects[i] : nullptr;
}

}  // namespace

float SizePrimitive3D = 1.0f;
float SDD = kSddScale * 1024.0f;
int32_t CircleOrientation = -1;
int32_t CircleOrientationSign = 1;

void GizmosStart() { SDD = kSddScale * float(Render.GetWidth()); }

float GizmoTestRadius(QOR& scene) { return kTestRadius * SizePrimitive3D * scene.OrbitDistance; }
float GizmoDrawRadius(QOR& scene) { return kDrawRadius * SizePrimitive3D * scene.OrbitDistance; }
float GizmoSegmentLength(QOR& scene) { return kSegment * SizePrimitive3D * scene.OrbitDistance; }

void GizmoArcScreen(const CVector& centre, const CVector& axis, float rho, CVector2 out[GIZMO_POINTS]) {
  CVector b0, b1;
  b0.Base(axis, 0);
  b1.Base(axis, 1);
  for (int k = 0; k < GIZMO_POINTS; k++) {
    const float t = float(k) * PI / 32.0f - PI / 3.0f;
    out[k] = screen_of(centre, (b0 * std::cos(t) + b1 * std::sin(t)) * rho);
  }
}

void GizmoSegmentScreen(const CVector& origin, const CVector& direction, float E, CVector2 out[GIZMO_POINTS]) {
  for (int k = 0; k < GIZMO_POINTS; k++) {
    const float a = float(k) * E / 128.0f - E / 8.0f;
    out[k] = screen_of(origin, direction * a);
  }
}

bool TestDrawCircle3D(QOR& scene, const CVector& centre, const CVector& axis) {
  CVector2 s[GIZMO_POINTS];
  GizmoArcScreen(centre, axis, GizmoTestRadius(scene), s);
  return test_handle(s, false);
}

bool TestDrawSegment3D(QOR& scene, const CVector& origin, const CVector& direction) {
  CVector2 s[GIZMO_POINTS];
  GizmoSegmentScreen(origin, direction, GizmoSegmentLength(scene), s);
  return test_handle(s, true);
}

void DrawCircle3D(QOR& scene, const CVector& centre, const CVector& axis, float r, float g, float b, float emphasis,
                  float divisor) {
  CVector2 s[GIZMO_POINTS];
  GizmoArcScreen(centre, axis, GizmoDrawRadius(scene), s);
  draw_handle(s, r, g, b, emphasis, divisor);
  flush_strokes();
}

void DrawSegment3D(QOR& scene, const CVector& origin, const CVector& direction, float r, float g, float b,
                   float emphasis, float divisor) {
  CVector2 s[GIZMO_POINTS];
  GizmoSegmentScreen(origin, direction, GizmoSegmentLength(scene), s);
  draw_handle(s, r, g, b, emphasis, divisor);
  flush_strokes();
}

void DrawRotation(QOR& scene) {
  CObject3D* o = selected(scene);
  if (!o) return;
  CMatrix R;
  R.Id();
  R.RotationDegre(o->Rot);
  const CVector axes[3] = {Rotated(CVector{-1, 0, 0}, R), Rotated(CVector{0, -1, 0}, R),
                           Rotated(CVector{0, 0, -1}, R)};
  CVector centre = o->Coo;
  const int i = scene.SelectedObject;
  CTree* t = TOGGLE_ADDED == 0 ? scene.WorldTrees[i] : nullptr;
  if (t && t->root && SELECTED_PIVOT >= 0) {
    CNode* node = nullptr;
    t->GetNodeById(t->root, &node, SELECTED_PIVOT);
    if (node && t->matrices && node->id >= 0 && node->id < t->nbMatrices)
      centre = o->Coo + Rotated(node->pivot * t->matrices[node->id], R);
  }
  const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The three arcs go in one draw.
  for (int k = 0; k < 3; k++) {
    CVector2 s[GIZMO_POINTS];
    GizmoArcScreen(centre, axes[k], GizmoDrawRadius(scene), s);
    draw_handle(s, colours[k][0], colours[k][1], colours[k][2], 1, 1);
  }
  flush_strokes();
}

void DrawDecalage(QOR& scene) {
  if (!(Decalage.Norme() > kDecalageMin)) return;
  CObject3D* o = selected(scene);
  if (!o) return;
  const CVector P = o->Coo + Decalage;
  const CVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int k = 0; k < 3; k++)
    if (EditorDraw.arrowAA) EditorDraw.arrowAA(P, P + axes[k] * kArrowLength, 1.0f, kArrowTextures[k]);
  for (int k = 0; k < 3; k++)
    if (EditorDraw.arrow) EditorDraw.arrow(P, P - axes[k] * kArrowLength, 0.5f, kArrowTextures[k]);
}

int GizmoStrokesDrawn() { return strokes; }
