// Tile border fitting and mapping wrap.
#include "mesh/toolbox/tile_borders.h"

#include <cmath>
#include <vector>

#include "mesh/object3d.h"

namespace {

constexpr float kBand = 0.15f;
constexpr int kPartners = 4;
constexpr float kSearchStart = 100000.0f;

// The vertices of one side band, in index order, and the coordinate that
// measures closeness along that side (z for the x sides, x for the z sides).
struct Band {
  std::vector<int> members;
  bool alongZ;
};

Band Members(const CObject3D* o, bool (*in)(const CVector&, const CVector&, const CVector&), const CVector& mini,
             const CVector& maxi, bool alongZ) {
  Band b{{}, alongZ};
  for (int j = 0; j < o->nVertices; j++)
    if (in(o->Vertices[j].Stok, mini, maxi)) b.members.push_back(j);
  return b;
}

// Vertex i (height y0 at the start of its turn) averaged with its partners
// on the opposite band; every one takes the average.
void Blend(CObject3D* o, int i, float y0, const Band& opposite) {
  const CVector& p = o->Vertices[i].Stok;
  const float key = opposite.alongZ ? p.z : p.x;
  int taken[kPartners];
  int k = 0;
  float sum = 0;
  for (; k < kPartners; k++) {
    float best = kSearchStart;
    int pick = -1;
    for (int j : opposite.members) {
      bool used = false;
      for (int t = 0; t < k; t++) used |= taken[t] == j;
      if (used) continue;
      const CVector& q = o->Vertices[j].Stok;
      const float d = std::fabs(key - (opposite.alongZ ? q.z : q.x));
      if (d < best) best = d, pick = j;
    }
    if (pick < 0) break;
    taken[k] = pick;
    sum += o->Vertices[pick].Stok.y;
  }
  if (k == 0) return;
  const float h = (2 * y0 + sum) / float(2 + k);
  o->Vertices[i].Stok.y = h;
  for (int t = 0; t < k; t++) o->Vertices[taken[t]].Stok.y = h;
}

bool HighX(const CVector& p, const CVector&, const CVector& hi) { return p.x > hi.x - kBand; }
bool LowX(const CVector& p, const CVector& lo, const CVector&) { return p.x < lo.x + kBand; }
bool HighZ(const CVector& p, const CVector&, const CVector& hi) { return p.z > hi.z - kBand; }
bool LowZ(const CVector& p, const CVector& lo, const CVector&) { return p.z < lo.z + kBand; }

}  // namespace

void BorderFit(CObject3D* o) {
  if (!o) return;
  o->Modified = 1;
  // The box first wakes a sleeping object, so it comes before the checks.
  CVector mini, maxi;
  Box(o, mini, maxi);
  if (o->nVertices <= 0 || !o->Vertices) return;
  // x and z never change, so the bands are fixed for the whole operation.
  const Band lowX = Members(o, LowX, mini, maxi, true), highX = Members(o, HighX, mini, maxi, true);
  const Band lowZ = Members(o, LowZ, mini, maxi, false), highZ = Members(o, HighZ, mini, maxi, false);
  for (int i = 0; i < o->nVertices; i++) {
    const CVector p = o->Vertices[i].Stok;
    if (HighX(p, mini, maxi)) Blend(o, i, p.y, lowX);
    if (HighZ(p, mini, maxi)) Blend(o, i, p.y, lowZ);
  }
  for (int i = 0; i < o->nVertices; i++) {
    const CVector p = o->Vertices[i].Stok;
    if (LowX(p, mini, maxi)) Blend(o, i, p.y, highX);
    if (LowZ(p, mini, maxi)) Blend(o, i, p.y, highZ);
  }
}

float WrapUnit(float w) {
  if (std::isnan(w)) return 0;
  return w > 0 ? w - std::trunc(w) : w + 1 - std::trunc(w);
}

void ClampObjectToZeroOne(CObject3D* o) {
  if (!o) return;
  for (int v = 0; v < o->nVertices; v++) {
    CVector2& m = o->Vertices[v].Map;
    m.x = WrapUnit(m.x);
    m.y = WrapUnit(m.y);
  }
  o->Modified = 1;
}
