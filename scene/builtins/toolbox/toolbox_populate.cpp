#include "scene/builtins/toolbox/toolbox_populate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/textbuf.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/small.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/toolbox/toolbox_scatter.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace populate_tools {

constexpr int kAddedRoom = 4096;
constexpr int kCombinedAbove = 256;
constexpr int kGridCells = 32;
constexpr int kImpostorParameter = 10;

// The candidates left after removing, one at a time, the entry at
// rand() % (number remaining) until `wanted` remain, the order kept. A
// Fenwick tree over the live entries finds each removal's entry in log
// time, so a million candidates thin quickly.
std::vector<int> thin_at_random(const std::vector<int>& c, int64_t wanted) {
  const int n = int(c.size());
  if (wanted >= n) return c;
  std::vector<int> tree(size_t(n) + 1, 0);
  for (int i = 1; i <= n; i++) {
    tree[size_t(i)] += 1;
    const int j = i + (i & -i);
    if (j <= n) tree[size_t(j)] += tree[size_t(i)];
  }
  int top = 1;
  while (top * 2 <= n) top *= 2;
  std::vector<uint8_t> alive(size_t(n), 1);
  for (int remaining = n; remaining > wanted; remaining--) {
    int r = std::rand() % remaining;  // 0-based rank among the live entries
    int pos = 0;
    for (int step = top; step > 0; step /= 2) {
      const int next = pos + step;
      if (next <= n && tree[size_t(next)] <= r) {
        pos = next;
        r -= tree[size_t(next)];
      }
    }
    alive[size_t(pos)] = 0;  // entry pos (0-based) is the (r+1)-th live one
    for (int i = pos + 1; i <= n; i += i & -i) tree[size_t(i)] -= 1;
  }
  std::vector<int> out;
  out.reserve(size_t(wanted));
  for (int i = 0; i < n; i++)
    if (alive[size_t(i)]) out.push_back(c[size_t(i)]);
  return out;
}

int axis_cells(float size, float longest) {
  // A flat axis is one cell.
  if (!(size > 0) || !(longest > 0)) return 1;
  return int(std::trunc(double(kGridCells) * size / longest));
}

int cell_of(float x, float lo, float size, int cells) {
  if (cells <= 1 || !(size > 0)) return 0;
  return std::clamp(int(std::trunc((x - lo) * float(cells - 1) / size)), 0, cells - 1);
}

// The density thinning: each occupied cell of the candidates' grid gives at
// most N^2 entries, N the integer mean of the cells' fourth roots.
std::vector<int> thin_by_density(const CObject3D& t, const std::vector<int>& c) {
  if (c.empty()) return c;
  CVector lo = t.Vertices[c[0]].Stok, hi = lo;
  for (int i : c) {
    const CVector& p = t.Vertices[i].Stok;
    lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
    hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
  }
  const CVector size = hi - lo;
  const float L = std::max({size.x, size.y, size.z});
  const int nx = axis_cells(size.x, L), ny = axis_cells(size.y, L), nz = axis_cells(size.z, L);
  if (nx < 1 || ny < 1 || nz < 1) return {};
  std::vector<std::vector<int>> cells(size_t(nx) * ny * nz);
  for (int i : c) {
    const CVector& p = t.Vertices[i].Stok;
    const int ix = cell_of(p.x, lo.x, size.x, nx), iy = cell_of(p.y, lo.y, size.y, ny),
              iz = cell_of(p.z, lo.z, size.z, nz);
    cells[(size_t(ix) * ny + iy) * nz + iz].push_back(i);
  }
  int N = 0, occupied = 0;
  for (const auto& cell : cells) {
    if (cell.empty()) continue;
    N = int(std::trunc(double(N) + std::pow(double(cell.size()), 0.25)));
    occupied++;
  }
  N = occupied ? N / occupied : 0;
  const int64_t n2 = int64_t(N) * N;
  std::vector<int> out;
  for (const auto& cell : cells) {
    const int64_t I = std::min<int64_t>(int64_t(cell.size()), n2);
    for (int64_t l = 0; l < I; l++) out.push_back(cell[size_t(l * I / n2)]);
  }
  return out;
}

int vertex_count_divisor(int nv) {
  if (nv < 30001) return 7;
  if (nv < 100001) return 10;
  if (nv < 150001) return 15;
  if (nv < 200001) return 20;
  if (nv < 300001) return 30;
  if (nv < 500001) return 40;
  return 50;
}

CVector up_axis(CVector n, bool horizontal) {
  if (!horizontal) return n;
  CVector h{n.x, 0, n.z};
  h.Normalise();
  CVector u = h * 0.66f + n * 0.34f;
  u.Normalise();
  return u;
}

CMatrix standing(const CVector& at, const CVector& up) {
  CMatrix M;
  M.Id();
  M.Orientation_y(at, up);
  return M;
}

bool fits_int(int64_t v) { return v >= 0 && v <= int64_t(0x7fffffff); }

