// The scalings of the editing tools and commands: increments and plain
// factors on the current object, the selection, the selected light and the
// bone tree, with the skeleton and node list of a world object following
// its mesh.
#include <algorithm>
#include <cmath>

#include "animation/skin_lists.h"
#include "animation/tree.h"
#include "mesh/editing/principal_axes.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_transforms.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr int kMetaballStatus = 666;
constexpr int kSplatStatus = 88;
constexpr int kCommandNodeKeys = 256;  // keys the command-line node scaling reaches

CVector times(const CVector& a, const CVector& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

CMatrix scaling(const CVector& f) {
  CMatrix m;
  m.Id();
  m.Scaling(f.x, f.y, f.z);
  return m;
}

CMatrix identity() {
  CMatrix m;
  m.Id();
  return m;
}

int negatives(const CVector& s) { return (s.x < 0) + (s.y < 0) + (s.z < 0); }

// The largest absolute coordinate per axis (0 without vertices).
CVector extents(const CObject3D* o) {
  CVector e{0, 0, 0};
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& p = o->Vertices[i].Stok;
    e = {std::max(e.x, std::fabs(p.x)), std::max(e.y, std::fabs(p.y)), std::max(e.z, std::fabs(p.z))};
  }
  return e;
}

float increment_factor(float d, float e) { return SMALLF2 < e ? (e + d) / e : 1.0f; }

CVector increment_factors(const CVector& d, const CVector& e) {
  return {increment_factor(d.x, e.x), increment_factor(d.y, e.y), increment_factor(d.z, e.z)};
}

// One uniform factor for a metaball object: from z, else y, else x (an x
// extent of exactly 0 gives 1 rather than a division by zero).
float metaball_factor(const CVector& d, const CVector& e) {
  if (SMALLF2 < e.z) return (e.z + d.z) / e.z;
  if (SMALLF2 < e.y) return (e.y + d.y) / e.y;
  return e.x != 0 ? (e.x + d.x) / e.x : 1.0f;
}

// The factor of a tree extent: none is checked against SMALLF2, but an
// extent of exactly 0 (every pivot on that plane) gives 1, since any factor
// leaves such pivots where they are.
float tree_factor(float d, float e) { return e != 0 ? (e + d) / e : 1.0f; }

void scale_mesh(CObject3D* o, const CVector& f) {
  if (o) o->Apply(scaling(f), identity());
}

// Pivots, translations and every translation key of the tree times s,
// unless left Shift is held.
void scale_tree(CTree* tree, const CVector& s, const EditModifiers& keys) {
  if (!tree || !tree->root || keys.halfStep) return;
  NodeList list;
  recursSkinNode(tree, tree->root, list);
  for (CNode* n : list.nodes) {
    n->pivot = times(n->pivot, s);
    n->translate = times(n->translate, s);
    for (CVector& k : n->keyTranslate) k = times(k, s);
  }
}

// The node list of world object i (its row and count), or no row.
CNode* const* node_row(QOR& s, int i, int& count) {
  count = 0;
  if (!s.WorldNodes || i < 0 || i >= QOR_MAX_OBJECTS) return nullptr;
  count = std::clamp<int>(s.WorldNoding[i], 0, QOR_NODES_PER_OBJECT);
  return s.WorldNodes[i];
}

// The node list of the current world object: pivots times f, and the first
// `keys` translation keys.
void scale_nodes(QOR& s, const CVector& f, int keys) {
  int count = 0;
  CNode* const* row = node_row(s, s.SelectedObject, count);
  for (int k = 0; k < count; k++) {
    CNode* n = row[k];
    if (!n) continue;
    n->pivot = times(n->pivot, f);
    for (int j = 0; j < keys && j < TREE_KEYS; j++) n->keyTranslate[j] = times(n->keyTranslate[j], f);
  }
}

// The light mode's scaling: the light redefined as a point light of its
// own position and colour, its attenuation times the product of the three
// values. Nothing happens with no light selected.
void scale_light(QOR& s, const CVector& d) {
  const int l = EditedLight(s);
  if (l < 0) return;
  const LightRecord r = s.RenderApi->Lights[l];
  s.RenderApi->SetLightPoint(l, r.Position, r.Color[0], r.Color[1], r.Color[2], r.Attenuation * d.x * d.y * d.z, 50);
}

