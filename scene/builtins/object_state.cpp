// The current object as a whole: finishing a filled mesh, its placement,
// shadow and environment-mapping state, face tags, a backup of its shape,
// edge relaxation and the subdivisions that replace the mesh of the
// current added object.
#include <cmath>
#include <vector>

#include "mesh/editing/modelling.h"
#include "mesh/object3d.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

namespace {

// The flag bit of an object that casts no shadow.
constexpr int kNoShadow = 8;
constexpr int32_t kWorldObject = -666;

int I(const Variable* v, int k) { return v[k].value_int; }

// Runs fn on the current mesh; -1 without one.
template <class Fn>
int32_t OnCurrent(Fn fn) {
  CObject3D* o = CurrentMesh();
  if (!o) return FAILED;
  fn(*o);
  return DONE;
}

int32_t prepare(Variable*) {
  return OnCurrent([](CObject3D& o) {
    // Faces naming vertices the mesh lacks would be linked past its array.
    for (int i = 0; i < o.nFaces; i++)
      if (!FaceCornersValid(o, o.Faces[i])) o.Faces[i].Init(0, 0, 0);
    if (o.nVertices <= 0) return;
    o.SetFaces();
    o.CalculateNormals(-1);
  });
}

int32_t normals(Variable*) {
  return OnCurrent([](CObject3D& o) {
    if (o.nVertices > 0) o.CalculateNormals2(-1);
  });
}

int32_t inverse_orientation(Variable*) {
  return OnCurrent([](CObject3D& o) { o.InverseOrientation(); });
}

template <CVector CObject3D::*Field>
int32_t set_placement(Variable* v) {
  const float p[3] = {v[0].value_float, v[1].value_float, v[2].value_float};
  if (!modelling::Finite(p, 3)) return FAILED;
  return OnCurrent([&](CObject3D& o) { o.*Field = {p[0], p[1], p[2]}; });
}

int32_t set_default(Variable*) {
  return OnCurrent([](CObject3D& o) {
    o.Coo = o.Rot = {0, 0, 0};
    o.SetRefTexture();
    o.Modified = 1;
  });
}

int32_t centered(Variable*) {
  return OnCurrent([](CObject3D& o) {
    if (o.nVertices > 0) o.Centered();
  });
}

int32_t bound_centered(Variable*) {
  return OnCurrent([](CObject3D& o) {
    if (o.nVertices > 0) o.BoundingCentered();
  });
}

int32_t backup(Variable*) {
  return OnCurrent([](CObject3D& o) {
    for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Calc2 = o.Vertices[i].Stok;
  });
}

int32_t retrieve(Variable*) {
  return OnCurrent([](CObject3D& o) {
    for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Stok = o.Vertices[i].Calc2;
    if (o.nVertices > 0) o.CalculateNormals(-1);
  });
}

int32_t set_status(Variable* v) {
  return OnCurrent([&](CObject3D& o) { o.Attribut = I(v, 0); });
}

void Shadow(CObject3D& o, int onoff) {
  if (onoff == 0) o.Attribut &= ~kNoShadow;
  if (onoff == 1) o.Attribut |= kNoShadow;
}

int32_t set_tag_shadow(Variable* v) {
  if (CObject3D* o = CurrentMesh()) Shadow(*o, I(v, 0));
  return DONE;
}

int32_t set_added_tag_shadow(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int add = I(v, 0);
  if (!s || add < 0 || add >= s->nbAddedObjects || add >= QOR_MAX_OBJECTS) return FAILED;
  if (CObject3D* o = s->AddedObjects[add]) Shadow(*o, I(v, 1));
  return DONE;
}

int32_t set_env_map(Variable* v) {
  return OnCurrent([&](CObject3D& o) {
    if (I(v, 0) == 0 || I(v, 0) == 1) o.Env = uint8_t(I(v, 0));
    o.Modified = 1;
  });
}

bool FaceIn(const CObject3D& o, int f) { return f >= 0 && f < o.nFaces && o.Faces; }

int32_t tag_coplanar(Variable* v) {
  CObject3D* o = CurrentMesh();
  if (!o || !FaceIn(*o, I(v, 0))) return FAILED;
  o->TagCoplanarFaces(I(v, 0), I(v, 0), I(v, 1));
  return DONE;
}

// The near-to-near fill marks the short tags: faces already tagged are
// marked there first so that the fill treats them as taken, and the faces
// it reaches take the tag.
int32_t tag_recurs(Variable* v) {
  CObject3D* o = CurrentMesh();
  const int nf = I(v, 0), tag = I(v, 1);
  if (!o || !FaceIn(*o, nf)) return FAILED;
  if (tag == 0) return DONE;
  const short reached = short(tag) != 1 ? short(1) : short(2), taken = reached == 1 ? short(2) : short(1);
  std::vector<short> kept(size_t(o->nFaces));
  for (int i = 0; i < o->nFaces; i++) {
    kept[size_t(i)] = o->Faces[i].tag2;
    o->Faces[i].tag2 = o->Faces[i].tag != 0 ? taken : 0;
  }
  o->TagNearToNearFaces(nf, nf, reached);
  for (int i = 0; i < o->nFaces; i++) {
    if (o->Faces[i].tag2 == reached) o->Faces[i].tag = tag;
    o->Faces[i].tag2 = kept[size_t(i)];
  }
  return DONE;
}

int32_t reset_tag(Variable*) {
  return OnCurrent([](CObject3D& o) {
    for (int i = 0; i < o.nFaces; i++) o.Faces[i].tag = 0;
  });
}

int32_t relaxation(Variable* v) {
  if (!std::isfinite(v[1].value_float)) return FAILED;
  return OnCurrent([&](CObject3D& o) { RelaxEdges(o, I(v, 0), v[1].value_float); });
}

template <bool Melt>
int32_t relaxation_mesh(Variable* v) {
  return OnCurrent([&](CObject3D& o) {
    if (I(v, 0) < 0) RecordRestLengths(o);
    else RelaxToRest(o, I(v, 0), Melt);
  });
}

// The current added object's mesh replaced by what build makes of it.
template <class Build>
int32_t Subdivide(Build build) {
  CObject3D* o = CurrentMesh();
  if (!o) return FAILED;
  if (CurrentTable() != ObjectTable::Added) return kWorldObject;
  CObject3D* fresh = build(*o);
  if (!fresh) return FAILED;
  modelling::Replace(CurrentScene(), ObjectTable::Added, CurrentNumber(), fresh);
  return DONE;
}

int32_t tesselate(Variable*) {
  return Subdivide([](CObject3D& o) { return o.nFaces > 0 ? o.Tesselate2() : nullptr; });
}

int32_t tesselate_selected(Variable* v) {
  return Subdivide([&](CObject3D& o) { return o.nFaces > 0 ? o.TesselateSelected2(I(v, 0)) : nullptr; });
}

int32_t rt_patch(Variable* v) {
  return Subdivide([&](CObject3D& o) { return o.RTPatch2(float(I(v, 0))); });
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kObjectStateRows[] = {
    {"prepareObject", as_int<prepare>},
    {"calculateNormals", as_int<normals>},
    {"inverseOrientation", as_int<inverse_orientation>},
    {"setCoo", as_int<set_placement<&CObject3D::Coo>>},
    {"setRot", as_int<set_placement<&CObject3D::Rot>>},
    {"default", as_int<set_default>},
    {"centered", as_int<centered>},
    {"boundCentered", as_int<bound_centered>},
    {"backupObject", as_int<backup>},
    {"retrieveObject", as_int<retrieve>},
    {"setStatus", as_int<set_status>},
    {"setTagShadow", as_int<set_tag_shadow>},
    {"setAddedTagShadow", as_int<set_added_tag_shadow>},
    {"setEnvMap", as_int<set_env_map>},
    {"tagCoplanar", as_int<tag_coplanar>},
    {"tagRecurs", as_int<tag_recurs>},
    {"resetTag", as_int<reset_tag>},
    {"relaxation", as_int<relaxation>},
    {"relaxationMesh", as_int<relaxation_mesh<false>>},
    {"relaxationMeshMelt", as_int<relaxation_mesh<true>>},
    {"tesselate", as_int<tesselate>},
    {"tesselateSelected", as_int<tesselate_selected>},
    {"RTPatch", as_int<rt_patch>},
};

}  // namespace

void ObjectStateRowsInstall() { qor::registry::bind_builtins(kObjectStateRows); }
