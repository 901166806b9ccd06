// The geometric primitives of picking: a segment against one face, the foot
// of a point on a segment, the screen test of a point against the mouse,
// the circles of the bone overlay, pick rays against a mesh or a temporary
// cube, and the skeleton segment table the bone overlay fills (appends stop
// at its capacity).
#include <cmath>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"

namespace {

// Pick rays reach this many times the distance to the pick point.
constexpr float PICK_RAY_REACH = 1000.0f;
constexpr int CIRCLE_MIN_SEGMENTS = 12;
constexpr int CIRCLE_EXTRA_SEGMENTS = 20;
constexpr float CIRCLE_SEGMENT_SCALE = 32.0f;

// A point on the screen: pixel x, y, the depth the 2D lines take (z) and
// the projective depth w (the view-space distance along the camera axis,
// 0 or less behind the camera).
struct ScreenPoint {
  float x, y, z, w;
};

ScreenPoint screen_of(const C3DAPIBASE& api, const CVector& p) {
  CVector4 v{p.x, p.y, p.z, 1};
  v = v * api.WorldMatrixCopy;
  v = v * api.ViewMatrix;
  const float* m = api.ProjMatrix.m;
  const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15];
  const CVector4 s = api.Project(p);
  return {s.x, s.y, s.z, w};
}

// The window depth of p pulled `bias` scene units towards the viewer along
// the view axis, through the projection and viewport (each divided by w).
float biased_depth(const C3DAPIBASE& api, const CVector& p, float bias) {
  CVector4 v{p.x, p.y, p.z, 1};
  v = v * api.WorldMatrixCopy;
  v = v * api.ViewMatrix;
  v.z -= bias;
  v = v * api.ProjMatrix;
  if (v.w != 0) v = {v.x / v.w, v.y / v.w, v.z / v.w, 1};
  v = v * api.ViewportMatrix;
  if (v.w != 0) v.z /= v.w;
  return v.z;
}

// Chord count of a circle of R pixels on a surface of the given width.
int circle_segments(float R, int width) {
  const float q = sqrtf(R / (float)width);
  if (std::isnan(q)) return 0;
  const float extra = CIRCLE_SEGMENT_SCALE * q;
  return CIRCLE_MIN_SEGMENTS + (extra >= CIRCLE_EXTRA_SEGMENTS ? CIRCLE_EXTRA_SEGMENTS : (int)extra);
}

}  // namespace

bool QOR::IntersectFaceSc(CVector a, CVector b, const CFace* face, float scale) {
  if (!face || !face->v0 || !face->v1 || !face->v2) return false;
  const CVector n = face->NormCalc * scale;
  const CVector c[3] = {face->v0->Calc, face->v1->Calc, face->v2->Calc};
  const float sa = dot(n, a) - dot(n, c[0]);
  const float sb = dot(n, b) - dot(n, c[0]);
  // Both ends on one side, or an end on the plane: no crossing.
  if (sa * sb >= 0) return false;
  const float t = sa / (sa - sb);
  const CVector p = a + t * (b - a);
  for (int k = 0; k < 3; k++) {
    const CVector& s = c[k];
    const CVector& e = c[(k + 1) % 3];
    // A point on an edge counts as inside.
    if (dot(cross(p - s, e - s), n) < 0) return false;
  }
  HitPoint = p;
  return true;
}

bool QOR::IntersectFace(CVector a, CVector b, const CFace* face) { return IntersectFaceSc(a, b, face, 1.0f); }

bool QOR::IntSegment(CVector a, CVector b, CVector p) {
  CVector d = b - a;
  d.Normalise();
  const float along = dot(d, b - a);
  const float u = along != 0 ? dot(d, p - a) / along : 0.0f;
  SegmentPoint = a + u * (b - a);
  return u >= 0 && u < 1;
}

bool QOR::TestCubeVect(CVector p, float radius, int x, int y) {
  if (!RenderApi) return false;
  const ScreenPoint s = screen_of(*RenderApi, p);
  // Behind the camera (or on its plane) nothing is under the mouse.
  if (!(s.w > 0)) return false;
  const float dx = s.x - (float)x, dy = s.y - (float)y;
  return sqrtf(dx * dx + dy * dy) < radius * RenderApi->FocalDistance / s.w;
}

void QOR::DrawCircle(CVector centre, float radius, float r, float g, float b) {
  DrawCircle(centre, radius, r, g, b, 0.0f);
}

void QOR::DrawCircle(CVector centre, float radius, float r, float g, float b, float shift) {
  if (!RenderApi || RenderApi->RenderWidth <= 0) return;
  C3DAPIBASE& api = *RenderApi;
  const ScreenPoint s = screen_of(api, centre);
  if (!(s.w > 0)) return;
  const float R = radius * api.FocalDistance / s.w;
  const int n = circle_segments(R, api.RenderWidth);
  if (n == 0) return;
  const float z = shift == 0 ? s.z : biased_depth(api, centre, shift);
  const float step = 2.0f * PI / (float)n;
  auto ring = [&](float dx, float dy, float back, float cr, float cg, float cb) {
    for (int k = 0; k < n; k++) {
      const float a0 = step * (float)k, a1 = step * (float)(k + 1);
      api.Line(s.x + dx + R * cosf(a0), s.y + dy + R * sinf(a0), z + back, 1.0f, s.x + dx + R * cosf(a1),
               s.y + dy + R * sinf(a1), z, 1.0f, cr, cg, cb);
    }
  };
  // A black outline one pixel around, then the circle itself.
  const float offsets[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& o : offsets) ring(o[0], o[1], SMALLF, 0, 0, 0);
  ring(0, 0, 0, r, g, b);
}

bool QOR::GetObject(CObject3D* mesh, float x, float y, CVector origin) {
  if (!mesh || !RenderApi) return false;
  const C3DAPIBASE& api = *RenderApi;
  const CVector pick = PickViewport[0] >= 1 ? api.PickVecteur(x, y, PickViewport[0], PickViewport[1])
                                            : api.PickVecteur(x, y);
  const CVector far = origin + (pick - origin) * PICK_RAY_REACH;
  const float reach = (far - origin).Norme();
  const float t = FirstHit(mesh, origin, far);
  return t < FIRST_HIT_MISS && t <= reach;
}

bool QOR::TestCube(CVector position, float sx, float sy, float sz, float x, float y, CVector origin) {
  CObject3D cube;
  cube.Cube(sx, sy, sz);
  cube.Coo = position;
  cube.Calculate();
  const bool hit = GetObject(&cube, x, y, origin);
  cube.Free();
  return hit;
}

bool QOR::AddSkeletonSegment(const QORSkeletonSegment& segment) {
  if (SkeletonSegmentCount < 0 || SkeletonSegmentCount >= QOR_SKELETON_SEGMENTS) return false;
  SkeletonSegments[SkeletonSegmentCount++] = segment;
  return true;
}