bool world_with_tree(QOR& s) { return TOGGLE_ADDED == 0 && EditedTree(s) != nullptr; }

// The multi-object increment step shared by the tool and the command form.
struct MultiStep {
  CVector d, centre;
  const CVector* extents = nullptr;  // the selection's, or null: the object's own
  bool moveOnly = false;
  bool metaballsPerAxis = false;
};

// The edited bone tree scaled by an increment of its own extents.
void step_edited_tree(QOR& s, const CVector& d) {
  CTree* t = EditedTree(s);
  if (!t || !t->root) return;
  float ex = 0, ey = 0, ez = 0;
  t->GetScale_x(t->root, &ex);
  t->GetScale_y(t->root, &ey);
  t->GetScale_z(t->root, &ez);
  t->Scale(tree_factor(d.x, ex), tree_factor(d.y, ey), tree_factor(d.z, ez));
}

void multi_step(QOR& s, const MultiStep& m) {
  if (TOGGLE_AMPOULES == 1) return scale_light(s, m.d);
  if (TOGGLE_TREEEDIT) return step_edited_tree(s, m.d);
  CObject3D* o = CurrentObject(s);
  if (!o || world_with_tree(s)) return;
  o->Modified = 1;
  const CVector e = m.extents ? *m.extents : extents(o);
  CVector f;
  if (o->Status >= kMetaballStatus && !m.metaballsPerAxis) {
    const float u = metaball_factor(m.d, e);
    f = CVector{u, u, u};
    scale_mesh(o, f);
    CALC_METABALLS = 1;
  } else {
    if (o->Status >= kMetaballStatus) CALC_METABALLS = 1;
    f = increment_factors(m.d, e);
    if (!m.moveOnly) scale_mesh(o, f);
    o->Coo = m.centre + times(o->Coo - m.centre, f);
  }
  if (TOGGLE_ADDED == 0) scale_nodes(s, f, 0);
}

// The tree case of the factor tools: a valid world object with a tree.
bool tree_case(QOR& s, CObject3D* o, const CVector& f, const EditModifiers& keys) {
  if (!world_with_tree(s)) return false;
  ApplyScalingTree(o, EditedTree(s), f, keys);
  return true;
}

// Vertex mode of the factor tools: the tagged vertices about their mean.
void scale_tagged(CObject3D* o, const CVector& f) {
  o->Radius = o->CalculateRadius();
  CVector centre;
  if (!TaggedCentre(o, centre)) return;
  for (int i = 0; i < o->nVertices; i++)
    if (o->Vertices[i].tag) o->Vertices[i].Stok = centre + times(o->Vertices[i].Stok - centre, f);
  o->Modified = 1;
}

// The rotation of a mirrored object: S, its rotation, S again.
CVector mirrored_rotation(const CVector& rot, const CVector& f) {
  CMatrix p = scaling(f);
  p.RotationDegre(rot.x, rot.y, rot.z);
  p.Mul(scaling(f));
  float x = 0, y = 0, z = 0;
  p.EulersDegrees(&x, &y, &z);
  return {x, y, z};
}

}  // namespace

// ---------------------------------------------------------------- tree scalings

void ApplyScalingTree(CObject3D* object, CTree* tree, CVector s, const EditModifiers& keys) {
  if (!object) return;
  scale_tree(tree, s, keys);
  for (int i = 0; i < object->nVertices; i++) object->Vertices[i].Stok = times(object->Vertices[i].Stok, s);
  if (negatives(s) % 2 == 1) object->InverseOrientation();
  object->CalculateNormals(-1);
  object->Modified = 1;
}

void ApplyScalingOnlyTree(CObject3D* object, CTree* tree, CVector s, const EditModifiers& keys) {
  if (!object) return;
  scale_tree(tree, s, keys);
  object->CalculateNormals(-1);
  object->Modified = 1;
}

// ---------------------------------------------------------------- editor tools

