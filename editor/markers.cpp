#include "editor/markers.h"

#include <cstdio>

#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"

EditorDrawCalls EditorDraw;

namespace {

constexpr float kCross = 0.2f;
constexpr float kSpriteLift = 0.2f;
constexpr float kSprite = 16.0f;
constexpr float kSprite2x = 0.032f;
constexpr float kLabelScale = 0.75f;
constexpr int kSphereSegments = 16;
constexpr int kSphereMask = 135;

}  // namespace

MarkerPoint MarkerProject(const CVector& p, float lift) {
  const CVector4 v = CVector4{p.x, p.y, p.z, 1} * Render.ViewMatrix;
  // The projection without its divide: the sign of w tells the side.
  const float* m = Render.ProjMatrix.m;
  const float x = v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12];
  const float y = v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13];
  const float z = v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14];
  const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
  MarkerPoint o{0, 0, 0, false};
  if (w == 0.0f) return o;
  // A point behind the camera has a negative w, and its z / w can be
  // above 0 all the same: both are tested.
  o.front = w > 0.0f && z / w > 0.0f;
  const CVector4 s = CVector4{x / w, y / w, z / w - lift, 1} * Render.ViewportMatrix;
  o.x = s.x;
  o.y = s.y;
  o.z = s.z;
  return o;
}

void ThickLineSegments(float x1, float y1, float x2, float y2, float out[4][4]) {
  const float s[4][4] = {{x1 + 1, y1, x2 - 1, y2},
                         {x1, y1 - 1, x2, y2 - 1},
                         {x1, y1 + 1, x2, y2 + 1},
                         {x1, y1, x2, y2}};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 4; k++) out[i][k] = s[i][k];
}

void RedLineSegments(float x1, float y1, float x2, float y2, float out[5][7]) {
  const float s[5][7] = {{x1 + 2, y1 - 2, x2 - 2, y2 - 2, 1, 0, 0},
                         {x1 + 2, y1 + 2, x2 - 2, y2 + 2, 1, 0, 0},
                         {x1 + 1, y1 - 1, x2 - 1, y2 - 1, 1, 0, 1},
                         {x1 + 1, y1 + 1, x2 - 1, y2 + 1, 1, 0, 1},
                         {x1, y1, x2, y2, 1, 1, 1}};
  for (int i = 0; i < 5; i++)
    for (int k = 0; k < 7; k++) out[i][k] = s[i][k];
}

void MarkerLabel(const CVector& p, char* out, size_t size) {
  if (!out || size == 0) return;
  std::snprintf(out, size, "%3.3f %3.3f %3.3f", double(p.x), double(p.y), double(p.z));
}

void DrawLine(float x1, float y1, float x2, float y2, float r, float g, float b) {
  float s[4][4];
  ThickLineSegments(x1, y1, x2, y2, s);
  for (const auto& l : s) Render.Line(l[0], l[1], l[2], l[3], r, g, b);
}

void Point3D(const CVector& p, float r, float g, float b) {
  const CVector axes[3] = {{kCross, 0, 0}, {0, kCross, 0}, {0, 0, kCross}};
  for (const CVector& e : axes) Render.Line(p - e, p + e, r, g, b);
}

namespace {

void sprite(const CVector& p, float side, float r, float g, float b) {
  const MarkerPoint m = MarkerProject(p, kSpriteLift);
  if (!m.front) return;
  Render.SetTexture(TEXTURE_LIGHT);
  Render.QuadZ(m.z, 1.0f, m.x - side / 2, m.y - side / 2, side, side, 0, 0, 1, 1, r, g, b);
}

}  // namespace

void Point(const CVector& p, float r, float g, float b) { sprite(p, kSprite, r, g, b); }

void Point2x(const CVector& p, float r, float g, float b) {
  sprite(p, kSprite2x * float(Render.GetHeight()), r, g, b);
}

void TextPoint(const CVector& p) {
  const MarkerPoint m = MarkerProject(p);
  if (!m.front || !EditorDraw.text) return;
  char label[128];
  MarkerLabel(p, label, sizeof label);
  EditorDraw.text(m.x, m.y, label, kLabelScale, 1, 1, 1);
}

void Line(const CVector& a, const CVector& b, float r, float g, float b_) {
  const MarkerPoint pa = MarkerProject(a);
  if (!pa.front) return;
  const MarkerPoint pb = MarkerProject(b);
  DrawLine(pa.x, pa.y, pb.x, pb.y, r, g, b_);
}

void DrawBoule(CVector p, float radius, float r, float g, float b, float a) {
  CObject3D* sphere = new CObject3D;
  sphere->Sphere(radius, kSphereSegments);
  for (int i = 0; i < sphere->nVertices; i++) sphere->Vertices[i].SetDiffuse(r, g, b, a);
  sphere->InverseOrientation();
  CVertexBuffer* vb = new CVertexBuffer;
  vb->CreateFrom(sphere, 0, kSphereMask);
  sphere->Free();
  delete sphere;
  CMatrix m;
  m.Id();
  m.Translation(p.x, p.y, p.z);
  Render.SetTexture(TEXTURE_WHITE);
  Render.LoadWorldMatrix(m);
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  // The API must not keep the buffer about to be deleted.
  Render.SetVertexBuffer(nullptr);
  vb->Release();
  delete vb;
}

void DrawLineRed(float x1, float y1, float x2, float y2) {
  float s[5][7];
  RedLineSegments(x1, y1, x2, y2, s);
  for (const auto& l : s) Render.Line(l[0], l[1], l[2], l[3], l[4], l[5], l[6]);
}
