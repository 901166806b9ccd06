// The editing commands that reach the depth-grid and mapping tools of the
// toolbox: tile border fitting, border smoothing, removal of the faces
// hidden along the camera's line of sight and the spherical flattening of
// the mapping. Each acts on the current object only while multiple
// selection is off.
#include "mesh/object3d.h"
#include "mesh/toolbox/heights.h"
#include "mesh/toolbox/sphere_mapping.h"
#include "mesh/toolbox/tile_borders.h"
#include "mesh/toolbox/unseen.h"
#include "scene/anim_paths.h"
#include "scene/builtins/edit_command.h"
#include "scene/builtins/edit_command_depth.h"
#include "scene/preview_buffers.h"
#include "scene/scene_run.h"

namespace depth_cmds {

CObject3D* selected(EditCall& c) { return TOGGLE_SELECTION == 0 ? CurrentObject(c.scene) : nullptr; }

// The raster's cull sign: added objects face one way; a world object that
// is not empty (non-zero status) faces the other.
float CullSign(const CObject3D* o) { return TOGGLE_ADDED ? 1.0f : (o->Status != 0 ? -1.0f : 1.0f); }

int AxisWord(const EditWords& w) {
  if (w.is(3, "X")) return 0;
  if (w.is(3, "Y")) return 1;
  if (w.is(3, "Z")) return 2;
  return -1;
}

}  // namespace depth_cmds

void OptimizeVerticalUpperViewCamera(CObject3D* o, float cull) {
  CVector d = Target - Camera;
  d.Normalise();
  OptimizeVerticalUpperView2(o, cull, d);
}

bool DepthToolCommands(EditCall& c) {
  using depth_cmds::selected, depth_cmds::CullSign, depth_cmds::AxisWord;
  const EditWords& w = c.w;
  if (w.is(1, "BORDER") && w.is(2, "FIT")) {
    if (CObject3D* o = selected(c)) BorderFit(o);
    return true;
  }
  if (w.is(1, "BORDER") && w.is(2, "SMOOTH")) {
    if (CObject3D* o = selected(c)) MergeBordersFromObject(o, CullSign(o));
    return true;
  }
  if (w.is(1, "QUICK") && w.is(2, "UNSEEN")) {
    if (CObject3D* o = selected(c)) OptimizeVerticalUpperViewCamera(o, CullSign(o));
    return true;
  }
  if (w.is(1, "MAPCOORD") && (w.is(2, "SPHERE") || w.is(2, "ORGANIC"))) {
    const int axis = AxisWord(w);
    if (axis < 0) return false;
    if (CObject3D* o = selected(c)) MapAplatir(o, axis, w.is(2, "ORGANIC") ? 1 : 0);
    c.continued = true;
    return false;
  }
  return false;
}
