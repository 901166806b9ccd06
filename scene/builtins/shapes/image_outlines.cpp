// Flat meshes traced around the shape of a picture held in a script text
// (marching squares), with an optional basement: the vertices across the
// open border of the mesh pulled back against their face normals.
#include <cmath>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/procedural/marching2d.h"
#include "mesh/toolbox/marching_post.h"
#include "scene/acting_scene.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/classQOR.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;

float TAG_MARCHING2D_BASEMENT = 0;
int32_t POST_MARCHING = 0;

// Moves, by depth against the face normal, the vertex opposite each open
// edge of every face that has a neighbour; a later face's normal wins.
void DoBasement(CObject3D* mesh, float depth) {
  if (!mesh || !(depth >= SMALLF) || mesh->nFaces <= 0) return;
  mesh->SetF012();
  for (int f = 0; f < mesh->nFaces; f++) {
    CFace& face = mesh->Faces[f];
    mesh->Vertices[face.n0].Calc.Init(0, 0, 0);
    mesh->Vertices[face.n1].Calc.Init(0, 0, 0);
    mesh->Vertices[face.n2].Calc.Init(0, 0, 0);
  }
  for (int f = 0; f < mesh->nFaces; f++) {
    CFace& face = mesh->Faces[f];
    const int e01 = face.nf01, e12 = face.nf12, e20 = face.nf20;
    if (e01 < 0 && e12 < 0 && e20 < 0) continue;
    if (e01 < 0) mesh->Vertices[face.n2].Calc = face.Norm;
    if (e12 < 0) mesh->Vertices[face.n0].Calc = face.Norm;
    if (e20 < 0) mesh->Vertices[face.n1].Calc = face.Norm;
  }
  for (int i = 0; i < mesh->nVertices; i++) {
    CVertex& v = mesh->Vertices[i];
    v.Stok = v.Stok - v.Calc * depth;
  }
}

namespace image_outline {

constexpr int32_t NO_ADDED_OBJECT = -666;
constexpr int BYTES_PER_PIXEL = 4;

// The welded outline mesh of the picture in the text variable named by
// v[0]; null when the variable is missing, no text, shorter than the
// picture, or the picture gives no face.
CObject3D* Build(Variable* v) {
  const int w = v[1].value_int, h = v[2].value_int;
  Variable* picture = qor::rt::find_var(qor::rt::calling_function(nullptr), v[0].text);
  if (!picture || picture->type != VAR_TEXT || !picture->text || w < 1 || h < 1) return nullptr;
  if (int64_t(qor::rt::text_capacity(*picture)) < int64_t(w) * int64_t(h) * BYTES_PER_PIXEL) return nullptr;
  CObject3D* mesh = Marching2D(picture->text, w, h, v[3].value_int, v[4].value_int, v[5].value_int);
  if (!mesh) return nullptr;
  DoBasement(mesh, TAG_MARCHING2D_BASEMENT);
  CObject3D* welded = ConvertLinear(mesh);
  mesh->Free();
  delete mesh;
  if (!welded) return nullptr;
  if (POST_MARCHING > 0)
    PostProcessMarching(welded, picture->text, w, h, POST_MARCHING, qor::rt::text_capacity(*picture));
  welded->Modified = 1;
  return welded;
}

int32_t script_new_marching(Variable* v) {
  QOR* s = builtins::ActingScene();
  if (!s || s->nbAddedObjects >= QOR_MAX_OBJECTS) return FAILED;
  CObject3D* o = Build(v);
  return o ? AppendAddedMesh(o) : FAILED;
}

int32_t script_update_marching(Variable* v) {
  const int32_t n = SHAPE_CURRENT_OBJECT.added ? SHAPE_CURRENT_OBJECT.added() : -1;
  if (n < 0) return NO_ADDED_OBJECT;
  QOR* s = builtins::ActingScene();
  if (!s || n >= s->nbAddedObjects || !s->AddedObjects[n]) return NO_ADDED_OBJECT;
  CObject3D* o = Build(v);
  if (!o) return FAILED;
  if (!ReplaceAddedMesh(n, o)) {
    o->Free();
    delete o;
    return FAILED;
  }
  o->Modified = 1;
  if (SHAPE_CURRENT_OBJECT.select) SHAPE_CURRENT_OBJECT.select(n);
  return n;
}

int32_t script_set_marching(Variable* v) {
  TAG_MARCHING2D_BASEMENT = v[0].value_float;
  return DONE;
}

int32_t script_set_marching_option(Variable* v) {
  POST_MARCHING = v[0].value_int;
  return DONE;
}

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"newMarching", as_int<script_new_marching>},
    {"updateMarching", as_int<script_update_marching>},
    {"setMarchingFX", as_int<script_set_marching>},
    {"setMarchingOption", as_int<script_set_marching_option>},
};

}  // namespace image_outline

void ImageOutlineBuiltinsInstall() { qor::registry::bind_builtins(image_outline::kRows); }
