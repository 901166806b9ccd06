#include "effects/field_grid.h"

#include <cmath>

#include "foundation/matrix.h"
#include "foundation/random.h"

FieldGrid* Ibliss[FIELD_GRIDS] = {};

namespace {

constexpr int kTableSide = 2 * FIELD_MAX_K;

float spread(float S) { return float(DudedIzov::alea() % 10000 - 5000) * S * 0.0002f; }

// One drawn axis: angles (r1 mod K, r2 K, r3 K) in degrees, the first 0
// when K is 0 (a remainder by 0 has no value).
CVector axis(int K, float z) {
  const int r1 = DudedIzov::alea(), r2 = DudedIzov::alea(), r3 = DudedIzov::alea();
  const float a = K != 0 ? float(r1 % K) : 0.0f;
  CMatrix M;
  M.Id();
  M.RotationDegre(a, float(r2) * float(K), float(r3) * float(K));
  return CVector{0, 0, z} * M;
}

float wrap(float c, float S) {
  if (c > S) return c - 2.0f * S;
  if (c < -S) return c + 2.0f * S;
  return c;
}

}  // namespace

FieldGrid::FieldGrid() : points(size_t(kTableSide) * kTableSide * kTableSide, CVector{0, 0, 0}) {}

int FieldGrid::cell(int x, int y, int z) const {
  const int n = side();
  if (x < 0 || y < 0 || z < 0 || x >= n || y >= n || z >= n) return -1;
  return x + n * y + n * n * z;
}

bool FieldGrid::AddMeta(float x, float y, float z, float w) {
  if (count >= FIELD_METAS) return false;
  centres[count] = {x, y, z};
  weights[count] = w;
  count++;
  return true;
}

bool FieldGrid::SetKD(int k, float d) {
  if (k < 1 || k > FIELD_MAX_K) return false;
  K = k;
  D = d;
  Dint = int32_t(d);
  S = 15.0f * d;
  return true;
}

bool FieldGrid::Stars(int k, float d) {
  if (!SetKD(k, d)) return false;
  fill();
  return true;
}

void FieldGrid::CIAInit() {
  count = 0;
  AddMeta(S / 2.0f, 0.0f, 0.0f, 500.0f);
  fill();
}

// x outer, y, z inner: three draws a point.
void FieldGrid::fill() {
  const int n = side();
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++) {
        CVector& p = points[size_t(cell(x, y, z))];
        p.x = spread(S);
        p.y = spread(S);
        p.z = spread(S);
      }
}

float FieldGrid::potentiel(const CVector& p) const {
  float sum = 0.0f;
  for (int i = 0; i < count; i++) {
    const CVector d{p.x - centres[i].x, p.y - centres[i].y, p.z - centres[i].z};
    const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (l2 > 0.0f) sum += weights[i] / std::sqrt(l2);
  }
  return sum;
}

CVector FieldGrid::gradiant(const CVector& p) const {
  CVector g{0, 0, 0};
  for (int i = 0; i < count; i++) {
    const CVector d{p.x - centres[i].x, p.y - centres[i].y, p.z - centres[i].z};
    const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(l2 > 0.0f)) continue;
    const float k = 2.0f * weights[i] / (l2 * l2);
    g.x += k * d.x;
    g.y += k * d.y;
    g.z += k * d.z;
  }
  const float l = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
  if (!(l > 0.0f) || !std::isfinite(l)) return {0, 0, 0};
  return {g.x / l, g.y / l, g.z / l};
}

void FieldGrid::Calc(int K1, int K2, float dt) {
  const CVector A = axis(K1, 10.0f);
  const CVector B = axis(K2, -10.0f);
  CalcWith(A, B, dt);
}

void FieldGrid::CalcWith(const CVector& A, const CVector& B, float dt) {
  const int n = side();
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        CVector& p = points[size_t(x + n * y + n * n * z)];
        // One pass over the centres gives both sums.
        float pot = 0.0f;
        CVector g{0, 0, 0};
        for (int i = 0; i < count; i++) {
          const float dx = p.x - centres[i].x, dy = p.y - centres[i].y, dz = p.z - centres[i].z;
          const float l2 = dx * dx + dy * dy + dz * dz;
          if (!(l2 > 0.0f)) continue;
          pot += weights[i] / std::sqrt(l2);
          const float k = 2.0f * weights[i] / (l2 * l2);
          g.x += k * dx;
          g.y += k * dy;
          g.z += k * dz;
        }
        const float Dp = 10.0f * pot;
        const float gl = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
        CVector v{0, 0, 0};
        if (gl > 0.0f && std::isfinite(gl)) {
          const CVector nn{g.x / gl, g.y / gl, g.z / gl};
          const CVector& a = (x & 1) ? A : B;
          v = {a.y * nn.z - a.z * nn.y, a.z * nn.x - a.x * nn.z, a.x * nn.y - a.y * nn.x};
        }
        const float pl = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        const float N = pl > 0.0f ? 100.0f / pl : 0.0f;
        const float nx = p.x + dt * (Dp * v.x - N * p.y);
        const float ny = p.y + 10.0f + dt * (Dp * v.y + N * p.x);
        const float nz = p.z + dt * (Dp * v.z - N * p.z);
        p = {wrap(nx, S), wrap(ny, S), wrap(nz, S)};
      }
}

void IblissReset() {
  for (FieldGrid*& g : Ibliss) {
    delete g;
    g = nullptr;
  }
}

FieldGrid* IblissGrid(int i) { return i >= 0 && i < FIELD_GRIDS ? Ibliss[i] : nullptr; }
