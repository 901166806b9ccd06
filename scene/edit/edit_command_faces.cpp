// The face selection commands of the editing language: faces of the
// current object selected by the mapping or the model position of their
// corners, the clearing of face and vertex marks, and the scaling of the
// mapping coordinates.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/maths.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

float SCALING_FACTOR = 1.0f;

namespace {

constexpr float kTolerance = 0.00001f;  // SMALLF

// A corner test: one coordinate of the mapping (u 0, v 1) or of the model
// position (x 0, y 1, z 2) above or below a bound.
struct CornerTest {
  const char* word;
  bool mapping;
  int axis;
  bool above;
  float bound;
};

const CornerTest kCornerTests[] = {
    {"MAPXINF05", true, 0, false, 0.5f - kTolerance}, {"MAPXSUP05", true, 0, true, 0.5f + kTolerance},
    {"MAPYINF05", true, 1, false, 0.5f - kTolerance}, {"MAPYSUP05", true, 1, true, 0.5f + kTolerance},
    {"COOXPOS", false, 0, true, kTolerance},          {"COOYPOS", false, 1, true, kTolerance},
    {"COOZPOS", false, 2, true, kTolerance},          {"COOXNEG", false, 0, false, -kTolerance},
    {"COOYNEG", false, 1, false, -kTolerance},        {"COOZNEG", false, 2, false, -kTolerance},
};

float coordinate(const CVertex& v, const CornerTest& t) {
  if (t.mapping) return t.axis == 0 ? v.Map.x : v.Map.y;
  return t.axis == 0 ? v.Stok.x : t.axis == 1 ? v.Stok.y : v.Stok.z;
}

bool passes(const CObject3D* o, int index, const CornerTest& t) {
  if (index < 0 || index >= o->nVertices) return false;
  const float c = coordinate(o->Vertices[index], t);
  return t.above ? c > t.bound : c < t.bound;
}

// Selects, on top of the marks already set, every face with a corner that
// passes; the face mode goes on even for an object without faces.
void select_faces(QOR& s, const CornerTest& t) {
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& face = o->Faces[f];
    if (passes(o, face.n0, t) || passes(o, face.n1, t) || passes(o, face.n2, t)) o->Faces[f].tag2 = 1;
  }
  s.FaceSelectionMode = 1;
}

bool clear_marks(EditCall& c) {
  const EditWords& w = c.w;
  if (!w.is(1, "CLEAR") || !w.is(2, "TAG") || !(w.is(3, "FACES") || w.is(3, "VERTICES"))) return false;
  CObject3D* o = TOGGLE_SELECTION ? nullptr : CurrentObject(c.scene);
  if (!o) return true;
  if (w.is(3, "FACES"))
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 0;
  else
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
  return true;
}

// Multiplies the mapping coordinates of the selected objects of the active
// table (every object without multiple selection) by SCALING_FACTOR.
void scale_mapping(QOR& s) {
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  for (int i = 0; i < n; i++) {
    CObject3D* o = table[i];
    if (!o) continue;
    if (TOGGLE_SELECTION && (i >= int(sizeof WorldObjectSelected) || !WorldObjectSelected[i])) continue;
    o->Modified = 1;
    for (int v = 0; v < o->nVertices; v++) {
      o->Vertices[v].Map.x *= SCALING_FACTOR;
      o->Vertices[v].Map.y *= SCALING_FACTOR;
    }
  }
}

}  // namespace

bool FaceSelectionCommands(EditCall& c) {
  const EditWords& w = c.w;
  if (!TOGGLE_SELECTION)
    for (const CornerTest& t : kCornerTests)
      if (w.is(1, t.word)) {
        // The selecting commands let the later tests run; none takes the
        // line, so it ends unknown.
        select_faces(c.scene, t);
        c.continued = true;
        return false;
      }
  if (clear_marks(c)) return true;
  if (w.is(1, "MAPPERFULLSCENESCALING")) {
    // No number: the last factor again; a factor that is not finite would
    // turn every coordinate into NaN: the line is refused.
    float f = SCALING_FACTOR;
    if (ReadFloatWord(w[2], f) == NumberRead::Refused) return true;
    SCALING_FACTOR = f;
    scale_mapping(c.scene);
    return true;
  }
  return false;
}
