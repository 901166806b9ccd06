// The command-line transforms of the editing language: moves and rotations
// of the current object or the multiple selection, and moves of tagged
// vertices.
#include "scene/builtins/edit_transforms.h"

#include <algorithm>

#include "mesh/object3d.h"
#include "mesh/procedural/vegetal.h"
#include "scene/anim_paths.h"
#include "scene/builtins/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

// The selected objects of the active table, in number order.
template <class F>
void for_each_selected(QOR& s, F f) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  n = std::min(n, int(sizeof WorldObjectSelected));
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i] && table[i]) f(table[i]);
}

// The rotation about `centre` by m: Id, -centre, m, +centre.
CMatrix about(const CVector& centre, const CMatrix& turn) {
  CMatrix r;
  r.Id();
  r.Translation(centre * -1.0f);
  r.Mul(turn);
  r.Translation(centre);
  return r;
}

CVector unit(CVector v) {
  v.Normalise();
  return v;
}

CVector frame_axis(const CVector& n, int k) {
  CVector e;
  e.Base(n, k);
  return e;
}

}  // namespace

CObject3D* EditCurrentObject(QOR* scene) { return scene ? CurrentObject(*scene) : nullptr; }

bool TaggedCentre(const CObject3D* o, CVector& centre) {
  CVector sum{0, 0, 0};
  int n = 0;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) {
      sum += o->Vertices[i].Stok;
      n++;
    }
  if (n == 0) return false;
  centre = sum * (1.0f / float(n));
  return true;
}

bool TransformTaggedVertices(CObject3D* o, const CMatrix& m) {
  bool any = false;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) {
      o->Vertices[i].Stok = o->Vertices[i].Stok * m;
      any = true;
    }
  return any;
}

void script_MoveSelectedWO(QOR* scene, float dx, float dy, float dz) {
  if (!scene || scene->SelectedObject < 0) return;
  const CVector d{dx, dy, dz};
  if (TOGGLE_GREEN) {
    const int i = scene->SelectedObject;
    if (i < std::clamp(scene->nbVegetals, 0, QOR_MAX_OBJECTS) && scene->Vegetals[i][0])
      scene->Vegetals[i][0]->position += d;
    return;
  }
  CObject3D* o = EditCurrentObject(scene);
  if (!o) return;
  o->Modified = 1;
  o->Coo += d;
}

void script_RotSelectedWO(QOR* scene, int ax, int ay, int az) {
  if (!scene || scene->SelectedObject < 0) return;
  CObject3D* o = EditCurrentObject(scene);
  if (!o) return;
  if (scene->VertexSelectionMode) {
    CVector centre;
    if (TaggedCentre(o, centre)) {
      CMatrix turn;
      turn.Id();
      turn.RotationDegre(float(ax), float(ay), float(az));
      TransformTaggedVertices(o, about(centre, turn));
    }
  } else {
    o->Rot += CVector{float(ax), float(ay), float(az)};
  }
  o->Modified = 1;
}

void script_RotSelectedWOm(QOR* scene, float ax, float ay, float az) {
  if (!scene) return;
  CVector lo{100000, 100000, 100000}, hi{-100000, -100000, -100000};
  bool any = false;
  for_each_selected(*scene, [&](CObject3D* o) {
    o->Calculate();
    for (int i = 0; i < o->nVertices; i++) {
      const CVector& p = o->Vertices[i].Calc;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    any = true;
  });
  if (!any) return;
  CMatrix turn;
  turn.Id();
  turn.RotationDegre(ax, ay, az);
  const CMatrix m = about((lo + hi) * 0.5f, turn);
  for_each_selected(*scene, [&m](CObject3D* o) {
    o->Modified = 1;
    o->Rot = CVector{0, 0, 0};
    o->Coo = o->Coo * m;
    for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Calc * m - o->Coo;
    o->CalculateNormals(-1);
  });
}

void script_MoveVertices(CObject3D* o, CVector d) {
  if (!o) return;
  const CVector step = d * 0.25f;
  const int keys = std::clamp(o->nKeys, 0, MESH_MAX_KEYS);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (!v.tag) continue;
    v.Stok += step;
    if (keys == 0) continue;
    // The move in the vertex's own normal frame, carried into each key's.
    const float c0 = dot(frame_axis(v.Norm, 0), step), c1 = dot(frame_axis(v.Norm, 1), step);
    const float cn = dot(unit(v.Norm), step);
    for (int k = 0; k < keys; k++) {
      if (!o->Keys[k]) continue;
      CShortVertex& kv = o->Keys[k][i];
      kv.Stok += frame_axis(kv.Norm, 0) * c0 + frame_axis(kv.Norm, 1) * c1 + unit(kv.Norm) * cn;
    }
  }
}
