// 3D text: a string extruded by the 3D text maker into the scratch vertex
// buffer that script drawing shows, or into a new added object of the
// current scene. The font is a file of the bundle's fonts folder. Before a
// font has loaded both text rows do nothing and answer 0; a full
// added-object table answers -1.
#include <cstring>

#include "foundation/checked.h"
#include "foundation/matrix.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/text_rows.h"
#include "scene/classQOR.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/builtin_kit.h"
#include "ui/font2d.h"
#include "ui/font3d.h"

using qor::registry_rows::as_int;

CVertexBuffer* VB_3DTEXT = nullptr;
CVertexBuffer* VB_3DTEXTEDGES = nullptr;

namespace {

constexpr unsigned kTextComponents = 0x81008D;
constexpr int kAddedStatus = 10;

bool gen3dloaded = false;
char namefontactual[1024] = {};

int I(const Variable* v, int k) { return v[k].value_int; }

int32_t set_font_3d(Variable* v) {
  char path[4200];
  if (!v[0].text || !FontFilePath(v[0].text, path, sizeof path)[0]) return 0;
  if (!std::strcmp(path, namefontactual)) return 0;
  qor::str_copy(namefontactual, path);
  gen3dloaded = false;
  Font3D.clean();
  Font3D.init(0);
  Font3D.set(&Render);
  if (!Font3D.load(path)) return 0;
  gen3dloaded = true;
  return 1;
}

// The maker's settings from the text rows' arguments (1 .. 7).
void apply_settings(const Variable* v) {
  Font3D.setParams(0, 0, unsigned(I(v, 1)));
  Font3D.setParams(9, I(v, 3) == 1 ? 1u : 0u);
  Font3D.setParams(7, unsigned(I(v, 4)));
  Font3D.setParams(6, unsigned(I(v, 5)));
  Font3D.setParams(10, unsigned(I(v, 6)));
  Font3D.setParams(11, unsigned(I(v, 7)));
}

// The maker's text mesh as a centred heap copy, scaled, its faces on
// textures nt and env; null when the text made no mesh.
CObject3D* shaped_copy(const Variable* v) {
  Font3D.genString(v[0].text ? v[0].text : "");
  if (!Font3D.text || Font3D.text->nVertices <= 0) return nullptr;
  CObject3D* copy = Font3D.text->Duplicate2();
  if (!copy) return nullptr;
  copy->SetRefTexture();
  copy->BoundingCentered();
  const float scale = v[8].value_float;
  for (int i = 0; i < copy->nVertices; i++) copy->Vertices[i].Stok = copy->Vertices[i].Stok * scale;
  for (int f = 0; f < copy->nFaces; f++) {
    copy->Faces[f].nT = short(uint16_t(I(v, 1)));
    copy->Faces[f].nT2 = short(uint16_t(I(v, 2)));
  }
  return copy;
}

void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

int32_t gen_3d_text(Variable* v) {
  if (!gen3dloaded) return 0;
  Font3DFreeBuffer(VB_3DTEXT);
  VB_3DTEXTEDGES = nullptr;
  apply_settings(v);
  CObject3D* copy = shaped_copy(v);
  if (!copy) return 0;
  VB_3DTEXT = Render.CreateMultiGroupFrom(copy, kTextComponents);
  VB_3DTEXTEDGES = Font3D.text_buffers[2];
  release(copy);
  return 0;
}

int32_t gen_3d_text_added(Variable* v) {
  QOR* s = builtins::ActingScene();
  if (!gen3dloaded || !s) return 0;
  const int n = s->nbAddedObjects;
  if (!qor::in_range(n, QOR_MAX_OBJECTS)) return -1;
  apply_settings(v);
  Font3D.clean();
  CObject3D* copy = shaped_copy(v);
  if (!copy) return 0;
  s->AddedObjects[n] = copy;
  s->AddedVisible[n] = 1;
  s->AddedStatus2[n] = kAddedStatus;
  s->AddedAnimated[n] = 0;
  s->AddedTagBytes[n] = uint8_t(I(v, 1) & 0xFF);
  s->nbAddedObjects = n + 1;
  s->NoteObjectSlot(n);
  if (s->ComputeLighting) s->CreateVertexBufferAdded(n);
  // Another scene's boxes are lit by its own lights, the render API's put back after.
  if (s == &Scene) s->Boxes();
  else secondary::WithSceneLights(s, [](QOR* q) { q->Boxes(); });
  return n;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kIntRows[] = {
    {"setFont3DText", as_int<set_font_3d>},
    {"gen3DText", as_int<gen_3d_text>},
    {"gen3DTextToAdded", as_int<gen_3d_text_added>},
};

}  // namespace

void Text3DRelease() {
  Font3DFreeBuffer(VB_3DTEXT);
  VB_3DTEXTEDGES = nullptr;
  Font3D.clean();
  for (CVertexBuffer*& e : Font3D.effects) Font3DFreeBuffer(e);
  gen3dloaded = false;
  namefontactual[0] = 0;
}

void Text3DBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
