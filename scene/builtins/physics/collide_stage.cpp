// Stage queries: every face a segment crosses on a world or added object
// placed where the caller says (or deformed by the quarter grid), sorted by
// height; the reported point is chosen by the side of each crossed face
// the origin stands on. The wall forms keep near-vertical faces only.
#include <cmath>
#include <vector>

#include "scene/builtins/object_lookup.h"
#include "scene/builtins/physics/collide_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using namespace builtins;
using namespace collide_rows;

namespace {

enum class StageMesh { World, Added, Quarter };

// (add, O, dir, coo, rot) or, for the quarter forms, (add, O, dir, dec,
// mini, maxi, bound, coo, rot).
int32_t stage(Variable* v, StageMesh kind, bool wall) {
  const int n = v[0].value_int;
  CObject3D* o = kind == StageMesh::World ? World(n) : Added(n);
  CVector O, dir, coo, rot, dec;
  collide::QuarterGrid g;
  const bool quarter = kind == StageMesh::Quarter;
  const int at_coo = quarter ? 7 : 3;
  if (!o || !o->Vertices || !VectorIn(v, 1, O) || !VectorIn(v, 2, dir) || !VectorIn(v, at_coo, coo) ||
      !VectorIn(v, at_coo + 1, rot))
    return 0;
  if (quarter && (!VectorIn(v, 3, dec) || !VectorIn(v, 4, g.mini) || !VectorIn(v, 6, g.bound))) return 0;
  collide::Query q;
  if (!collide::MakeQuery(O, dir, q)) return 0;
  const float r = quarter ? 0.5f * g.bound.Norme() : RadiusOf(o);
  if (O.x < coo.x - r || O.z < coo.z - r || O.x > coo.x + r || O.z > coo.z + r) return 0;
  const CMatrix M = collide::RotateMove(rot, coo);
  thread_local std::vector<CVector> at;
  thread_local std::vector<int32_t> near;
  // Sized for every vertex; with the tree only the candidates' corners are
  // written and read.
  at.resize((size_t)o->nVertices);
  const FaceBoxTree* tree = collide::StoredFaceBoxes(*o);
  // The quarter grid moves a vertex by dec times a height no larger than
  // the grid's largest height (the stage forms interpolate without the
  // warp): a face's stored box grown by that much on each axis holds its
  // deformed box.
  CVector spread{0, 0, 0};
  if (quarter) {
    float top = 0;
    for (const CVector4& row : collide::QuarterRows)
      top = std::fmax(top, std::fmax(std::fmax(std::fabs(row.x), std::fabs(row.y)),
                                     std::fmax(std::fabs(row.z), std::fabs(row.w))));
    spread = {std::fabs(dec.x) * top, std::fabs(dec.y) * top, std::fabs(dec.z) * top};
  }
  if (tree) {
    // A crossed face's placed box meets the segment's box: the faces whose
    // stored boxes (grown by the quarter spread) meet that box brought back
    // into model space (padded for the rounding of the deformation and the
    // placement) are all the faces that can be crossed, in ascending
    // order. Only their corners are deformed and placed.
    const CMatrix inv = M.Inverse4x4();
    const CVector lo{std::fmin(q.A.x, q.B.x), std::fmin(q.A.y, q.B.y), std::fmin(q.A.z, q.B.z)};
    const CVector hi{std::fmax(q.A.x, q.B.x), std::fmax(q.A.y, q.B.y), std::fmax(q.A.z, q.B.z)};
    CVector mlo{1e30f, 1e30f, 1e30f}, mhi{-1e30f, -1e30f, -1e30f};
    for (int c = 0; c < 8; c++) {
      const CVector p = CVector{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z} * inv;
      mlo = {std::fmin(mlo.x, p.x), std::fmin(mlo.y, p.y), std::fmin(mlo.z, p.z)};
      mhi = {std::fmax(mhi.x, p.x), std::fmax(mhi.y, p.y), std::fmax(mhi.z, p.z)};
    }
    const float reach = std::fmax(std::fmax(std::fabs(mlo.x), std::fabs(mhi.x)),
                                  std::fmax(std::fmax(std::fabs(mlo.y), std::fabs(mhi.y)),
                                            std::fmax(std::fabs(mlo.z), std::fabs(mhi.z))));
    const float pad = 1e-4f * (1.0f + reach + spread.x + spread.y + spread.z);
    if (!std::isfinite(pad)) tree = nullptr;
    else tree->Box(mlo - spread - CVector{pad, pad, pad}, mhi + spread + CVector{pad, pad, pad}, near);
  }
  if (tree) {
    for (int32_t i : near) {
      const CFace& f = o->Faces[i];
      for (int k : {f.n0, f.n1, f.n2}) {
        if (k < 0 || k >= o->nVertices) continue;
        const CVector& p = o->Vertices[k].Stok;
        at[(size_t)k] = (quarter ? p + dec * collide::QuarterHeight(g, p) : p) * M;
      }
    }
  } else {
    for (int i = 0; i < o->nVertices; i++) {
      const CVector& p = o->Vertices[i].Stok;
      at[(size_t)i] = (quarter ? p + dec * collide::QuarterHeight(g, p) : p) * M;
    }
  }
  collide::StageAnswer a;
  if (!collide::CollideStage(*builtins::ActingScene(), *o, at, q, wall, a, tree ? &near : nullptr)) return 0;
  if (kind == StageMesh::World) collide::Record(a.last, n, -1);
  else collide::Record(a.last, -1, n);
  // Only the point and the normal follow the choice among the crossings.
  LastCollision.point = a.point;
  LastCollision.normal = a.normal;
  return 1;
}

template <StageMesh K, bool Wall>
int32_t row(Variable* v) {
  return stage(v, K, Wall);
}

using qor::registry_rows::as_int;
using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kCollideStageRows[] = {
    {"collideAddedStage", as_int<row<StageMesh::Added, false>>},
    {"collideAddedWallStage", as_int<row<StageMesh::Added, true>>},
    {"collideWorldStage", as_int<row<StageMesh::World, false>>},
    {"collideWorldWallStage", as_int<row<StageMesh::World, true>>},
    {"collideAddedQuarterStage", as_int<row<StageMesh::Quarter, false>>},
    {"collideAddedQuarterWallStage", as_int<row<StageMesh::Quarter, true>>},
};

}  // namespace

void CollideStageInstall() { qor::registry::bind_builtins(kCollideStageRows); }
