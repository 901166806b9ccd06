#include "scene/builtins/toolbox/toolbox_twist.h"

#include "mesh/object3d.h"
#include "mesh/toolbox/deform.h"
#include "scene/edit/edit_command.h"

void Twist(QOR& s, float angleTop, float angleBottom, const CVector& axis) {
  if (CObject3D* o = CurrentObject(s)) Twist(*o, angleTop, angleBottom, axis);
}

void TwistSel(QOR& s, float angleTop, float angleBottom, const CVector& axis) {
  if (CObject3D* o = CurrentObject(s)) TwistSel(*o, angleTop, angleBottom, axis);
}
