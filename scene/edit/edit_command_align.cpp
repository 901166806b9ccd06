// The alignment and placement commands of the editing language: the
// previous world object aligned on the current one's extreme vertex, the
// morph keys settled on a common ground point, the axis scale steps of
// the selection, the upright turn of an object and the displacement of the
// whole scene.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "mesh/toolbox/orientation.h"
#include "render/api/api.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_toolbox.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace edit_ops {
void (*OrientationVertical)(CObject3D*) = ::OrientationVertical;
}  // namespace edit_ops

namespace align_cmds {

constexpr float kAlignStart = 10000.0f;
constexpr float kGroundStart = -10000000.0f;

float& coord(CVector& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

CObject3D* world_entry(QOR& s, int i) {
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  return i >= 0 && i < n ? s.WorldObjects[i] : nullptr;
}

// The largest (or smallest) coordinate k of the model positions, from the
// start value: an object without vertices gives the start value itself.
float extreme(CObject3D* o, int k, bool maximum) {
  float e = maximum ? -kAlignStart : kAlignStart;
  for (int v = 0; v < o->nVertices; v++) {
    const float c = coord(o->Vertices[v].Stok, k);
    e = maximum ? std::max(e, c) : std::min(e, c);
  }
  return e;
}

// The previous world object moved along axis k so that its extreme in the
// scene meets the current one's.
void align(QOR& s, int k, bool maximum) {
  if (TOGGLE_SELECTION) return;
  CObject3D* cur = world_entry(s, s.SelectedObject);
  CObject3D* prev = world_entry(s, s.PreviousSelectedObject);
  if (!cur || !prev) return;
  cur->Modified = 1;
  prev->Modified = 1;
  const float ec = extreme(cur, k, maximum), ep = extreme(prev, k, maximum);
  if (prev->nVertices < 1) return;
  const float d = (ec + coord(cur->Coo, k)) - (ep + coord(prev->Coo, k));
  for (int v = 0; v < prev->nVertices; v++) coord(prev->Vertices[v].Stok, k) += d;
}

// Every morph key moved so that the highest vertex of key 0 is where key
// 0 has it; the vertices then show the current key.
void align_ground(QOR& s) {
  CObject3D* o = world_entry(s, s.SelectedObject);
  if (!o || o->nKeys < 1 || o->nVertices <= 0) return;
  const int keys = std::min(o->nKeys, MESH_MAX_KEYS);
  for (int j = 0; j < keys; j++)
    if (!o->Keys[j]) return;
  int g = -1;
  float best = kGroundStart;
  for (int v = 0; v < o->nVertices; v++)
    if (o->Keys[0][v].Stok.y > best) best = o->Keys[0][v].Stok.y, g = v;
  if (g < 0) return;  // every key 0 height at or below the search's start
  for (int j = 1; j < keys; j++) {
    const CVector d = o->Keys[0][g].Stok - o->Keys[j][g].Stok;
    for (int v = 0; v < o->nVertices; v++) o->Keys[j][v].Stok += d;
  }
  const int shown = o->Key1;
  if (shown >= 0 && shown < keys)
    for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = o->Keys[shown][v].Stok;
  o->Modified = 1;
}

float word_float(const EditWords& w, int k) {
  float f = 0.0f;
  ReadFloat(w[k], f);
  return f;
}

void move_lights(QOR& s, const CVector& d) {
  C3DAPIBASE* api = s.RenderApi;
  if (!api) return;
  const int n = std::clamp(api->LightCount, 0, API_LIGHTS);
  for (int i = 0; i < n; i++) {
    const LightRecord& l = api->Lights[i];
    api->SetLightPoint(i, l.Position + d, l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
  }
}

void scene_displace(QOR& s, const EditWords& w) {
  const CVector d{word_float(w, 2), word_float(w, 3), word_float(w, 4)};
  int mode = 0, keepLights = 0;
  ReadInt(w[5], mode);
  ReadInt(w[6], keepLights);
  if (mode == 1) return move_lights(s, d);
  for (int i = 0; i < std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); i++)
    if (s.WorldObjects[i]) s.WorldObjects[i]->Coo += d;
  for (int i = 0; i < std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS); i++) {
    if (s.AddedObjects[i]) s.AddedObjects[i]->Coo += d;
    for (QORPointLight* p : s.AddedPointLights[i])
      if (p) p->v[0] += d;
  }
  if (keepLights == 0) move_lights(s, d);
}

// SPOSX to SNEGZ: the direction of the scale step, 5 (+x) down to 0 (-z).
int scale_direction(const EditWords& w) {
  static const char* const kWords[] = {"SNEGZ", "SPOSZ", "SNEGY", "SPOSY", "SNEGX", "SPOSX"};
  for (int d = 0; d < 6; d++)
    if (w.is(1, kWords[d])) return d;
  return -1;
}

}  // namespace align_cmds

bool AlignmentCommands(EditCall& c) {
  using namespace align_cmds;
  QOR& s = c.scene;
  const EditWords& w = c.w;
  static const char* const kAlign[] = {"ALIGNX", "ALIGNY", "ALIGNZ", "ALIGNMX", "ALIGNMY", "ALIGNMZ"};
  for (int k = 0; k < 6; k++)
    if (w.is(1, kAlign[k])) return align(s, k % 3, k >= 3), true;
  if (w.is(1, "ALIGNGROUND")) return align_ground(s), true;
  if (const int d = scale_direction(w); d >= 0) {
    const int a = w.is(2, "SPACE") || w.is(2, "++") ? 1 : 0;
    const int b = w.is(2, "RETURN") || w.is(3, "RETURN") || w.is(2, "++") ? 1 : 0;
    SPOSNEGXYZ(&s, d, a, b, ReadEditModifiers());
    return true;
  }
  if (w.is(1, "ORIENTATION") && w.is(2, "VERTICAL")) {
    CObject3D* o = CurrentObject(s);
    if (!o) return Refused(c, NoCurrentObject(TOGGLE_ADDED != 0)), true;
    if (!s.FaceSelectionMode)
      return Refused(c, "ORIENTATION VERTICAL straightens the pieces of the selected faces: the face selection mode "
                        "is off (FACES SELECT turns it on)"),
             true;
    if (edit_ops::OrientationVertical) edit_ops::OrientationVertical(o);
    else NotAvailable("ORIENTATION VERTICAL");
    return true;
  }
  if (w.is(1, "SCENEDISPLACE")) return scene_displace(s, w), true;
  return false;
}
