#include "editor/grow_selection.h"

#include <cmath>

#include "editor/mesh_queries.h"
#include "editor/pob_display.h"
#include "mesh/object3d.h"
#include "scene/scene_run.h"

void (*GrowSelectionLinks)(CObject3D* obj) = nullptr;

namespace {

constexpr float kSmooth = 0.9985f;       // about 3.1 degrees
constexpr float kSmoothAxis = 0.99f;     // about 8.1 degrees
constexpr float kAcrossAxis = 0.5f;

// Corner opposite to the edge of each neighbour slot (f01, f12, f20).
constexpr int kOpposite[3] = {2, 0, 1};

int Link(const CFace& f, int slot) { return slot == 0 ? f.nf01 : slot == 1 ? f.nf12 : f.nf20; }
CVertex* Corner(const CFace& f, int k) { return k == 0 ? f.v0 : k == 1 ? f.v1 : f.v2; }

}  // namespace

void TagCloseToCloseFacesVertexSelect(CObject3D* obj, int seed, float radius, float side, GrowKeys keys) {
  if (!obj || seed < 0 || seed >= obj->nFaces) return;
  if (GrowSelectionLinks) GrowSelectionLinks(obj);
  CVector vd = Target - Camera;
  vd.Normalise();
  for (int i = 0; i < obj->nFaces; i++) obj->Faces[i].tag = 0;
  for (int i = 0; i < obj->nVertices; i++) obj->Vertices[i].tag = 0;
  for (int k = 0; k < 3; k++)
    if (!Corner(obj->Faces[seed], k)) return;

  const float r2 = radius * radius;
  CFace& s = obj->Faces[seed];
  s.tag = 1;
  const CVector G = (1.0f / 3.0f) * (s.v0->Stok + s.v1->Stok + s.v2->Stok);
  auto in = [&](const CVertex* v) { return (v->Stok - G).NormeCarree() < r2; };
  for (int k = 0; k < 3; k++)
    if (in(Corner(s, k))) Corner(s, k)->tag = 1;

  CVector axis{0, 0, 0};
  if (keys.q) axis = getAxeSelected(obj);
  else ClearMappingPOB();
  const float c = keys.q ? kSmoothAxis : kSmooth;

  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < obj->nFaces; i++) {
      CFace& f = obj->Faces[i];
      if (f.tag != 0 || !f.v0 || !f.v1 || !f.v2) continue;
      const bool inside[3] = {in(f.v0), in(f.v1), in(f.v2)};
      if (keys.w && dot(f.NormCalc, vd) * side > 0) continue;
      if (!inside[0] && !inside[1] && !inside[2]) continue;
      if (keys.q && std::fabs(dot(f.NormCalc, axis)) < kAcrossAxis) continue;
      bool reached = false, passes = false;
      for (int slot = 0; slot < 3; slot++) {
        const int g = Link(f, slot);
        if (g < 0 || g >= obj->nFaces || obj->Faces[g].tag != 1 || !obj->Faces[g].v0) continue;
        const CFace& n = obj->Faces[g];
        reached = true;
        const CVector m = side * n.NormCalc;
        const CVector& P = Corner(f, kOpposite[slot])->Calc;
        const bool fold = dot(P, m) - dot(n.v0->Calc, m) < -SMALLF;
        const bool smooth = dot(m, f.NormCalc) * side > c;
        passes |= fold || smooth;
      }
      if (!reached) continue;
      if (keys.x || passes) {
        f.tag = 1;
        for (int k = 0; k < 3; k++)
          if (inside[k]) Corner(f, k)->tag = 1;
        changed = true;
      }
    }
  }

  if (!keys.q) return;
  for (int i = 0; i < obj->nFaces; i++) {
    CFace& f = obj->Faces[i];
    f.tag3 = (f.v0 && f.v0->tag) || (f.v1 && f.v1->tag) || (f.v2 && f.v2->tag) ? 1 : 0;
  }
  for (int i = 0; i < obj->nFaces; i++) {
    CFace& f = obj->Faces[i];
    if (f.tag3 != 1) continue;
    for (int k = 0; k < 3; k++)
      if (Corner(f, k)) Corner(f, k)->tag = 1;
  }
}
