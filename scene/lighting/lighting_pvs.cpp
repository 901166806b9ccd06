// The potentially visible set of the world objects, sampled by rays from
// inside every object that is not exterior, and the shadowing array: a
// coarse grid over the world whose cells say which lights reach them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/bsp/bsplight.h"
#include "mesh/object3d.h"
#include "scene/bounds.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"

namespace {

constexpr float kDegrees = 0.017453294f;
constexpr float kBoxMargin = 0.7f;

int world_count(const QOR& s) { return std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); }

bool neighbours(const QOR& s, int a, int b) {
  const int links = std::min<int>(s.WorldLinkCounts[a], QOR_WORLD_LINKS);
  for (int k = 0; k < links; k++)
    if (s.WorldLinks[a][k] == b) return true;
  return false;
}

bool inside_widened(const CObject3D* o, const CVector& p, float m) {
  return p.x > o->XMin - m && p.x < o->XMax + m && p.y > o->YMin - m && p.y < o->YMax + m && p.z > o->ZMin - m &&
         p.z < o->ZMax + m;
}

}  // namespace

int qor_lighting::WOBetween(QOR& s, int a, int b) {
  const int n = world_count(s);
  if (a < 0 || b < 0 || a >= n || b >= n || !s.WorldLinkCounts[a] || !s.WorldLinkCounts[b]) return -1;
  int found = -1;
  const int links = std::min<int>(s.WorldLinkCounts[a], QOR_WORLD_LINKS);
  for (int k = 0; k < links; k++)
    if (neighbours(s, b, s.WorldLinks[a][k])) found = s.WorldLinks[a][k];
  return found;
}

void qor_lighting::CreatePVS(QOR& s, int depth, float reach) {
  const int n = world_count(s);
  s.PvsTable = static_cast<uint8_t*>(calloc(size_t(std::max(n, 1)) * size_t(std::max(n, 1)), 1));
  s.PvsCount = n;
  if (!s.PvsTable) {
    s.PvsCount = 0;
    return;
  }
  depth = std::min(depth, 25);
  for (int i = 0; i < n; i++)
    if (s.WorldObjects[i]) s.WorldObjects[i]->Calculate();
  std::vector<uint8_t> seen(static_cast<size_t>(n));
  for (int h = 0; h < n; h++) {
    const CObject3D* H = s.WorldObjects[h];
    if (!H || H->Status == VOLUME_EXTERIOR) continue;
    for (int i = 0; i < n; i++) s.VisibilityMark[i] = 0;
    s.VisibilityMark[h] = 1;
    s.LinkDepth[h] = 0;
    Recurs_CheckVisibilityPVS(s, -1, h, 0, depth);
    // Neighbours of marked objects near the viewpoint, the vertical
    // difference counting three times.
    for (int k = 0; k < n; k++) {
      if (!s.VisibilityMark[k]) continue;
      const int links = std::min<int>(s.WorldLinkCounts[k], QOR_WORLD_LINKS);
      for (int l = 0; l < links; l++) {
        const int g = s.WorldLinks[k][l];
        if (g < 0 || g >= n || !s.WorldObjects[g]) continue;
        const CVector d = s.WorldObjects[g]->Coo - H->Coo;
        if (std::sqrt(d.x * d.x + 9 * d.y * d.y + d.z * d.z) < reach) s.VisibilityMark[g] = 1;
      }
    }
    std::fill(seen.begin(), seen.end(), 0);
    const CVector lo{H->XMin, H->YMin, H->ZMin}, hi{H->XMax, H->YMax, H->ZMax};
    const CVector c = (lo + hi) * 0.5f, E = hi - CVector{1, 1, 1} - lo;
    static const CVector dirs[7] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}};
    for (int di = 0; di < 7; di++) {
      const CVector& dir = dirs[di];
      int samples = 1;
      if (di < 6) {
        const CVector ext{(hi.x - lo.x) * dir.x, (hi.y - lo.y) * dir.y, (hi.z - lo.z) * dir.z};
        samples = int(0.25f * ext.Norme());
        if (samples < 2) samples = 1;
      }
      for (int w = 1; w <= samples; w++) {
        const float t = float(w) / float(samples) - 0.5f;
        const CVector S = c + CVector{E.x * dir.x, E.y * dir.y, E.z * dir.z} * t;
        for (int a = 0; a < 12; a++)
          for (int e = 0; e < 13; e++) {
            const float az = float(30 * a) * kDegrees, el = float(-90 + 15 * e) * kDegrees;
            CVector d{std::cos(el) * std::cos(az), std::sin(el), std::cos(el) * std::sin(az)};
            d.Normalise();
            const CVector end = S + d * reach;
            int best = -1;
            float ratio = 100.0f;
            for (int k = 0; k < n; k++) {
              if (!s.VisibilityMark[k] || !s.WorldObjects[k]) continue;
              MeshHit hit;
              if (!s.WorldObjects[k]->IntersectObjetApprox(S, end, S, hit)) continue;
              if (hit.ratio > 0 && hit.ratio < 1 && hit.ratio < ratio) ratio = hit.ratio, best = k;
            }
            if (best >= 0) seen[size_t(best)] = 1;
          }
      }
    }
    // The common neighbour of two seen objects is seen too.
    for (int o = 0; o < n; o++)
      for (int j = 0; j < n; j++) {
        if (!seen[size_t(o)] || !seen[size_t(j)]) continue;
        const int between = WOBetween(s, o, j);
        if (between >= 0 && s.VisibilityMark[between]) seen[size_t(between)] = 1;
      }
    for (int b = 0; b < n; b++) {
      if (!seen[size_t(b)] || !s.WorldObjects[b]) continue;
      for (int i = 0; i < n; i++)
        if (i != b && s.WorldObjects[i] && inside_widened(s.WorldObjects[b], s.WorldObjects[i]->Coo, kBoxMargin))
          seen[size_t(i)] = 1;
    }
    for (int k = 0; k < n; k++)
      if (seen[size_t(k)]) s.PvsTable[size_t(k) * size_t(n) + size_t(h)] = s.PvsTable[size_t(h) * size_t(n) + size_t(k)] = 1;
  }
  CreateArrayForShadowing(s);
}

