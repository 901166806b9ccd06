// Added-object attribute texts through FSM_Execute: every text gives an
// impostor number of -1 or another existing object, and the text comes
// back normalised (no empty line) or null.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

constexpr int OBJECTS = 4;

QOR* make_scene() {
  QOR* q = new QOR();
  for (int n = 0; n < OBJECTS; n++) {
    CObject3D* o = new CObject3D();
    o->Init(4, 0);
    for (int v = 0; v < 4; v++) o->Vertices[v].Stok = {(float)v, (float)(v * v), -(float)v};
    o->Name[0] = (char)('a' + n);
    o->Name[1] = 0;
    q->AddedObjects[n] = o;
  }
  q->nbAddedObjects = OBJECTS;
  return q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static QOR* scene = make_scene();
  CObject3D* o = scene->AddedObjects[1];
  free(o->AnimString);
  o->AnimString = (char*)malloc(size + 1);
  memcpy(o->AnimString, data, size);
  o->AnimString[size] = 0;
  FSM_Execute(scene, 1, 0);
  if (o->Impostor != -1 && (o->Impostor < 0 || o->Impostor >= OBJECTS || o->Impostor == 1)) abort();
  if (o->AnimString && (!o->AnimString[0] || strstr(o->AnimString, "\n\n") || o->AnimString[0] == '\n')) abort();
  FSM_Cmp(scene, 1, "INIT");
  return 0;
}
