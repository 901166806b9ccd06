// The placement, merge and replacement commands of the editing language:
// objects set on their top or bottom, placements baked into the vertices,
// the previous object merged into the current one, objects replaced by
// bank models, the vegetation and the point lights turned into added
// objects, and random moves and stretches.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/random.h"
#include "foundation/reserved.h"
#include "foundation/textbuf.h"
#include "mesh/editing/generator.h"
#include "mesh/editing/vertex_moves.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/alter.h"
#include "mesh/procedural/vegetal.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_rebuild.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "scene/release_steps.h"
#include "scene/vegetation.h"

namespace edit_ops {
void (*AlterWorldObject)(CObject3D*, float, CVector) = ::AlterWorldObject;
void (*AlterScaleWorldObject)(CObject3D*, float, CVector) = ::AlterScaleWorldObject;
}  // namespace edit_ops

namespace place_cmds {

constexpr int kStatusEmpty = 0;
constexpr float kMarkerSide = 0.5f;
constexpr int kAccumulatorSize = 65536;

// ---- APPLY ----

void bake_rotation(CObject3D* o) {
  const CVector kept = o->Coo;
  o->Coo = CVector{0, 0, 0};
  o->Set();
  o->Coo = kept;
}

void bake(CObject3D* o, bool rotationOnly) {
  if (!rotationOnly && o->nKeys < 1) {
    o->Set();
    o->Coo = o->Center();
    o->Centered();
  } else {
    bake_rotation(o);
  }
  o->Rot = CVector{0, 0, 0};
  resetobjecttags(o);
}

// ---- ADDTOSELECTED ----

void add_to_selected(QOR& s) {
  if (TOGGLE_ADDED != 0 && TOGGLE_ADDED != 1) return;
  const bool world = TOGGLE_ADDED == 0;
  CObject3D** table = world ? s.WorldObjects : s.AddedObjects;
  const int n = std::clamp(world ? s.nbWorldObjects : s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  const int a = s.SelectedObject, b = s.PreviousSelectedObject;
  if (a == b || a < 0 || a >= n || b < 0 || b >= n || !table[a] || !table[b]) return;
  CObject3D* k = table[b]->Duplicate2();
  if (!k) return;
  // b's model positions into a's frame: placed by b, then unplaced by a.
  const CMatrix t = table[b]->PlacementMatrix() * table[a]->PlacementMatrix().Inverse4x4();
  for (int v = 0; v < k->nVertices; v++) k->Vertices[v].Stok = k->Vertices[v].Stok * t;
  // An empty object's faces point the other way from a solid one's.
  if (world && (table[a]->Status == kStatusEmpty) != (k->Status == kStatusEmpty)) k->InverseOrientation();
  table[a]->Add(k);
  ReleaseObject(k);
}

// ---- REPLACE1 to REPLACE4 ----

void replace_entry(CObject3D** entry, CObject3D* model, bool world) {
  CObject3D* old = *entry;
  CObject3D* made = world && old->Status != kStatusEmpty ? model->Inverse2() : model->Duplicate2();
  if (!made) return;
  made->Coo = old->Coo;
  made->Rot = old->Rot;
  made->Status = old->Status;
  made->nGroup = old->nGroup;
  made->Modified = 1;
  ReleaseObject(old);
  resetobjecttags(made);
  *entry = made;
}

void replace_by_bank(QOR& s, int bank) {
  CObject3D* model = Bank_Object[bank];
  if (!model) return;
  const bool world = !TOGGLE_ADDED;
  if (TOGGLE_SELECTION) {
    ForEachSelectedEntry(s, [&](CObject3D** e) { replace_entry(e, model, world); });
    return;
  }
  if (CObject3D** e = CurrentEntry(s)) replace_entry(e, model, world);
}

// ---- new added objects ----

// o appended as a new added object at p; false, with o untouched, when the
// added table is full.
bool append_added(QOR& s, CObject3D* o, const CVector& p) {
  const int n = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  if (n >= QOR_MAX_OBJECTS) return false;
  o->nKeys = 0;
  o->Env = 0;
  o->nGroup = CurrentSceneGroup;
  o->Rot = CVector{0, 0, 0};
  o->Coo = p;
  o->Status = 0;
  o->Modified = 1;
  s.AddedObjects[n] = o;
  s.AddedEnvMapping[n] = 0;
  s.nbAddedObjects = n + 1;
  s.NoteObjectSlot(n);
  return true;
}

CObject3D* marker_cube(const char* name) {
  auto* o = new CObject3D();
  o->Cube(kMarkerSide, kMarkerSide, kMarkerSide);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = TEXTURE_WHITE;
  qor::str_copy(o->Name, name);
  return o;
}

// ---- REPLACE VEGETALS ----

CVector vegetal_position(const QOR& s, int k) {
  return s.Vegetals[k][0] ? s.Vegetals[k][0]->position : s.VegetalPositions[k];
}

// Vegetation entry k emptied: its trees and their parameters, its record,
// its shadow buffer and its shadow map.
void delete_vegetal_entry(QOR& s, int k) {
  FreeVegetalTrees(s, k);
  free(s.VegetalData[k]);
  s.VegetalData[k] = nullptr;
  ReleaseSceneBuffer(s.WorldTreeShadowVB[k]);
  free(s.VegetationShadowMapsTable[k]);
  s.VegetationShadowMapsTable[k] = nullptr;
}

// The entries from `done` on (those no object was made for) moved down to
// the front of the table, which then holds only them.
void keep_remaining_vegetals(QOR& s, int done, int n) {
  for (int k = done; k < n; k++) {
    const int to = k - done;
    if (to == k) continue;
    for (int j = 0; j < 2; j++) s.Vegetals[to][j] = s.Vegetals[k][j], s.Vegetals[k][j] = nullptr;
    s.VegetalData[to] = s.VegetalData[k], s.VegetalData[k] = nullptr;
    s.WorldTreeShadowVB[to] = s.WorldTreeShadowVB[k], s.WorldTreeShadowVB[k] = nullptr;
    s.VegetationShadowMapsTable[to] = s.VegetationShadowMapsTable[k], s.VegetationShadowMapsTable[k] = nullptr;
    s.VegetalPositions[to] = s.VegetalPositions[k];
    s.VegetalBlend[to] = s.VegetalBlend[k];
  }
  s.nbVegetals = n - done;
}

// The level meshes of one tree in one object, each face with the tree's
// texture of its level.
CObject3D* vegetal_mesh(CGenerator& g, const CVegetal* tree) {
  g.nVertices = g.nFaces = 0;
  const int last = tree ? std::min(tree->levelCount(), VEGETAL_LEVELS - 1) : -1;
  for (int l = 0; l <= last; l++) {
    CObject3D* level = tree->meshes[l];
    if (!level || level->nFaces <= 0) continue;
    CObject3D* copy = level->Duplicate2();
    if (!copy) continue;
    copy->Coo = copy->Rot = CVector{0, 0, 0};
    for (int f = 0; f < copy->nFaces; f++) {
      CFace& face = copy->Faces[f];
      face.tag = face.tag2 = 0;
      face.mark = 0;
      face.nT2 = 0;
      face.nT = short(tree->textures[l]);
    }
    g.Add(copy);
    ReleaseObject(copy);
  }
  return g.pResObjet();
}

void replace_vegetals(QOR& s, bool asAdded) {
  const int n = std::clamp(s.nbVegetals, 0, QOR_MAX_OBJECTS);
  CGenerator* g = asAdded ? new CGenerator(kAccumulatorSize, kAccumulatorSize) : nullptr;
  int done = 0;
  // A full added table stops the turning: the entries left stay as they are.
  for (; done < n && s.nbAddedObjects < QOR_MAX_OBJECTS; done++) {
    CObject3D* o = asAdded ? vegetal_mesh(*g, s.Vegetals[done][0]) : marker_cube("VEGETAL");
    if (!o) break;
    qor::str_copy(o->Name, "VEGETAL");
    append_added(s, o, vegetal_position(s, done));
  }
  delete g;
  for (int k = 0; k < done; k++) delete_vegetal_entry(s, k);
  keep_remaining_vegetals(s, done, n);
}

// ---- REPLACE LIGHTS ----

void replace_lights(QOR& s) {
  C3DAPIBASE* api = s.RenderApi;
  if (!api) return;
  const int n = std::clamp(api->LightCount, 0, API_LIGHTS);
  int done = 0;
  for (; done < n && s.nbAddedObjects < QOR_MAX_OBJECTS; done++) {
    const LightRecord& l = api->Lights[done];
    char text[256];
    qor::str_format(text, sizeof text, "INIT : LIGHT CENTER %2.2f %2.2f %2.2f RANGE %2.2f ATT %2.3f MEDIUMD PENUMBRA2 NOTTHIS",
                    double(l.Color[0]), double(l.Color[1]), double(l.Color[2]), double(l.Range),
                    double(l.Attenuation));
    CObject3D* o = marker_cube("LIGHTREPLACE");
    o->AnimString = static_cast<char*>(malloc(std::strlen(text) + 1));
    if (o->AnimString) std::memcpy(o->AnimString, text, std::strlen(text) + 1);
    o->Attribut = 0;
    append_added(s, o, l.Position);
  }
  // The lights no object was made for stay, in their order.
  for (int i = done; i < n; i++) api->Lights[i - done] = api->Lights[i];
  api->LightCount = n - done;
  s.nbLights = api->LightCount;
}

// ---- ALTER ----

struct Alteration {
  int axis = -1;  // 0 x, 1 y, 2 z; -1 chosen from the objects
  bool stretch = false;
  bool named = false;  // OBJECT, DIV or MUL
  bool number = false;
  float amount = 0.0f;
};

Alteration alteration_of(const EditWords& w) {
  Alteration a;
  const char* axis = w[2];
  if (!std::strcmp(axis, "X") || !std::strcmp(axis, "SCALEX")) a.axis = 0;
  if (!std::strcmp(axis, "Y") || !std::strcmp(axis, "SCALEY")) a.axis = 1;
  if (!std::strcmp(axis, "Z") || !std::strcmp(axis, "SCALEZ")) a.axis = 2;
  a.stretch = !std::strcmp(axis, "SCALE") || !std::strcmp(axis, "SCALEX") || !std::strcmp(axis, "SCALEY") ||
              !std::strcmp(axis, "SCALEZ");
  a.named = true;
  if (w.is(3, "OBJECT")) a.amount = 0.025f;
  else if (w.is(3, "DIV")) a.amount = 0.01f;
  else if (w.is(3, "MUL")) a.amount = 0.05f;
  else {
    a.named = false;
    a.number = ReadFloat(w[3], a.amount);
  }
  return a;
}

float& axis_of(CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

CVector unit(int axis) { return CVector{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f}; }

// The axis of the smallest extent: z when strictly the smallest, else x
// when not above y, else y.
int smallest_axis(const CVector& e) {
  if (e.z < e.x && e.z < e.y) return 2;
  return e.x <= e.y ? 0 : 1;
}

void alter_selection(QOR& s, Alteration a) {
  if (!a.named && !a.number) a.amount = 1.0f;
  int n = 0;
  CObject3D** table = ActiveTable(s, &n);
  n = std::min(n, int(sizeof WorldObjectSelected));
  for (int i = 0; i < n; i++) {
    CObject3D* o = table[i];
    if (!WorldObjectSelected[i] || !o) continue;
    const int r = DudedIzov::alea();
    CVector lo, hi;
    if (a.stretch) Box(o, lo, hi);
    else BoxCalc(o, lo, hi);
    const CVector e = hi - lo;
    const float smallest = std::min({e.x, e.y, e.z});
    if (a.axis < 0) a.axis = smallest_axis(e);  // the first object fixes it
    if (a.stretch) {
      CVector f{1, 1, 1};
      axis_of(f, a.axis) = 1.0f + 0.1f * smallest * a.amount;
      CMatrix m, id;
      m.Id();
      m.Scaling(f);
      id.Id();
      o->Apply(m, id);
    } else {
      axis_of(o->Coo, a.axis) += smallest * float(r % 20 - 10) * a.amount;
    }
  }
}

void alter_current(QOR& s, const Alteration& a) {
  CObject3D* o = CurrentObject(s);
  if (!o) return;
  CVector lo, hi;
  Box(o, lo, hi);
  const CVector e = hi - lo;
  const float smallest = std::min({e.x, e.y, e.z});
  CVector dir = a.axis >= 0 ? unit(a.axis) : CVector{0, 0, 0};
  if (a.axis < 0) {
    for (int f = 0; f < o->nFaces; f++) dir += o->Faces[f].Norm;
    dir.Normalise();
  }
  auto* op = a.stretch ? edit_ops::AlterScaleWorldObject : edit_ops::AlterWorldObject;
  if (!op) return NotAvailable(a.stretch ? "ALTER SCALE" : "ALTER");
  // A named amount is relative to the object's size when it moves; a
  // number goes as it is.
  const float amount = a.named && !a.stretch ? smallest * a.amount : a.amount;
  op(o, amount, dir);
}

}  // namespace place_cmds

bool PlacementCommands(EditCall& c) {
  using namespace place_cmds;
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "GROUND") || w.is(1, "TOP")) {
    const bool ground = w.is(1, "GROUND");
    ForEachTarget(s, [ground](CObject3D* o) {
      if (ground) ApplyToGround(o);
      else ApplyToTop(o);
      resetobjecttags(o);
    });
    c.continued = true;
    return false;
  }
  if (w.is(1, "APPLY")) {
    const bool rotationOnly = w.is(2, "ROTATION");
    ForEachTarget(s, [rotationOnly](CObject3D* o) { bake(o, rotationOnly); });
    return true;
  }
  if (w.is(1, "ADDTOSELECTED")) return add_to_selected(s), true;
  for (int bank = 0; bank < OBJECT_BANKS; bank++) {
    const std::string word = "REPLACE" + std::to_string(bank + 1);
    if (w.is(1, word.c_str())) return replace_by_bank(s, bank), true;
  }
  if (w.is(1, "REPLACE") && w.is(2, "VEGETALS")) {
    replace_vegetals(s, w.is(3, "AS") && w.is(4, "ADDED"));
    c.continued = true;
    return false;
  }
  if (w.is(1, "REPLACE") && w.is(2, "LIGHTS")) return replace_lights(s), true;
  if (w.is(1, "ALTER")) {
    const Alteration a = alteration_of(w);
    if (TOGGLE_SELECTION == 1) alter_selection(s, a);
    else alter_current(s, a);
    c.continued = true;
    return false;
  }
  return false;
}
