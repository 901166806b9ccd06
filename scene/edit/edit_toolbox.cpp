// The axis scale step, the generation anchor and the cloud height map.
#include "scene/edit/edit_toolbox.h"

#include <algorithm>
#include <cmath>

#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_transforms.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/shaping.h"


void SPOSNEGXYZ(QOR* scene, int d, int k, int m, const EditModifiers& keys) {
  if (!scene) return;
  QOR& s = *scene;
  const CVector axis = d <= 1 ? CVector{0, 0, 1} : d <= 3 ? CVector{0, 1, 0} : d <= 5 ? CVector{1, 0, 0} : CVector{0, 0, 0};
  const float sign = (d & 1) ? 1.0f : -1.0f;
  // In the path mode the player's path tool takes the step as its action
  // 17 - d (its scalings of the selected keys).
  if (TOGGLE_SELECTPATHS == 1) {
    if (PathToolStep) PathToolStep(17 - d, TOGGLE_SELECTPATHS_OBJECT);
    else NotAvailable("path tool step");
    return;
  }
  if (TOGGLE_SELECTSHAPE == 1) {
    // The shaping tool takes the step as its action 17 - d (its scalings),
    // the full step as its coarse one.
    DoACTShaping(17 - d, k != 0);
    return;
  }
  const float amount = k != 0 ? sign : sign * 0.1f;
  if (s.VertexSelectionMode) {
    if (CObject3D* o = CurrentObject(s)) script_ScaleVertices(o, axis, amount, keys);
    return;
  }
  if (TOGGLE_SELECTION) {
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    n = std::min(n, int(sizeof WorldObjectSelected));
    if (n == 0) return;
    CVector centre{0, 0, 0}, extent{0, 0, 0};
    int members = 0;
    for (int i = 0; i < n; i++) {
      const CObject3D* o = table[i];
      if (!WorldObjectSelected[i] || !o) continue;
      centre += o->Coo;
      members++;
      for (int v = 0; v < o->nVertices; v++) {
        const CVector& p = o->Vertices[v].Stok;
        extent = {std::max(extent.x, std::fabs(p.x)), std::max(extent.y, std::fabs(p.y)),
                  std::max(extent.z, std::fabs(p.z))};
      }
    }
    if (members == 0) return;
    centre = centre * (1.0f / float(members));
    const CVector step = axis * (k == 1 ? sign : sign * 0.1f);
    const int kept = s.SelectedObject;
    for (int i = 0; i < n; i++) {
      if (!WorldObjectSelected[i] || !table[i]) continue;
      s.SelectedObject = i;
      script_ScaleSelectedWOmulti(&s, step.x, step.y, step.z, extent.x, extent.y, extent.z, centre, m);
    }
    s.SelectedObject = kept;
    return;
  }
  const CVector step = axis * amount;
  script_ScaleSelectedWO(&s, step.x, step.y, step.z);
}

int32_t PGEdit[10] = {};

namespace {

CVector anchor(QOR& s, bool added) {
  const int n = std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  const int i = s.SelectedObject;
  CObject3D* o = i >= 0 && i < n ? (added ? s.AddedObjects : s.WorldObjects)[i] : nullptr;
  if (!o) return {0, 0, 0};
  o->Calculate();
  // The box of the placed positions, started from the first vertex (a fixed
  // start value would stay in the box of an object lying beyond it).
  if (o->nVertices > 0) {
    const CVector& p0 = o->Vertices[0].Calc;
    o->XMin = o->XMax = p0.x;
    o->YMin = o->YMax = p0.y;
    o->ZMin = o->ZMax = p0.z;
    for (int v = 1; v < o->nVertices; v++) {
      const CVector& p = o->Vertices[v].Calc;
      o->XMin = std::min(o->XMin, p.x);
      o->XMax = std::max(o->XMax, p.x);
      o->YMin = std::min(o->YMin, p.y);
      o->YMax = std::max(o->YMax, p.y);
      o->ZMin = std::min(o->ZMin, p.z);
      o->ZMax = std::max(o->ZMax, p.z);
    }
  } else {
    o->XMin = o->XMax = o->Coo.x;
    o->YMin = o->YMax = o->Coo.y;
    o->ZMin = o->ZMax = o->Coo.z;
  }
  const int half = PGEdit[2] / 2;
  switch (PGEdit[6]) {
    case 2: return {o->Coo.x, o->YMin + float(half), o->Coo.z};
    case 1: return {o->Coo.x, o->YMax - float(half), o->Coo.z};
    case 0: return o->Coo;
    default: return {0, 0, 0};
  }
}

// The displaced value of a mean: a draw from the shared source, centred on
// the square's half side, times 5.5, truncated and clamped to a byte.
int displaced(int mean, int side, int half) {
  const float v = float(DudedIzov::alea() % side - half) * 5.5f + float(mean);
  const int t = int(std::trunc(v));
  return t >= 255 ? 255 : t <= 0 ? 0 : t;
}

struct CloudGrid {
  uint8_t* cells;
  int w;
  uint8_t& at(int x, int y) const { return cells[size_t(x) + size_t(w) * size_t(y)]; }
  void put(int x, int y, int v) const {
    if (at(x, y) == 0) at(x, y) = uint8_t(v);
  }
};

void clouds(const CloudGrid& g, int x0, int y0, int x1, int y1) {
  int s = x1 - x0;
  while (s > 1) {
    const int tl = g.at(x0, y0), tr = g.at(x1, y0), bl = g.at(x0, y1), br = g.at(x1, y1);
    const int h = s / 2;
    const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    const int top = displaced((tr + tl) / 2, s, h);
    g.put(mx, y0, top);
    const int bottom = displaced((bl + br) / 2, s, h);
    g.put(mx, y1, bottom);
    const int left = displaced((tl + bl) / 2, s, h);
    g.put(x0, my, left);
    const int right = displaced((tr + br) / 2, s, h);
    g.put(x1, my, right);
    const int centre = displaced((top + bottom + left + right) / 4, s, h);
    g.put(mx, my, centre);
    clouds(g, x0, y0, mx, my);
    clouds(g, mx, y0, x1, my);
    clouds(g, x0, my, mx, y1);
    x0 = mx;
    y0 = my;
    s = x1 - mx;
  }
}

}  // namespace

CVector ProcessGenerateParametersSWorld(QOR& s) { return anchor(s, false); }
CVector ProcessGenerateParametersSAdded(QOR& s) { return anchor(s, true); }
CVector ProcessGenerateParametersS(QOR& s) { return TOGGLE_ADDED ? anchor(s, true) : anchor(s, false); }

void sc_genereclouds(uint8_t* grid, int w, int h, int x0, int y0, int x1, int y1) {
  if (!grid || w <= 0 || h <= 0) return;
  // The rectangle inside the grid: corners clamped to its last column and
  // row, so that no cell outside it is read or written.
  x0 = std::clamp(x0, 0, w - 1);
  x1 = std::clamp(x1, 0, w - 1);
  y0 = std::clamp(y0, 0, h - 1);
  y1 = std::clamp(y1, 0, h - 1);
  clouds(CloudGrid{grid, w}, x0, y0, x1, y1);
}
