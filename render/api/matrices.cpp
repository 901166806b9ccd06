// View, projection and world matrices, the view pyramid, picking and point
// projection. Row vectors, left-handed, depth 0..1.
#include <cmath>

#include "render/api/api.h"

namespace {

// m with its second column (the view-space y output) negated.
CMatrix flip_y(const CMatrix& m) {
  CMatrix r = m;
  for (int i = 1; i < 16; i += 4) r.m[i] = -r.m[i];
  return r;
}

void zero(CMatrix& m) {
  for (float& e : m.m) e = 0.0f;
}

}  // namespace

void C3DAPIBASE::Perspective(float xs, float ys) {
  const float q = ZFar / (ZFar - ZNear);
  CMatrix p;
  zero(p);
  p.m[0] = xs;
  p.m[5] = ys;
  p.m[10] = q;
  p.m[11] = 1;
  p.m[14] = -q * ZNear;
  ProjMatrix = EffectProj = ProjMatrixCopy = p;
}

float C3DAPIBASE::AspectXs(float ys, float H, float W) const {
  if (ActiveSecondary >= 0 && getState(STATE_SECONDARY_ASPECT) == 0) return ys;
  return ys * H / (W * ScreenRatio);
}

void C3DAPIBASE::SetProjection() {
  UpdateLines();
  const float H = float(RenderHeight), W = float(RenderWidth);
  const float ys = 2 * FocalDistance / H;
  Perspective(AspectXs(ys, H, W), ys);
  if (getState(STATE_RENDER_TARGET) == API_SCREEN_TARGET) ScreenProjWidth = ScreenProjHeight = -1;
  EffectWorld.Id();
  EffectView.Id();
}

void C3DAPIBASE::SetProjection(int w, int h) {
  UpdateLines();
  int wide = w;
  if (getState(STATE_RENDER_TARGET) == API_SCREEN_TARGET) {
    ScreenProjWidth = w;
    ScreenProjHeight = h;
    wide = w + int(2 * ScreenMargin);
  }
  const float ys = 2 * FocalDistance / float(h);
  Perspective(AspectXs(ys, float(h), float(wide)), ys);
  if (ActiveSecondary == -1) Matrix2DFor(float(wide), float(h));
  EffectWorld.Id();
  EffectView.Id();
}

void C3DAPIBASE::SetProjection2() {
  UpdateLines();
  const float H = float(RenderHeight), W = float(RenderWidth);
  const float ys = 2 * FocalDistance / H;
  Perspective(AspectXs(ys, H, W), ys);
  if (ActiveSecondary == -1) Matrix2DFor(W, H);
}

void C3DAPIBASE::SetProjection2(int w, int h) {
  UpdateLines();
  const float ys = 2 * FocalDistance / float(h);
  Perspective(AspectXs(ys, float(h), float(w)), ys);
}

void C3DAPIBASE::SetProjectionFov(float fov) {
  UpdateLines();
  const float ys = 1.0f / tanf(fov * PI / 360.0f);
  Perspective(AspectXs(ys, float(RenderHeight), float(RenderWidth)), ys);
  EffectWorld.Id();
  EffectView.Id();
}

void C3DAPIBASE::SetProjectionFov(float fov, float aspect) {
  UpdateLines();
  const float ys = 1.0f / tanf(fov * PI / 360.0f);
  Perspective(ys / aspect, ys);
  EffectWorld.Id();
  EffectView.Id();
}

void C3DAPIBASE::SetOrthoProjection(float w, float h) {
  CMatrix m;
  MatrixOrthoLH(&m, w, h, ZNear, ZFar);
  ProjMatrix = EffectProj = ProjMatrixCopy = m;
}

void C3DAPIBASE::LoadProjMatrix(const CMatrix& m) { ProjMatrix = EffectProj = m; }

void C3DAPIBASE::LoadViewMatrix(const CMatrix& m) {
  UpdateLines();
  ViewMatrix = m;
  EffectView = FlippedViewCopy = flip_y(m);
}

void C3DAPIBASE::LoadModelViewMatrix(const CMatrix& m) { EffectView = flip_y(m); }

void C3DAPIBASE::LoadWorldMatrix(const CMatrix& m) {
  UpdateLines();
  WorldMatrix = WorldMatrixCopy = m;
  EffectWorld = m * ReflectionMatrix;
}

