// Bone numbers of a skinned mesh repaired against its skeleton.
#include "animation/sanitize.h"

#include <algorithm>
#include <vector>

#include "animation/reduce.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"

namespace {

constexpr float kReach = 10000000.0f;  // squared distance beyond which no node is near

float distance2(const CVector& a, const CVector& b) { return (a - b).NormeCarree(); }

uint16_t first_bone(const CVertex& v) {
  uint16_t b[4];
  UnpackBones(v.Map2, b);
  return b[0];
}

}  // namespace

void Sanitizer(CObject3D* o, CTree* tree) {
  if (!o || !tree || o->nVertices <= 0 || !o->Vertices) return;
  const int d = std::min(o->ReorderY(), o->nVertices);
  int bound = 0;
  if (tree->root) tree->GetNbEntries(tree->root, &bound);
  // The pivot of each id, the first node of the walk that has it; bone
  // numbers are 16 bits, so ids past them name nothing a vertex can hold.
  constexpr int kIds = 65536;
  bound = std::clamp(bound, 0, kIds);
  std::vector<const CVector*> pivot(size_t(bound), nullptr);
  if (tree->root) {
    NodeList nodes;
    CollectNodes(tree->root, nodes);
    for (const CNode* n : nodes.nodes)
      if (n->id >= 0 && n->id < bound && !pivot[size_t(n->id)]) pivot[size_t(n->id)] = &n->pivot;
  }
  const int nv = o->nVertices;
  const long long span = 2LL * d;
  for (bool repaired = true; repaired;) {
    repaired = false;
    for (int i = 0; i < nv; i++) {
      CVertex& v = o->Vertices[i];
      if (first_bone(v) < bound) continue;
      int best = -1;
      float least = kReach;
      for (int id = 0; id < bound; id++) {
        if (!pivot[size_t(id)]) continue;
        const float s = distance2(*pivot[size_t(id)], v.Stok);
        if (s < least) least = s, best = id;
      }
      const int lo = int(std::max<long long>(i - span, 0)), hi = int(std::min<long long>(i + span, nv));
      for (int k = lo; k < hi; k++) {
        const int b = first_bone(o->Vertices[k]);
        if (b >= bound) continue;
        const float s = distance2(o->Vertices[k].Stok, v.Stok);
        if (s < least) least = s, best = b;
      }
      // A vertex with nothing in reach keeps its number for a later pass,
      // when a repaired neighbour may lend it one.
      if (best < 0) continue;
      uint16_t b[4];
      UnpackBones(v.Map2, b);
      b[0] = uint16_t(best);
      PackBones(v.Map2, b);
      repaired = true;
    }
  }
  for (int i = 0; i < nv; i++) {
    uint16_t b[4];
    UnpackBones(o->Vertices[i].Map2, b);
    for (int k = 1; k < 4; k++)
      if (b[k] >= bound) b[k] = b[0];
    PackBones(o->Vertices[i].Map2, b);
  }
}