void ScaleSelectedWO(QOR& s, const EditModifiers& keys, float dx, float dy, float dz) {
  const CVector d{dx, dy, dz};
  if (TOGGLE_AMPOULES == 1) return scale_light(s, d);
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  MetaballCheck(o);
  o->Modified = 1;
  const CVector e = extents(o);
  CVector f;
  if (o->Status < kMetaballStatus) {
    f = increment_factors(d, e);
    scale_mesh(o, f);
    scale_mesh(o->ObjSecond, f);
  } else {
    const float u = metaball_factor(d, e);
    f = CVector{u, u, u};
    scale_mesh(o, f);
    CALC_METABALLS = 1;
  }
  if (TOGGLE_ADDED != 0) return;
  scale_nodes(s, f, 0);
  if (CTree* t = EditedTree(s)) {
    scale_tree(t, f, keys);
    o->CalculateNormals(-1);
    o->Modified = 1;
  }
}

void ScaleSelectedWOmulti(QOR& s, const EditModifiers& keys, float dx, float dy, float dz, CVector centre) {
  MultiStep m;
  m.d = CVector{dx, dy, dz};
  m.centre = centre;
  m.moveOnly = keys.bake;
  multi_step(s, m);
}

void ScaleSelectedWOmultiXYZ(QOR& s, const EditModifiers& keys, float dx, float dy, float dz, float ex, float ey,
                             float ez, CVector centre) {
  const CVector e{ex, ey, ez};
  MultiStep m;
  m.d = CVector{dx, dy, dz};
  m.centre = centre;
  m.extents = &e;
  m.moveOnly = keys.bake;
  m.metaballsPerAxis = true;
  multi_step(s, m);
}

void ScaleSelectedWOraw(QOR& s, const EditModifiers& keys, float sx, float sy, float sz) {
  const CVector f{sx, sy, sz};
  // Only a mirror (an odd count of negative factors) turns the faces over:
  // turning them for any other factors would leave the object inside out.
  const bool mirror = negatives(f) % 2 == 1;
  if (TOGGLE_SELECTION) {
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    n = std::min(n, int(sizeof WorldObjectSelected));
    for (int i = 0; i < n; i++) {
      CObject3D* o = table[i];
      if (!WorldObjectSelected[i] || !o) continue;
      o->Modified = 1;
      scale_mesh(o, f);
      o->CalculateNormals(-1);
      if (mirror) o->InverseOrientation();
    }
    return;
  }
  if (TOGGLE_TREEEDIT || TOGGLE_AMPOULES == 1) return;
  CObject3D* o = CurrentObject(s);
  if (!o || tree_case(s, o, f, keys)) return;
  o->Modified = 1;
  scale_mesh(o, f);
  if (mirror) o->InverseOrientation();
  o->CalculateNormals(-1);
  if (TOGGLE_ADDED == 0 && !s.VertexSelectionMode) scale_nodes(s, f, TREE_KEYS);
}

void ScaleSelectedWOa(QOR& s, const EditModifiers& keys, float sx, float sy, float sz) {
  const CVector f{sx, sy, sz};
  CObject3D* o = CurrentObject(s);
  if (!o || tree_case(s, o, f, keys)) return;
  if (s.VertexSelectionMode) return scale_tagged(o, f);
  scale_mesh(o, f);
  o->Modified = 1;
  if (o->ObjSecond) {
    scale_mesh(o->ObjSecond, f);
    o->ObjSecond->Modified = 1;
  }
  if (TOGGLE_ADDED && o->Status == kSplatStatus) {
    // Splat objects keep a direction in the normal and its (x, y) on the
    // unit circle in the mapping.
    for (int i = 0; i < o->nVertices; i++) {
      CVertex& v = o->Vertices[i];
      v.Norm = times(v.Norm, f);
      const float len = v.Norm.Norme();
      if (len > 0) v.Map = CVector2{v.Norm.x / len, v.Norm.y / len};
    }
  }
  if (TOGGLE_ADDED == 0) {
    if (!keys.halfStep) scale_nodes(s, f, TREE_KEYS);
    MetaballCheck(o);
  }
}

void ScaleSelectedWOaC(QOR& s, const EditModifiers& keys, int moveToo, float sx, float sy, float sz) {
  const CVector f{sx, sy, sz};
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  const bool mirror = negatives(f) % 2 == 1;
  if (tree_case(s, o, f, keys)) {
    // ApplyScalingTree has turned the faces over for a mirror already.
    if (moveToo) o->Coo = o->Coo * scaling(f);
    o->Rot = mirrored_rotation(o->Rot, f);
    return;
  }
  if (s.VertexSelectionMode) return scale_tagged(o, f);
  // Positions and normals by the factors, then the faces turned over once
  // for a mirror, so that they stay outward with their normals.
  const auto mirror_mesh = [&](CObject3D* m) {
    m->Apply(scaling(f), scaling(f));
    m->Modified = 1;
    if (mirror) m->InverseOrientation(0);
  };
  mirror_mesh(o);
  if (moveToo) o->Coo = o->Coo * scaling(f);
  o->Rot = mirrored_rotation(o->Rot, f);
  if (o->ObjSecond) mirror_mesh(o->ObjSecond);
  if (TOGGLE_ADDED == 0) {
    if (!keys.halfStep) scale_nodes(s, f, TREE_KEYS);
    MetaballCheck(o);
  }
}