void C3DAPIBASE::LoadWorldMatrixId() {
  CMatrix id;
  id.Id();
  LoadWorldMatrix(id);
}

void C3DAPIBASE::CalcViewProj(CMatrix* out) const { *out = flip_y(ViewMatrix) * ProjMatrix; }

float* C3DAPIBASE::GetFrustum() const {
  CMatrix inv;
  inv.Inverse4x4(ViewMatrix);
  const float a = 1.0f / ProjMatrixCopy.m[0], b = 1.0f / ProjMatrixCopy.m[5];
  const CVector corners[4] = {{-a, -b, 1}, {a, -b, 1}, {a, b, 1}, {-a, b, 1}};
  float* out = new float[15];
  out[0] = inv.m[12];
  out[1] = inv.m[13];
  out[2] = inv.m[14];
  for (int c = 0; c < 4; c++) {
    const CVector p = corners[c] * inv;
    out[3 + 3 * c] = p.x;
    out[4 + 3 * c] = p.y;
    out[5 + 3 * c] = p.z;
  }
  return out;
}

static CVector pick(const CMatrix& view, const CMatrix& proj, float x, float y, float W, float H) {
  CMatrix inv;
  inv.Inverse4x4(view);
  const CVector v{(2 * x / W - 1) / proj.m[0], (1 - 2 * y / H) / proj.m[5], 1};
  return v * inv;
}

CVector C3DAPIBASE::PickVecteur(float x, float y) const {
  return pick(EffectView, EffectProj, x, y, float(RenderWidth), float(RenderHeight));
}

CVector C3DAPIBASE::PickVecteur(float x, float y, int w, int h) const {
  return pick(EffectView, EffectProj, x + ScreenMargin, y, float(w) + 2 * ScreenMargin, float(h));
}

CVector4 C3DAPIBASE::Project(const CVector& p) const {
  CVector4 v{p.x, p.y, p.z, 1};
  for (const CMatrix* m : {&WorldMatrixCopy, &ViewMatrix, &ProjMatrix, &ViewportMatrix}) v = v * *m;
  return {v.x, v.y, v.z, 1};
}

void C3DAPIBASE::SetProjection2D(float x, float y, float w, float h, float zn, float zf, float s) {
  UpdateLines();
  CMatrix& p = EffectProj;
  zero(p);
  p.m[0] = 2 * s / w;
  p.m[5] = -2 * s / h;
  p.m[10] = s / (zf - zn);
  p.m[11] = 1;
  p.m[12] = -s * (2 * x + w) / w;
  p.m[13] = s * (2 * y + h) / h;
  p.m[14] = -zn * s / (zf - zn);
  EffectWorld.Id();
  EffectView.Id();
}

void OrthoMatrix(CMatrix* m, float x0, float x1, float y0, float y1, float zn, float zf, float s) {
  zero(*m);
  m->m[0] = 2 * s / (x1 - x0);
  m->m[5] = 2 * s / (y1 - y0);
  m->m[10] = s / (zf - zn);
  m->m[11] = 1;
  m->m[12] = s * (x0 + x1) / (x0 - x1);
  m->m[13] = s * (y0 + y1) / (y0 - y1);
  m->m[14] = -zn * s / (zf - zn);
}

void MatrixOrthoLH(CMatrix* m, float w, float h, float zn, float zf) {
  zero(*m);
  m->m[0] = 2 / w;
  m->m[5] = 2 / h;
  m->m[10] = 1 / (zf - zn);
  m->m[14] = zn / (zn - zf);
  m->m[15] = 1;
}

void MatrixOrthoLHS(CMatrix* m, float w, float h, float zn, float zf) {
  MatrixOrthoLH(m, w, h, zn, zf);
  m->m[5] = -2 / h;
}

void MatrixPerspectiveFovLH(CMatrix* m, float fovy, float aspect, float zn, float zf) {
  const float ys = 1.0f / tanf(fovy / 2), xs = ys / aspect;
  zero(*m);
  m->m[0] = xs;
  m->m[5] = ys;
  m->m[10] = zf / (zf - zn);
  m->m[11] = 1;
  m->m[14] = -zn * zf / (zf - zn);
}
