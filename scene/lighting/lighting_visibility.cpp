// The lighting walks over the world link table: which world objects are
// seen from one object within a number of links (the light merges and the
// light trees use it), the same walk for a viewpoint of the potentially
// visible set, and the sun test of a point.
//
// The walks mark every object whose shortest link path from the start is at
// most the limit. A naive recursion into each neighbour but the one it came
// from visits every path (up to 64^limit of them); the walk here expands an
// object again only when it is reached at a smaller depth than before, which
// marks the same objects in time linear in links x limit.
#include <algorithm>
#include <vector>

#include "mesh/bsp/bsplight.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"
#include "scene/lighting/lighting.h"
#include "scene/lighting/lighting_internal.h"

namespace {

// x, y and z of p inside the box of o widened by m on every side.
bool in_widened_box(const CObject3D* o, const CVector& p, float m) {
  return p.x >= o->XMin - m && p.x <= o->XMax + m && p.y >= o->YMin - m && p.y <= o->YMax + m &&
         p.z >= o->ZMin - m && p.z <= o->ZMax + m;
}

}  // namespace

void qor_lighting::Recurs_CheckVisibility(QOR& s, int previous, int object, int depth, int limit) {
  (void)previous;
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  if (depth == 0)
    for (int i = 0; i < n; i++) s.VisibilityMark[i] = 0;
  if (object < 0 || object >= n) return;
  s.VisibilityMark[object] = 1;
  const CObject3D* start = s.WorldObjects[object];
  if (depth == 0 && start && start->Status == VOLUME_EXTERIOR) {
    for (int j = 0; j < n; j++) {
      const CObject3D* o = s.WorldObjects[j];
      if (o && o->Status == VOLUME_EXTERIOR && in_widened_box(o, start->Coo, 1.0f)) s.VisibilityMark[j] = 1;
    }
  }
  LightingLinkWalk(s, object, depth, limit, s.VisibilityMark, nullptr);
}

// The walk reaches as far as the light trees gather their occluders from.
constexpr int kPrimaryLightWalk = 7;

int qor_lighting::PrimaryLight(QOR& s, int wo, int light) {
  if (light < 0) return 1;
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  if (light >= QOR_MAX_LIGHTS || wo < 0 || wo >= n || !s.WorldObjects[wo]) return 0;
  const int holder = s.LightHolderPlusOne[light] - 1;
  if (holder < 0 || holder >= n) return 0;
  if (wo == holder) return 1;
  Recurs_CheckVisibility(s, -1, holder, 0, kPrimaryLightWalk);
  if (s.VisibilityMark[wo] != 0) return 1;
  const CVector p = s.WorldObjects[wo]->Coo;
  for (int i = 0; i < n; i++)
    if (s.VisibilityMark[i] != 0 && s.WorldObjects[i] && in_widened_box(s.WorldObjects[i], p, 0.1f)) return 1;
  return 0;
}

void qor_lighting::Recurs_CheckVisibilityPVS(QOR& s, int previous, int object, int depth, int limit) {
  (void)previous;
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  if (object < 0 || object >= n) return;
  s.VisibilityMark[object] = 1;
  s.LinkDepth[object] = depth;
  LightingLinkWalk(s, object, depth, limit, s.VisibilityMark, s.LinkDepth);
}

void LightingLinkWalk(QOR& s, int object, int depth, int limit, int32_t* marks, int32_t* depths) {
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  if (object < 0 || object >= n || depth >= limit) return;
  // best[i]: the smallest depth object i was reached at in this walk.
  std::vector<int> best(size_t(n), limit + 1);
  std::vector<int> frontier{object}, next;
  best[size_t(object)] = depth;
  for (int d = depth; d < limit && !frontier.empty(); d++) {
    next.clear();
    for (const int o : frontier) {
      const int links = std::min<int>(s.WorldLinkCounts[o], QOR_WORLD_LINKS);
      for (int k = 0; k < links; k++) {
        const int g = s.WorldLinks[o][k];
        if (g < 0 || g >= n) continue;
        marks[g] = 1;
        if (best[size_t(g)] <= d + 1) continue;
        best[size_t(g)] = d + 1;
        if (depths) depths[g] = d + 1;
        next.push_back(g);
      }
    }
    frontier.swap(next);
  }
}

int qor_lighting::ExteriorLighted(QOR& s, CVector& point) {
  if (!s.DaylightBSP) return 1;
  if (!s.DaylightBSP->Lighted(point)) return 0;
  return VegetationLighted(s, point) ? 1 : 0;
}
