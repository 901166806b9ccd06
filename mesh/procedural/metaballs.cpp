#include "mesh/procedural/metaballs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/log.h"
#include "foundation/maths.h"
#include "foundation/textbuf.h"

CMetaballs METABALLS;

// A sample at a centre or on a tube's axis would divide by zero.
static constexpr float MIN_DIST2 = 1e-6f;
// max(d2, MIN_DIST2), MIN_DIST2 for NaN as fmaxf gives, without its call.
static inline float Clamped(float d2) { return d2 > MIN_DIST2 ? d2 : MIN_DIST2; }

static CVector V3(float x, float y, float z) {
  CVector v;
  v.Init(x, y, z);
  return v;
}

float dist(CVector& a, CVector& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The position along AB of P's projection, as u = (P - A).(B - A) and
// len2 = |B - A|^2.
static void Project(const CVector& p, const CVector& a, const CVector& b, float& u, float& len2) {
  float bx = b.x - a.x, by = b.y - a.y, bz = b.z - a.z;
  u = (p.x - a.x) * bx + (p.y - a.y) * by + (p.z - a.z) * bz;
  len2 = bx * bx + by * by + bz * bz;
}

float DistancePointSegment(CVector& p, CVector& a, CVector& b) {
  float u, len2;
  Project(p, a, b, u, len2);
  if (u <= 0) return dist(p, a);
  if (u >= len2) return dist(p, b);
  float t = u / len2;
  CVector q = V3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
  return dist(p, q);
}

float PotentielPointSegment(CVector& p, CVector& a, CVector& b, float sa, float sb) {
  float u, len2;
  Project(p, a, b, u, len2);
  if (u <= 0) return sa;
  if (u < len2) return sa + (sb - sa) * u / len2;
  return sb;
}

CMetaballs::CMetaballs() {
  // Only the first nBalls balls and nTubes tubes are ever read, so the
  // 256 KB of tables are left as they are: the two scene-wide fields'
  // pages stay untouched until a script appends to them.
  K = 4;
}

CMetaballs::~CMetaballs() = default;

int CMetaballs::Append(bool tube, bool subtract, CVector a, CVector b, float sa, float sb) {
  if (tube) {
    if (nTubes < 0 || nTubes >= MAX_TUBES) return -1;
    tubes[nTubes] = Tube{a, b, sa, sb, subtract ? 1 : 0};
    return nTubes++;
  }
  if (nBalls < 0 || nBalls >= MAX_BALLS) return -1;
  balls[nBalls] = Ball{a, sa, subtract ? 1 : 0};
  return nBalls++;
}

int CMetaballs::AddMetaball(CVector c, float s) { return Append(false, false, c, c, s, s); }
int CMetaballs::SubMetaball(CVector c, float s) { return Append(false, true, c, c, s, s); }
int CMetaballs::AddMetaballTube(CVector a, CVector b, float sa, float sb) { return Append(true, false, a, b, sa, sb); }
int CMetaballs::SubMetaballTube(CVector a, CVector b, float sa, float sb) { return Append(true, true, a, b, sa, sb); }

void CMetaballs::SetEquipotentielle(float level, float second2) {
  L = level;
  second = 0.01f * second2;
}

float CMetaballs::Potentiel(CVector& p) {
  float sum = 0;
  for (int i = 0; i < nBalls; i++) {
    float term = balls[i].strength / Clamped(dist(p, balls[i].centre));
    sum += balls[i].subtract ? -term : term;
  }
  for (int i = 0; i < nTubes; i++) {
    Tube& t = tubes[i];
    float term = PotentielPointSegment(p, t.a, t.b, t.sa, t.sb) / Clamped(DistancePointSegment(p, t.a, t.b));
    sum += t.subtract ? -term : term;
  }
  return sum;
}

float CMetaballs::Sample(const CVector& p) {
  CVector q = p;
  return Potentiel(q);
}

CVector CMetaballs::Gradiant(CVector& p) {
  float p0 = 0;
  CVector g = V3(0, 0, 0);
  if (nTubes > 0) {
    p0 = Potentiel(p);
    float h = SMALLF2;
    for (int a = 0; a < 3; a++) {
      CVector hi = p, lo = p;
      (&hi.x)[a] += h;
      (&lo.x)[a] -= h;
      (&g.x)[a] = Potentiel(hi) - Potentiel(lo);
    }
  } else {
    // The field (Potentiel's sum, its terms in its order) and the
    // gradient's three sums in one pass: four independent chains of adds
    // that overlap.
    for (int i = 0; i < nBalls; i++) {
      CVector& c = balls[i].centre;
      float d2 = Clamped(dist(p, c)), k = -2 * balls[i].strength / (d2 * d2);
      float term = balls[i].strength / d2;
      p0 += balls[i].subtract ? -term : term;
      if (balls[i].subtract) k = -k;
      g.x += k * (p.x - c.x), g.y += k * (p.y - c.y), g.z += k * (p.z - c.z);
    }
  }
  float len = sqrtf(g.x * g.x + g.y * g.y + g.z * g.z);
  if (!(len > 0) || !std::isfinite(len)) return V3(0, -1, 0);
  CVector n = V3(g.x / len, g.y / len, g.z / len);
  CVector probe = V3(p.x + 0.1f * n.x, p.y + 0.1f * n.y, p.z + 0.1f * n.z);
  if (Potentiel(probe) > p0) n = V3(-n.x, -n.y, -n.z);
  return n;
}

#if defined(__SSE2__)
// Gradiant of four points at once for fields of balls alone: lane l works
// point l with Gradiant's operations in Gradiant's order (the field, the
// gradient, then the probe's field), so each normal is the same bits; the
// four lanes' chains of adds overlap.
static void Gradiants4(const CMetaballs::Ball* balls, int nBalls, const CVector* p, CVector* out) {
  const __m128 px = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x), py = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y),
               pz = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
  const __m128 vmin = _mm_set1_ps(MIN_DIST2), sign = _mm_set1_ps(-0.0f), two = _mm_set1_ps(-2.0f);
  auto d2of = [&](const CMetaballs::Ball& b, __m128 x, __m128 y, __m128 z, __m128& dx, __m128& dy, __m128& dz) {
    dx = _mm_sub_ps(x, _mm_set1_ps(b.centre.x)), dy = _mm_sub_ps(y, _mm_set1_ps(b.centre.y)),
    dz = _mm_sub_ps(z, _mm_set1_ps(b.centre.z));
    return _mm_max_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), vmin);
  };
  __m128 p0 = _mm_setzero_ps(), gx = _mm_setzero_ps(), gy = _mm_setzero_ps(), gz = _mm_setzero_ps();
  for (int i = 0; i < nBalls; i++) {
    const CMetaballs::Ball& b = balls[i];
    __m128 dx, dy, dz;
    const __m128 d2 = d2of(b, px, py, pz, dx, dy, dz), s = _mm_set1_ps(b.strength);
    __m128 k = _mm_div_ps(_mm_mul_ps(two, s), _mm_mul_ps(d2, d2));
    const __m128 term = _mm_div_ps(s, d2);
    p0 = b.subtract ? _mm_sub_ps(p0, term) : _mm_add_ps(p0, term);
    if (b.subtract) k = _mm_xor_ps(k, sign);
    gx = _mm_add_ps(gx, _mm_mul_ps(k, dx)), gy = _mm_add_ps(gy, _mm_mul_ps(k, dy)), gz = _mm_add_ps(gz, _mm_mul_ps(k, dz));
  }
  alignas(16) float f0[4], g[3][4];
  _mm_store_ps(f0, p0), _mm_store_ps(g[0], gx), _mm_store_ps(g[1], gy), _mm_store_ps(g[2], gz);
  alignas(16) float q[3][4];
  bool probe[4];
  for (int l = 0; l < 4; l++) {
    const float len = sqrtf(g[0][l] * g[0][l] + g[1][l] * g[1][l] + g[2][l] * g[2][l]);
    probe[l] = len > 0 && std::isfinite(len);
    if (!probe[l]) {
      out[l] = V3(0, -1, 0);
      q[0][l] = p[l].x, q[1][l] = p[l].y, q[2][l] = p[l].z;
      continue;
    }
    out[l] = V3(g[0][l] / len, g[1][l] / len, g[2][l] / len);
    q[0][l] = p[l].x + 0.1f * out[l].x, q[1][l] = p[l].y + 0.1f * out[l].y, q[2][l] = p[l].z + 0.1f * out[l].z;
  }
  const __m128 qx = _mm_load_ps(q[0]), qy = _mm_load_ps(q[1]), qz = _mm_load_ps(q[2]);
  __m128 f = _mm_setzero_ps();
  for (int i = 0; i < nBalls; i++) {
    const CMetaballs::Ball& b = balls[i];
    __m128 dx, dy, dz;
    const __m128 term = _mm_div_ps(_mm_set1_ps(b.strength), d2of(b, qx, qy, qz, dx, dy, dz));
    f = b.subtract ? _mm_sub_ps(f, term) : _mm_add_ps(f, term);
  }
  alignas(16) float fq[4];
  _mm_store_ps(fq, f);
  for (int l = 0; l < 4; l++)
    if (probe[l] && fq[l] > f0[l]) out[l] = V3(-out[l].x, -out[l].y, -out[l].z);
}
#endif

