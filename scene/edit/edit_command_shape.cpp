// The shape and mapping tool commands of the editing language: each hands
// the current object to one toolbox operation (thickness, mapping
// flattening and re-derivation, plane fits, unseen-face removal, border
// fits, cuts against the previous object, leaf replacement), and the
// mapping variation and the warp along the shaping curve.
#include <algorithm>
#include <string>

#include "foundation/work_stop.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_depth.h"
#include "scene/edit/edit_command_rebuild.h"
#include "mesh/toolbox/face_sorts.h"
#include "mesh/toolbox/heights.h"
#include "mesh/toolbox/mapping_dispatch.h"
#include "mesh/toolbox/overlap_cut.h"
#include "mesh/toolbox/plane_fit.h"
#include "mesh/toolbox/replicate.h"
#include "mesh/toolbox/sphere_mapping.h"
#include "mesh/toolbox/thickness.h"
#include "mesh/toolbox/tile_borders.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_stop.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"

namespace edit_ops {
void (*CompleteThickness)(CObject3D*, int) = ::CompleteThickness;
void (*MapAplatir)(CObject3D*, int, int) = ::MapAplatir;
void (*DepthLinearMappingY)(CObject3D*) = ::DepthLinearMappingY;
void (*OrientationPlane)(CObject3D*) = ::OrientationPlane;
CObject3D* (*OrientationPlaneGrid)(CObject3D*) = OrientationPlaneMarker;
void (*OptimizeVerticalUpperView2)(CObject3D*, float) = OptimizeVerticalUpperViewCamera;
void (*BorderFit)(CObject3D*) = ::BorderFit;
void (*MergeBordersFromObject)(CObject3D*, float) = ::MergeBordersFromObject;
CObject3D* (*TreatmentFacesOverlap)(CObject3D*, CObject3D*, OverlapCut*) = ::TreatmentFacesOverlap;
void (*ReplaceLeavesByReplicate)(CObject3D*, CObject3D*, int) = ::ReplaceLeavesByReplicate;
CObject3D* (*DispatchMapCoord)(CObject3D*, int) = ::DispatchMapCoord;
}  // namespace edit_ops

