#include "scene/builtins/toolbox/toolbox_sweep.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"
#include "scene/anim_paths.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace sweep_tools {

std::vector<CVector> points(const CList<CVector>& path) {
  std::vector<CVector> p;
  for (const CElement<CVector>* e = path.first; e; e = e->next) p.push_back(e->data);
  return p;
}

// The append of both: at the table's end, flagged as selected. False (the
// object disposed) when the table is full.
bool append_selected(QOR& s, CObject3D* o) {
  if (!AppendToolboxAdded(s, o, o->Attribut)) {
    DisposeObject(o);
    return false;
  }
  const int slot = s.nbAddedObjects - 1;
  if (slot < int(sizeof WorldObjectSelected)) WorldObjectSelected[slot] = 1;
  return true;
}

}  // namespace sweep_tools
using namespace sweep_tools;

void CreateShapedObjectSampled(QOR& s, const CList<CVector>& path, CObject3D* model) {
  const int first = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  const std::vector<CVector> p = points(path);
  for (size_t i = 0; model && i + 1 < p.size(); i++) {
    CObject3D* copy = (TOGGLE_ADDED || model->Status == 0) ? model->Duplicate2() : model->Inverse2();
    if (!copy) break;
    CVector d = p[i + 1] - p[i];
    d.Normalise();
    CVector b;
    b.Base(d, 0);
    CMatrix M;
    M.Id();
    M.Orientation_y(CVector{0, 0, 0}, b);
    float rx = 0, ry = 0, rz = 0;
    M.Eulers(&rx, &ry, &rz);
    copy->Coo = p[i];
    copy->Rot = CVector{rx, ry, rz} * 57.295776f;
    qor::str_format(copy->Name, sizeof copy->Name, "SMAPLE%d", first);
    if (!append_selected(s, copy)) break;
  }
  TOGGLE_SELECTION = 1;
}

void GenerateShapedObjectFromFig(QOR& s, const CList<CVector>& path, const CVector* figure, int a) {
  if (!figure || a < 2) return;
  // The figure, closed on a copy of its first point.
  std::vector<CVector> fig(figure, figure + a);
  fig.push_back(fig[0]);
  const std::vector<CVector> p = points(path);
  const int n = int(p.size());
  CObject3D* o = new CObject3D;
  if (n >= 2) {
    const bool closed = (p[n - 1] - p[0]).Norme() < SMALLF2;
    const int R = n - 1;
    const bool caps = !closed && a >= 3;
    const int nf = closed ? 2 * a * R : 2 * a * (R - 1) + (caps ? 2 * (a - 2) : 0);
    o->Init(a * R, nf);
    // Rings: the figure placed at every path point but the last, its z
    // axis along the next segment. A segment of no length keeps the
    // direction of the one before it.
    CVector D{0, 0, 1};
    for (int i = 0; i < R; i++) {
      CVector d = p[i + 1] - p[i];
      if (d.Norme() > 0) {
        d.Normalise();
        D = d;
      }
      CMatrix M;
      M.Id();
      M.Orientation_z(p[i], D);
      for (int k = 0; k < a; k++) o->Vertices[i * a + k].Stok = fig[k] * M;
    }
    int f = 0;
    auto face = [&](int n0, int n1, int n2, CVector2 m0, CVector2 m1, CVector2 m2) {
      CFace& F = o->Faces[f++];
      F.Init(n0, n1, n2);
      F.mp0 = m0;
      F.mp1 = m1;
      F.mp2 = m2;
    };
    const int gaps = closed ? R : R - 1;
    for (int r = 0; r < gaps; r++) {
      const int r2 = (r + 1) % R;
      const float u0 = float(r) / float(R), u1 = float(r + 1) / float(R);
      for (int k = 0; k < a; k++) {
        const int k2 = (k + 1) % a;
        const float v0 = float(k) / float(a), v1 = float(k + 1) / float(a);
        const int A = r * a + k, B = r2 * a + k, F = r2 * a + k2, E = r * a + k2;
        face(A, B, F, {u0, v0}, {u1, v0}, {u1, v1});
        face(A, F, E, {u0, v0}, {u1, v1}, {u0, v1});
      }
    }
    if (caps) {
      CVector lo = fig[0], hi = fig[0];
      for (int k = 0; k < a; k++) {
        lo.x = std::min(lo.x, fig[k].x), lo.y = std::min(lo.y, fig[k].y);
        hi.x = std::max(hi.x, fig[k].x), hi.y = std::max(hi.y, fig[k].y);
      }
      const float sx = hi.x - lo.x, sy = hi.y - lo.y;
      auto map = [&](int k) {
        return CVector2{sx > 0 ? (fig[k].x - lo.x) / sx : 0.0f, sy > 0 ? (fig[k].y - lo.y) / sy : 0.0f};
      };
      const int L = (R - 1) * a;
      for (int k = 1; k + 1 < a; k++) face(0, k, k + 1, map(0), map(k), map(k + 1));
      for (int k = 1; k + 1 < a; k++) face(L, L + k + 1, L + k, map(0), map(k + 1), map(k));
    }
    o->SetFaces();
    o->CalculateNormals(-1);
    o->SetMappingVerticesFromFaces();
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = o->Faces[i].tag2 = 0;
  }
  qor::str_copy(o->Name, "SHAPEDFIG");
  append_selected(s, o);
}