static void Widen(CVector& mn, CVector& mx, const CVector& c, float r) {
  mn.x = fminf(mn.x, c.x - r), mn.y = fminf(mn.y, c.y - r), mn.z = fminf(mn.z, c.z - r);
  mx.x = fmaxf(mx.x, c.x + r), mx.y = fmaxf(mx.y, c.y + r), mx.z = fmaxf(mx.z, c.z + r);
}

// Index of a box bound at the step's reciprocal, truncated toward zero;
// false when it does not fit an int comfortably.
static bool IndexOf(float bound, float inv, int& out) {
  double v = (double)bound * (double)inv;
  if (!std::isfinite(v) || fabs(v) > (double)(1 << 30)) return false;
  out = (int)v;
  return true;
}

bool CMetaballs::Init() {
  for (int c = 0; c < 8; c++) X[c] = X0[c], Y[c] = Y0[c], Z[c] = Z0[c];
  orientation = 1;
  vertices.clear(), tags.clear(), triangles.clear();
  if (!std::isfinite(L) || L <= 0) {
    qor::log_text("mesh", qor::LogLevel::Warning, "metaballs: the level must be finite and above 0");
    return false;
  }
  if (!std::isfinite(step) || step <= 0) {
    qor::log_text("mesh", qor::LogLevel::Warning, "metaballs: the step must be finite and above 0");
    return false;
  }
  boxMin = V3(extent, extent, extent);
  boxMax = V3(-extent, -extent, -extent);
  for (int i = 0; i < nBalls; i++) Widen(boxMin, boxMax, balls[i].centre, balls[i].strength / L);
  for (int i = 0; i < nTubes; i++) {
    Widen(boxMin, boxMax, tubes[i].a, 2 * tubes[i].sa / L);
    Widen(boxMin, boxMax, tubes[i].b, tubes[i].sb / L);
  }
  boxMin = V3(boxMin.x - 1, boxMin.y - 1, boxMin.z - 1);
  boxMax = V3(boxMax.x + 1, boxMax.y + 1, boxMax.z + 1);
  float inv = 1.0f / step;
  for (int a = 0; a < 3; a++)
    if (!IndexOf((&boxMin.x)[a], inv, start[a]) || !IndexOf((&boxMax.x)[a], inv, end[a])) {
      qor::log_text("mesh", qor::LogLevel::Warning, "metaballs: the sampling box does not fit a grid");
      return false;
    }
  return true;
}