void qor_lighting::FreeArrayForShadowing(QOR& s) {
  s.ShadowGridMin = s.ShadowGridMax = {0, 0, 0};
  free(s.ShadowGrid);
  s.ShadowGrid = nullptr;
  for (int32_t& c : s.ShadowGridCells) c = -1;
}

void qor_lighting::CreateArrayForShadowing(QOR& s) {
  const int n = world_count(s);
  CVector lo{1e7f, 1e7f, 1e7f}, hi{-1e7f, -1e7f, -1e7f};
  for (int i = 0; i < n; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    o->Calculate();
    for (int v = 0; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Calc;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  lo = {std::trunc(lo.x), std::trunc(lo.y), std::trunc(lo.z)};
  hi = {std::trunc(hi.x), std::trunc(hi.y), std::trunc(hi.z)};
  const long long dx = (long long)std::trunc(hi.x - lo.x), dy = (long long)std::trunc(hi.y - lo.y),
                  dz = (long long)std::trunc(hi.z - lo.z);
  const long long nx = std::max(dx / 3, 0LL), ny = std::max(dy / 4, 0LL), nz = std::max(dz / 3, 0LL);
  free(s.ShadowGrid);
  s.ShadowGrid = static_cast<uint8_t*>(calloc(size_t(std::max(nx * ny * nz, 1LL)), 1));
  s.ShadowGridMin = lo;
  s.ShadowGridMax = hi;
  s.ShadowGridCells[0] = int32_t(nx), s.ShadowGridCells[1] = int32_t(ny), s.ShadowGridCells[2] = int32_t(nz);
  if (!s.ShadowGrid || dx <= 2 || dy <= 3) return;
  const CVector size = hi - lo;
  for (long long iz = 0; iz < nz; iz++)
    for (long long iy = 0; iy < ny; iy++)
      for (long long ix = 0; ix < nx; ix++) {
        CVector X = lo + CVector{size.x * float(ix) / float(nx), size.y * (float(iy) + 0.5f) / float(ny),
                                 size.z * float(iz) / float(nz)};
        uint8_t bits = ExteriorLighted(s, X) ? 1 : 0;
        int cell = -1;
        for (int i = 0; i < n && cell < 0; i++) {
          const CObject3D* o = s.WorldObjects[i];
          if (o && o->Status != VOLUME_EXTERIOR && inside_widened(o, X, 0)) cell = i;
        }
        for (int i = 0; i < n && cell < 0; i++) {
          const CObject3D* o = s.WorldObjects[i];
          if (o && o->Status == VOLUME_EXTERIOR && X.x >= o->XMin && X.x <= o->XMax && X.z >= o->ZMin &&
              X.z <= o->ZMax && X.y >= o->YMin - 4 && X.y <= o->YMax)
            cell = i;
        }
        for (int i = 0; i < n && cell < 0; i++) {
          const CObject3D* o = s.WorldObjects[i];
          if (o && o->Status != VOLUME_EXTERIOR && X.x >= o->XMin && X.x <= o->XMax && X.z >= o->ZMin &&
              X.z <= o->ZMax && X.y > o->YMin)
            cell = i;
        }
        if (cell < 0) {
          float best = 1e7f;
          for (int i = 0; i < n; i++) {
            const CObject3D* o = s.WorldObjects[i];
            if (!o) continue;
            const float d = (o->Coo - X).Norme();
            if (d < best) best = d, cell = i;
          }
        }
        if (cell >= 0) {
          // The object's first three light slots that name a point light.
          int taken = 0;
          for (int m = 0; m < LIGHTS_PER_OBJECT && taken < 3; m++) {
            const int l = s.WorldObjects[cell]->Params[LIGHT_BLOCK_LIGHTS + m];
            if (l < 0) continue;
            if (l < LIGHT_TREES && s.BSPLights[l] && s.BSPLights[l]->Lighted(X)) bits |= uint8_t(2 << taken);
            taken++;
          }
        }
        s.ShadowGrid[size_t(ix + nx * (iy + ny * iz))] = bits;
      }
}
