// The numbered commands of the editing language: a line no named command
// took is looked up in the key table. Built here: the step moves and
// rotations TPOSX to RNEGZ, the editor's arrow-key nudges of the current
// object, the selection or the tagged vertices by one step along or about
// a world axis, of the selected path keys in the path mode, or of the
// shape's selected points in the shaping mode.
#include <algorithm>

#include "mesh/editing/vertex_moves.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_transforms.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/shaping.h"

void (*PathToolStep)(int code, int object) = nullptr;
int32_t TOGGLE_SELECTPATHS_OBJECT = 0;

namespace {

// The twelve step keys: translations then rotations, each axis + then -.
constexpr int kFirstStep = edit_key::TPOSX;
constexpr int kLastStep = edit_key::RNEGZ;
constexpr int kFirstTurn = edit_key::RPOSX;
constexpr float kDegree = 0.017453294f;

struct Step {
  CVector axis;
  float sign;
  bool fast;
};

Step step_of(const EditWords& w, int number) {
  const int code = number - kFirstStep;  // 0 to 11: axis pairs, + then -
  const int axis = (code % 6) / 2;
  Step s;
  s.axis = CVector{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
  s.sign = code % 2 == 0 ? 1.0f : -1.0f;
  s.fast = w.is(2, "++") || w.is(2, "SPACE");
  return s;
}

// The current object's rotation alone, inverted: a world step in the
// object's own frame.
CVector in_object_frame(const CObject3D* o, const CVector& v) {
  CMatrix r;
  r.Id();
  r.RotationDegre(o->Rot);
  return v * r.Inverse4x4();
}

// Every selected object of the active table in turn becomes the current
// one; SelectedObject comes back afterwards.
void move_each_selected(QOR& s, const CVector& v) {
  const int kept = s.SelectedObject;
  int n = 0;
  ActiveTable(s, &n);
  n = std::min(n, int(sizeof WorldObjectSelected));
  for (int i = 0; i < n; i++) {
    if (!WorldObjectSelected[i]) continue;
    s.SelectedObject = i;
    script_MoveSelectedWO(&s, v.x, v.y, v.z);
  }
  s.SelectedObject = kept;
}

void translate(EditCall& c, const Step& st) {
  QOR& s = c.scene;
  const CVector v = st.axis * (st.fast ? -st.sign : -0.05f * st.sign);
  if (s.VertexSelectionMode) {
    CObject3D* o = CurrentObject(s);
    if (!o) return;
    if (c.w.is(2, "CTRL") || c.w.is(3, "CTRL")) {
      // The second vertex move: in the tagged vertices' normal frame. With
      // left Shift held only the key shown moves, and on a mesh without
      // keys the untagged ring is dragged along.
      VertexMoveKeys keys;
      keys.shift = ReadEditModifiers().halfStep;
      keys.currentKey = o->Key1;
      MoveVerticesN(o, in_object_frame(o, v), keys);
      return;
    }
    script_MoveVertices(o, in_object_frame(o, v));
    o->Modified = 1;
    return;
  }
  if (TOGGLE_SELECTION) return move_each_selected(s, v);
  script_MoveSelectedWO(&s, v.x, v.y, v.z);
}

void rotate(EditCall& c, const Step& st) {
  QOR& s = c.scene;
  const float degrees = st.fast ? 10.0f : 1.0f;
  if (s.VertexSelectionMode) {
    CObject3D* o = CurrentObject(s);
    CVector centre;
    // No current object or no tagged vertex: nothing to turn.
    if (!o || !TaggedCentre(o, centre)) return;
    CMatrix m;
    m.Id();
    m.Translation(centre * -1.0f);
    m.RotationAngleVecteur(st.axis, degrees * st.sign * kDegree);
    m.Translation(centre);
    TransformTaggedVertices(o, m);
    o->Modified = 1;
    return;
  }
  const CVector r = st.axis * (-degrees * st.sign);
  if (TOGGLE_SELECTION) return script_RotSelectedWOm(&s, r.x, r.y, r.z);
  // Whole degrees, cut toward zero.
  script_RotSelectedWO(&s, int(r.x), int(r.y), int(r.z));
}

}  // namespace

bool NumberedCommands(EditCall& c, int number) {
  if (number < kFirstStep || number > kLastStep) return false;
  const Step st = step_of(c.w, number);
  // In the path mode the player's path tool moves the selected keys.
  if (TOGGLE_SELECTPATHS == 1) {
    if (PathToolStep) PathToolStep(number - kFirstStep, TOGGLE_SELECTPATHS_OBJECT);
    else NotAvailable("path tool step");
    return true;
  }
  // In the shaping mode the words step the shape's selected points; the
  // word "++" or "SPACE" after the step stands for the held space key.
  if (TOGGLE_SELECTSHAPE == 1) {
    DoACTShaping(number - kFirstStep, st.fast);
    return true;
  }
  if (number < kFirstTurn)
    translate(c, st);
  else
    rotate(c, st);
  return true;
}