namespace shape_cmds {

constexpr int kStatusEmpty = 0;
constexpr int kDispatchThreshold = 500;

// X, Y or Z as the axis 0, 1 or 2; -1 for any other word.
int axis_word(const char* w) {
  if (w[0] && !w[1]) {
    if (w[0] == 'X') return 0;
    if (w[0] == 'Y') return 1;
    if (w[0] == 'Z') return 2;
  }
  return -1;
}

// Runs op on o when the operation is built, else logs its name once.
template <class Op, class... Args>
void call(Op* op, const char* name, Args... args) {
  if (!op) return NotAvailable(name);
  op(args...);
}

// The orientation factor of the unseen-face removal and the border smooth:
// an added object 1; a world object `empty` when it is of kind EMPTY, else
// its opposite.
float side_factor(const CObject3D* o, float empty) {
  if (TOGGLE_ADDED) return 1.0f;
  return o->Status == kStatusEmpty ? empty : -empty;
}

// PLANE APPROX: the marker square appended to the world table whatever
// table is active; the current and previous indices stay. A full table
// takes no marker.
void plane_marker(QOR& s, CObject3D* o) {
  if (!edit_ops::OrientationPlaneGrid) return NotAvailable("PLANE APPROX");
  const int slot = s.nbWorldObjects;
  if (slot < 0 || slot >= QOR_MAX_OBJECTS) return;
  CObject3D* m = edit_ops::OrientationPlaneGrid(o);
  if (!m) return;
  m->nGroup = CurrentSceneGroup;
  m->Modified = 1;
  s.WorldObjects[slot] = m;
  s.nbWorldObjects = slot + 1;
}

// A cut that gave up says so; false when it did. Both objects are then
// left as they were.
bool cut_ended(EditCall& c, OverlapCut end) {
  if (end == OverlapCut::Stopped) {
    EditGaveUp(c.line, "the cut was not made; the objects are left as they were");
    return false;
  }
  if (end != OverlapCut::TooLarge) return true;
  const std::string why = "the cut would make more than " + std::to_string(kOverlapCutMostFaces) +
                          " faces (each piece is cut again by every later face it meets); the objects are left as "
                          "they were";
  RefuseLine(c.line, why.c_str());
  return false;
}

// CUT LOCAL (TWICE): the current object cut where it meets the previous
// one of the same table, and the previous one cut by the current one. A
// cut that gives up (past its size bound, or asked to end) changes
// neither object.
void cut_local(EditCall& c, bool twice) {
  QOR& s = c.scene;
  CObject3D** a = CurrentEntry(s);
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  const int p = s.PreviousSelectedObject;
  if (!a || p < 0 || p >= n || !table[p]) return;
  if (!edit_ops::TreatmentFacesOverlap) return NotAvailable("CUT LOCAL");
  CObject3D** b = &table[p];
  // One object cut against itself twice would release it twice.
  if (twice && a == b) return;
  qor::WorkStop asked(EditStopRequested);
  OverlapCut end = OverlapCut::Empty;
  CObject3D* ra = edit_ops::TreatmentFacesOverlap(*a, *b, &end);
  CObject3D* rb = nullptr;
  if (cut_ended(c, end) && twice) {
    rb = edit_ops::TreatmentFacesOverlap(*b, *a, &end);
    if (!cut_ended(c, end) && ra) ReleaseObject(ra), ra = nullptr;
  }
  if (ra) ReleaseObject(*a), *a = ra;
  if (rb) ReleaseObject(*b), *b = rb;
}

// DISPATCHMAP on one entry: the faces of texture `texture` (every face
// when `all`) selected, then the object replaced by its varied mapping.
void dispatch_entry(CObject3D** entry, bool all, int texture) {
  CObject3D* o = *entry;
  if (!all) {
    if (o->nFaces <= 0) return;
    bool any = false;
    for (int f = 0; f < o->nFaces; f++) {
      CFace& face = o->Faces[f];
      face.tag2 = face.nT == texture ? 1 : 0;
      any |= face.tag2 != 0;
    }
    if (!any) return;
  } else {
    for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag2 = 1;
  }
  if (CObject3D* made = edit_ops::DispatchMapCoord(o, kDispatchThreshold)) {
    ReleaseObject(o);
    *entry = made;
  }
}

void dispatch_map(QOR& s, const EditWords& w) {
  if (!edit_ops::DispatchMapCoord) return NotAvailable("DISPATCHMAP");
  const bool all = w[2][0] == 0;
  int texture = 0;
  // A word that is no number names no texture: every face keeps its
  // mapping.
  if (!all && !ReadInt(w[2], texture)) return;
  if (TOGGLE_SELECTION) {
    ForEachSelectedEntry(s, [&](CObject3D** e) { dispatch_entry(e, all, texture); });
    return;
  }
  if (CObject3D** e = CurrentEntry(s)) dispatch_entry(e, all, texture);
}

// The commands on the current object alone; true when one took the line
// (through `continues` those that let the later tests run).
bool current_object_commands(EditCall& c, bool& continues) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  // Under multiple selection, or with no current object, the commands
  // take their line and do nothing.
  CObject3D* o = TOGGLE_SELECTION ? nullptr : CurrentObject(s);
  if (w.is(1, "SET") && w.is(2, "MAPPING") && (w.is(3, "FACES") || w.is(3, "VERTICES"))) {
    if (o && w.is(3, "FACES")) o->SetMappingFacesFromVertices();
    if (o && w.is(3, "VERTICES")) o->SetMappingVerticesFromFaces();
    return true;
  }
  if (w.is(1, "COMPLETE")) {
    const int axis = axis_word(w[2]);
    if (o && axis >= 0) call(edit_ops::CompleteThickness, "COMPLETE", o, axis);
    return true;
  }
  // MAPCOORD SPHERE and ORGANIC are lines only with an X, Y or Z word.
  if (w.is(1, "MAPCOORD") && (w.is(2, "ORGANIC") || w.is(2, "SPHERE")) && axis_word(w[3]) >= 0) {
    if (o) call(edit_ops::MapAplatir, "MAPCOORD", o, axis_word(w[3]), w.is(2, "ORGANIC") ? 1 : 0);
    continues = true;
    return true;
  }
  if (w.is(1, "RECURS") && w.is(2, "MAPPING")) {
    if (o) call(edit_ops::DepthLinearMappingY, "RECURS MAPPING", o);
    return true;
  }
  if (w.is(1, "ORIENTATION") && w.is(2, "PLANE")) {
    if (o) call(edit_ops::OrientationPlane, "ORIENTATION PLANE", o);
    return true;
  }
  if (w.is(1, "PLANE") && w.is(2, "APPROX")) {
    if (o) plane_marker(s, o);
    return true;
  }
  if (w.is(1, "QUICK") && w.is(2, "UNSEEN")) {
    if (o) call(edit_ops::OptimizeVerticalUpperView2, "QUICK UNSEEN", o, side_factor(o, 1.0f));
    return true;
  }
  if (w.is(1, "BORDER") && w.is(2, "FIT")) {
    if (o) call(edit_ops::BorderFit, "BORDER FIT", o);
    return true;
  }
  if (w.is(1, "BORDER") && w.is(2, "SMOOTH")) {
    if (o) call(edit_ops::MergeBordersFromObject, "BORDER SMOOTH", o, side_factor(o, 1.0f));
    return true;
  }
  if (w.is(1, "CUT") && w.is(2, "LOCAL")) {
    if (o) cut_local(c, w.is(3, "TWICE"));
    return true;
  }
  if (w.is(1, "INSIDE") && w.is(2, "REPLICATE")) {
    // Oriented copies take the switch 0, plain copies 1.
    if (o && ReplicateAdded)
      call(edit_ops::ReplaceLeavesByReplicate, "INSIDE REPLICATE", o, ReplicateAdded, w.is(3, "ORIENTED") ? 0 : 1);
    return true;
  }
  return false;
}

}  // namespace shape_cmds

bool ShapeToolCommands(EditCall& c) {
  using namespace shape_cmds;
  const EditWords& w = c.w;
  if (w.is(1, "WARP")) {
    // Only the first character counts; the warp picks its object itself.
    switch (w[2][0]) {
      case 'X': TransformWarpObjectX(&c.scene); break;
      case 'Y': TransformWarpObjectY(&c.scene); break;
      case 'Z': TransformWarpObjectZ(&c.scene); break;
      default: break;
    }
    c.continued = true;
    return false;
  }
  if (w.is(1, "DISPATCHMAP")) {
    dispatch_map(c.scene, w);
    c.continued = true;
    return false;
  }
  bool continues = false;
  if (!current_object_commands(c, continues)) return false;
  if (!continues) return true;
  c.continued = true;
  return false;
}
