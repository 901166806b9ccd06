#include "mesh/toolbox/face_tag_reset.h"

#include "mesh/object3d.h"

namespace {
// The face flags below this value are the mesh's own and survive a reset.
constexpr int kLastKeptFlag = 2;
}  // namespace

void resetobjecttags(CObject3D* o) {
  if (!o || !o->Faces) return;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& face = o->Faces[f];
    face.tag = 0;
    face.tag2 = 0;
    if (face.flag > kLastKeptFlag) face.flag = 0;
  }
}
