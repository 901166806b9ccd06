// The removal of unseen faces along the camera's line of sight in the shape
// the editing command QUICK UNSEEN calls it with.
#include "mesh/object3d.h"
#include "mesh/toolbox/unseen.h"
#include "scene/edit/edit_command_depth.h"
#include "scene/scene_run.h"

void OptimizeVerticalUpperViewCamera(CObject3D* o, float cull) {
  CVector d = Target - Camera;
  d.Normalise();
  OptimizeVerticalUpperView2(o, cull, d);
}