void ScaleSelectedWOJacobi(QOR& s, float da, float db, float dc) {
  CObject3D* o = CurrentObject(s);
  if (!o || world_with_tree(s)) return;
  CVector u, v, w;
  CalcJacobiAxes(o, u, v, w);
  const float lu = u.Norme(), lv = v.Norme(), lw = w.Norme();
  if (!(lv > 1.2f * lu && lv > 1.2f * lw)) return;
  u.Normalise();
  v.Normalise();
  w.Normalise();
  CMatrix b;
  b.Id();
  const CVector rows[3] = {u, v, w};
  for (int r = 0; r < 3; r++) {
    b.m[4 * r] = rows[r].x;
    b.m[4 * r + 1] = rows[r].y;
    b.m[4 * r + 2] = rows[r].z;
  }
  const CMatrix inv = b.Inverse4x4();
  o->Modified = 1;
  const CVector f{increment_factor(da, lu), increment_factor(db, lv), increment_factor(dc, lw)};
  for (CObject3D* m : {o, o->ObjSecond}) {
    if (!m) continue;
    m->Apply(inv, inv);
    m->Apply(scaling(f), identity());
    m->Apply(b, b);
  }
}

// ---------------------------------------------------------------- command-line forms

void script_ScaleSelectedWO(QOR* scene, float dx, float dy, float dz) {
  if (!scene || scene->SelectedObject < 0) return;
  QOR& s = *scene;
  const CVector d{dx, dy, dz};
  if (TOGGLE_AMPOULES == 1) return scale_light(s, d);
  if (TOGGLE_TREEEDIT) return step_edited_tree(s, d);
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  o->Modified = 1;
  scale_mesh(o, increment_factors(d, extents(o)));
}

void script_ScaleSelectedWOmulti(QOR* scene, float dx, float dy, float dz, float ex, float ey, float ez,
                                 CVector centre, int moveOnly) {
  if (!scene) return;
  const CVector e{ex, ey, ez};
  MultiStep m;
  m.d = CVector{dx, dy, dz};
  m.centre = centre;
  m.extents = &e;
  m.moveOnly = moveOnly != 0;
  multi_step(*scene, m);
}

void script_ScaleSelectedWOa(QOR* scene, float sx, float sy, float sz) {
  if (!scene) return;
  QOR& s = *scene;
  CObject3D* o = CurrentObject(s);
  if (!o || world_with_tree(s)) return;
  const CVector f{sx, sy, sz};
  scale_mesh(o, f);
  o->Modified = 1;
  if (TOGGLE_ADDED == 0 && !s.VertexSelectionMode) scale_nodes(s, f, kCommandNodeKeys);
}

void script_ScaleSelectedWOraw(QOR* scene, float sx, float sy, float sz) {
  if (!scene) return;
  QOR& s = *scene;
  const CVector f{sx, sy, sz};
  // A mirror (an odd count of negative factors) turns the faces over, as
  // the editor's mirror does, so that the object keeps its outside out.
  const bool mirror = negatives(f) % 2 == 1;
  const auto apply = [&f, mirror](CObject3D* o) {
    o->Modified = 1;
    scale_mesh(o, f);
    if (!mirror) return;
    o->InverseOrientation();
    o->CalculateNormals(-1);
  };
  if (TOGGLE_SELECTION) {
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    n = std::min(n, int(sizeof WorldObjectSelected));
    for (int i = 0; i < n; i++)
      if (WorldObjectSelected[i] && table[i]) apply(table[i]);
    return;
  }
  if (TOGGLE_TREEEDIT || TOGGLE_AMPOULES == 1) return;
  if (CObject3D* o = CurrentObject(s)) apply(o);
}