// Marks the grid points round p that the surface of radius `radius` can
// reach (at least four cells each way), so they are sampled.
void CMetaballs::MarkAround(const CVector& p, float radius) {
  float inv = 1.0f / step;
  double reach = std::isfinite(radius) ? ceil((double)radius * inv) + 1 : 0;
  int half = (int)fmin(fmax(reach, 4.0), (double)MAX_AXIS_CELLS);
  int lo[3], hi[3];
  for (int a = 0; a < 3; a++) {
    int n = Cells(a);
    double c = (double)(&p.x)[a] * inv - start[a];
    if (!std::isfinite(c)) return;
    c = fmin(fmax(c, -1.0), (double)n + 1);
    lo[a] = std::max(0, (int)c - half);
    hi[a] = std::min(n, (int)c + half);
    if (lo[a] > hi[a]) return;
  }
  size_t nx1 = (size_t)Cells(0) + 1, ny1 = (size_t)Cells(1) + 1;
  for (int z = lo[2]; z <= hi[2]; z++)
    for (int y = lo[1]; y <= hi[1]; y++)
      for (int x = lo[0]; x <= hi[0]; x++) grid[(size_t)x + nx1 * ((size_t)y + ny1 * (size_t)z)] = 0.0f;
}

// The field at every marked grid point (value 0), row by row along x: the
// balls' terms go over the marked stretch of a row one ball after another,
// four points at a time, so each point sums the same terms in the same
// order as Potentiel does; the tubes' terms follow per point.
void CMetaballs::SampleMarked(size_t nx1, size_t ny1, size_t nz1) {
  std::vector<float> xs(nx1), sum(nx1);
  for (size_t gx = 0; gx < nx1; gx++) xs[gx] = (float)(start[0] + (int)gx) * step;
  for (size_t gz = 0; gz < nz1; gz++)
    for (size_t gy = 0; gy < ny1; gy++) {
      float* row = &grid[nx1 * (gy + ny1 * gz)];
      size_t lo = 0, hi = nx1;
      while (lo < hi && row[lo] != 0.0f) lo++;
      while (hi > lo && row[hi - 1] != 0.0f) hi--;
      if (lo == hi) continue;
      const float py = (float)(start[1] + (int)gy) * step, pz = (float)(start[2] + (int)gz) * step;
      std::fill(sum.begin() + (long)lo, sum.begin() + (long)hi, 0.0f);
      for (int i = 0; i < nBalls; i++) {
        const Ball& b = balls[i];
        const float dy = py - b.centre.y, dz = pz - b.centre.z;
        const float dy2 = dy * dy, dz2 = dz * dz, cx = b.centre.x, str = b.strength;
        size_t x = lo;
#if defined(__SSE2__)
        const __m128 vcx = _mm_set1_ps(cx), vdy2 = _mm_set1_ps(dy2), vdz2 = _mm_set1_ps(dz2);
        const __m128 vs = _mm_set1_ps(str), vmin = _mm_set1_ps(MIN_DIST2);
        for (; x + 4 <= hi; x += 4) {
          const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&xs[x]), vcx);
          // max(d2, MIN) gives MIN for a NaN d2, as Clamped does.
          const __m128 d2 = _mm_max_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vdy2), vdz2), vmin);
          const __m128 term = _mm_div_ps(vs, d2);
          const __m128 acc = _mm_loadu_ps(&sum[x]);
          _mm_storeu_ps(&sum[x], b.subtract ? _mm_sub_ps(acc, term) : _mm_add_ps(acc, term));
        }