// The new "IMPOSTOR" added object, flagged as selected; false (disposed)
// when the table is full.
bool append_impostor(QOR& s, CObject3D* o) {
  qor::str_copy(o->Name, "IMPOSTOR");
  if (!AppendToolboxAdded(s, o, kImpostorParameter)) {
    DisposeObject(o);
    return false;
  }
  const int slot = s.nbAddedObjects - 1;
  if (slot < int(sizeof WorldObjectSelected)) WorldObjectSelected[slot] = 1;
  return true;
}

int populate(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany, bool density,
             bool horizontal) {
  CObject3D* t = CurrentObject(s);
  if (!t || !model || !t->Vertices) return 0;
  const bool added = TOGGLE_ADDED != 0;
  const float sg = added ? -1.0f : (t->Status == 0 ? -1.0f : 1.0f);
  const int slot = s.SelectedObject;
  const bool merge = !added && (s.WorldTrees[slot] || s.WorldNoding[slot] > 0);

  CVector mlo, mhi, tlo, thi;
  Box(model, mlo, mhi);
  Box(t, tlo, thi);
  const CVector ms = mhi - mlo, ts = thi - tlo;
  const float vmin = std::min({ms.x, ms.y, ms.z});
  const float A = std::max({ts.x, ts.y, ts.z});

  std::vector<int> cand;
  for (int i = 0; i < t->nVertices; i++)
    if (t->Vertices[i].Fixed) cand.push_back(i);
  if (density) cand = thin_by_density(*t, cand);
  const int64_t k = int64_t(cand.size());
  int64_t Q = int64_t(percent) * k / 100;
  if (byVertexCount) Q /= vertex_count_divisor(t->nVertices);
  // A target and a model both without extent give no spacing to divide by.
  const float spacing = std::max(0.1f * A, vmin);
  if (!(spacing > 0)) return 0;
  const double w = double(A) * (density ? 0.01 : 0.0025) * double(Q) / double(spacing);
  const int64_t wanted = w > double(k) ? k : w < 0 ? 0 : int64_t(std::trunc(w));
  cand = thin_at_random(cand, wanted);
  const int64_t nc = int64_t(cand.size());

  std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected);
  t->Calculate();

  const int64_t nv = int64_t(model->nVertices) * nc + 10000, nf = int64_t(model->nFaces) * nc + 10000;
  if (merge) {
    if (!fits_int(nv) || !fits_int(nf)) return 0;
    CGenerator gen{int(nv), int(nf)};
    for (int i : cand) {
      const CVertex& v = t->Vertices[i];
      const CMatrix M = standing(v.Stok, up_axis(v.Norm * sg, horizontal));
      if (M.isNan()) continue;
      for (int j = 0; j < model->nVertices; j++) model->Vertices[j].Diffuse = v.Diffuse;
      gen.AddMatrix(model, M);
    }
    CObject3D* copies = gen.pResObjet();
    if (copies) {
      t->Add(copies);
      DisposeObject(copies);
    }
    t->Modified = 1;
    return 1;
  }
  const int count = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  if ((allowMany == 0 && nc > kCombinedAbove) || nc > kAddedRoom - count) {
    // The room of the table first: a full table makes nothing.
    if (count >= QOR_MAX_OBJECTS || !fits_int(nv) || !fits_int(nf)) return 0;
    CGenerator gen{int(nv), int(nf)};
    for (int i : cand) {
      const CVertex& v = t->Vertices[i];
      gen.AddMatrix(model, standing(v.Calc, up_axis(v.NormCalc * sg, horizontal)));
    }
    CObject3D* o = gen.pResObjet();
    if (!o) return 0;
    o->Coo = o->Rot = CVector{0, 0, 0};
    append_impostor(s, o);
    return 0;
  }
  for (int i : cand) {
    const CVertex& v = t->Vertices[i];
    CObject3D* o = model->Duplicate2();
    if (!o) break;
    o->Coo = v.Calc;
    float rx = 0, ry = 0, rz = 0;
    standing(CVector{0, 0, 0}, up_axis(v.NormCalc * sg, horizontal)).Eulers(&rx, &ry, &rz);
    o->Rot = CVector{rx, ry, rz} * 57.295776f;
    if (!append_impostor(s, o)) break;
  }
  return 0;
}

}  // namespace populate_tools

int PopulateVertices(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany) {
  return populate_tools::populate(s, model, percent, byVertexCount, allowMany, false, false);
}
int PopulateVerticesDensity(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany) {
  return populate_tools::populate(s, model, percent, byVertexCount, allowMany, true, false);
}
int PopulateVerticesHorizontal(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany) {
  return populate_tools::populate(s, model, percent, byVertexCount, allowMany, false, true);
}
int PopulateVerticesDensityHorizontal(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany) {
  return populate_tools::populate(s, model, percent, byVertexCount, allowMany, true, true);
}
