#include "effects/fire_ribbons.h"

#include <cmath>
#include <cstdlib>

#include "render/api/api.h"
#include "render/api/builtin_effects.h"
#include "render/api/vertexbuffer.h"

namespace {

constexpr uint32_t kRibbonMask = 0x4000087;  // positions, colours, first texture coordinates
CVertexBuffer* vb_ribbon = nullptr;

bool finite(const CVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

CVector sub(const CVector& a, const CVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
CVector crossv(const CVector& a, const CVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The index list is written once for the longest band: each segment's two
// triangles in both windings, so the band shows whatever the culling.
void make_mesh() {
  vb_ribbon = new CVertexBuffer;
  vb_ribbon->Type = kRibbonMask;
  vb_ribbon->Init(2 * RIBBON_POINTS, 12 * RIBBON_POINTS);
  for (int k = 0; k < RIBBON_POINTS; k++) {
    const int a = 2 * k, b = 2 * k + 1, c = 2 * k + 2, d = 2 * k + 3;
    // The last segment's far pair does not exist; its triangles are never
    // drawn (a band of 64 points draws 63 segments).
    const int cc = c < 2 * RIBBON_POINTS ? c : a, dd = d < 2 * RIBBON_POINTS ? d : b;
    vb_ribbon->SetIndices(4 * k, a, cc, dd);
    vb_ribbon->SetIndices(4 * k + 1, a, dd, b);
    vb_ribbon->SetIndices(4 * k + 2, a, dd, cc);
    vb_ribbon->SetIndices(4 * k + 3, a, b, dd);
  }
  vb_ribbon->UnlockIndices();
}

}  // namespace

float fs(float x) {
  const int k = int(x);
  const float w = (x - float(k)) * PI;
  float y = w * (qFASTTRIGO_B + qFASTTRIGO_C * std::fabs(w));
  if (k & 1) y = -y;
  return y;
}

namespace {

// Steps 1 to 3 of the flame, products in double precision stored as floats.
void fire_move(CVector& p, const CVector& v, float R, float t, float DT) {
  const double y0 = p.y;
  p.x = float(double(p.x) + double(v.x) * DT + 0.25 * double(R) * fs(4.0f * t) * fs(float(4.0 * y0)));
  p.y = float(y0 + (double(v.y) + 0.01 * std::fabs(double(fs(float(y0))))) * DT);
  p.z = float(double(p.z) + double(v.z) * DT + 0.25 * double(R) * fs(float(4.0 * double(p.y) + 0.5)));
}

}  // namespace

float FireCalculate(CVector& p, const CVector& v, float R, float t, float DT) {
  fire_move(p, v, R, t, DT);
  return float(double(R) - 0.0025 * double(DT) * std::fabs(double(fs(t))));
}

float FireCalculateBasic(CVector& p, CVector& v, float R, float t, float DT) {
  v.y = float(double(v.y) - 0.005 * double(DT));
  fire_move(p, v, R, t, DT);
  return float(double(R) - 0.005 * double(DT) * std::fabs(double(fs(t))));
}

bool RibbonVertices(const CVector* pos, const CVector* norms, const float* half_widths, int nb,
                    RibbonVertex* out) {
  if (nb < 1 || nb > RIBBON_POINTS) return false;
  CVector side{1, 0, 0};
  for (int i = 0; i < nb; i++) {
    if (i + 1 < nb) {
      CVector d = sub(pos[i + 1], pos[i]);
      const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (l > 0.0f && std::isfinite(l)) {
        d = {d.x / l, d.y / l, d.z / l};
        side = crossv(norms[i], d);
      }
    }
    const float h = half_widths[i];
    RibbonVertex& a = out[2 * i];
    RibbonVertex& b = out[2 * i + 1];
    const CVector& c = pos[i];
    if (finite(c) && finite(side) && std::isfinite(h)) {
      a.p = {c.x - h * side.x, c.y - h * side.y, c.z - h * side.z};
      b.p = {c.x + h * side.x, c.y + h * side.y, c.z + h * side.z};
    } else {
      a.p = i > 0 ? out[2 * i - 2].p : CVector{0, 0, 0};
      b.p = i > 0 ? out[2 * i - 1].p : CVector{0, 0, 0};
    }
    a.u = 0.0f;
    b.u = 1.0f;
    a.v = b.v = float(i) / float(nb);
  }
  return true;
}

CMatrix RibbonWorld(const CVector& coo, const CVector& scl, const CVector& rot) {
  CMatrix M;
  M.Id();
  M.RotationDegre(rot.x, rot.y, rot.z);
  M.Scaling(scl.x, scl.y, scl.z);
  M.Translation(coo.x, coo.y, coo.z);
  return M;
}

bool RibbonMeshMade() { return vb_ribbon != nullptr; }

void RibbonDraw(C3DAPI& api, const RibbonVertex* verts, int nb, int nt, const CMatrix& M, float r, float g, float b,
                float a) {
  if (nb < 1 || nb > RIBBON_POINTS) return;
  if (!vb_ribbon) make_mesh();
  vb_ribbon->LockVertices();
  for (int i = 0; i < 2 * nb; i++) {
    vb_ribbon->SetVertex(i, verts[i].p);
    vb_ribbon->SetTexCoo(i, verts[i].u, verts[i].v);
    vb_ribbon->SetColor(i, r, g, b, a);
  }
  vb_ribbon->UnlockVertices();
  vb_ribbon->nVertices = 2 * nb;
  vb_ribbon->nIndices = 12 * nb - 12;
  CVertexBuffer& fx = effect_hll_diffuse_alphatest;
  fx.setTexture("Tex", nt);
  fx.setMatrix("WORLD", M);
  fx.setMatrixViewProj("VIEWPROJ");
  api.SetParams(PARAM_CULL, 0);
  if (nb > 1) {
    api.SetEffect(&fx);
    api.SetVertexBuffer(vb_ribbon);
    api.DrawVertexBuffer();
  }
  api.SetParams(PARAM_CULL, 1);
  api.SetParams(PARAM_CULL, 5);
  api.SetEffect(nullptr);
}