#endif
        for (; x < hi; x++) {
          const float dx = xs[x] - cx;
          const float term = str / Clamped(dx * dx + dy2 + dz2);
          sum[x] = b.subtract ? sum[x] - term : sum[x] + term;
        }
      }
      for (size_t x = lo; x < hi; x++) {
        if (row[x] != 0.0f) continue;
        float v = sum[x];
        if (nTubes > 0) {
          CVector p = V3(xs[x], py, pz);
          for (int i = 0; i < nTubes; i++) {
            Tube& t = tubes[i];
            float term = PotentielPointSegment(p, t.a, t.b, t.sa, t.sb) / Clamped(DistancePointSegment(p, t.a, t.b));
            v += t.subtract ? -term : term;
          }
        }
        row[x] = v;
      }
    }
}

int CMetaballs::Calculate() {
  if (nBalls <= 0 && nTubes <= 0) {
    mesh.nVertices = mesh.nFaces = 0;
    return -1;
  }
  if (useVB) K = 1;
  if (!Init()) return -1;
  for (int a = 0; a < 3; a++) start[a] -= 3, end[a] += 3;
  int64_t cells = CheckedCellCount();
  if (cells < 0) {
    qor::log_text("mesh", qor::LogLevel::Warning,
                  "metaballs: the grid is too large (over 4096 cells on an axis or 2^26 cells)");
    return -1;
  }
  size_t nx1 = (size_t)Cells(0) + 1, ny1 = (size_t)Cells(1) + 1, nz1 = (size_t)Cells(2) + 1;
  grid.assign(nx1 * ny1 * nz1, -1.0f);
  for (int i = 0; i < nBalls; i++) MarkAround(balls[i].centre, sqrtf(fabsf(balls[i].strength) / L));
  for (int i = 0; i < nTubes; i++) {
    Tube& t = tubes[i];
    float r = sqrtf(fmaxf(fabsf(t.sa), fabsf(t.sb)) / L);
    for (int s = 0; s < 20; s++) {
      float u = 0.05f * (float)s;
      MarkAround(V3(t.a.x + u * (t.b.x - t.a.x), t.a.y + u * (t.b.y - t.a.y), t.a.z + u * (t.b.z - t.a.z)), r);
    }
  }
  SampleMarked(nx1, ny1, nz1);
  T = SMALLF2;
  Polygonise();
  Finish();
  nCells = (int)cells;
  ReleaseLists();
  return nCells;
}

void CMetaballs::Finish() {
  FillMesh();
  int nv = VertexCount(), nt = TriangleCount();
  centre = V3(0, 0, 0);
  if (centring && nv > 0) {
    double sx = 0, sy = 0, sz = 0;
    for (const CVector& v : vertices) sx += v.x, sy += v.y, sz += v.z;
    centre = V3((float)(sx / nv), (float)(sy / nv), (float)(sz / nv));
  }
  IsoBufferHook* vb = useVB ? buffer : nullptr;
  if (vb) {
    if (bufferFilled) vb->Release();
    vb->Begin(nv, 3 * nt, normalMapping != 0);
    for (int t = 0; t < nt; t++) vb->Indices(t, triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]);
  }
  int batched = 0;
#if defined(__SSE2__)
  if (nTubes == 0)
    for (; batched + 4 <= nv; batched += 4) {
      CVector n[4];
      Gradiants4(balls, nBalls, &vertices[(size_t)batched], n);
      for (int l = 0; l < 4; l++) mesh.Vertices[batched + l].Norm = n[l];
    }
#endif
  for (int v = 0; v < nv; v++) {
    CVertex& mv = mesh.Vertices[v];
    mv.Stok = V3(vertices[v].x - centre.x, vertices[v].y - centre.y, vertices[v].z - centre.z);
    CVector n = v < batched ? mv.Norm : Gradiant(vertices[v]);
    mv.Norm = n;
    float u = normalMapping ? 0.5f + 0.5f * n.x : 0.5f + 0.25f * (n.x + n.z);
    float w = normalMapping ? 0.5f * n.y : 0.5f + 0.5f * n.y;
    mv.Map.Init(u, w);
    if (vb) vb->Vertex(v, mv.Stok, n, u, w);
  }
  mesh.Coo = centre;
  qor::str_copy(mesh.Name, "Metaballs");
  mesh.Radius = -1;
  if (vb) {
    vb->End(nv, 3 * nt);
    bufferFilled = 1;
  }
}

void CMetaballs::Free() {
  built = 0;
  if (useVB && buffer && bufferFilled) {
    buffer->Release();
    bufferFilled = 0;
  }
  mesh.Free();
  decltype(grid)().swap(grid);
}
