// Built-ins over referent texts: the attribute text of an added object that
// names the scene file and the object it stands for.
//
//   QOR "<scene file>"
//   REF "<referent>"
//   [SHADER "<draw function of the referent scene>"]
//   SCALE <scale, "%3.3f">
//
// Reading: a key matches a line (cut at 256 characters) where it occurs in
// any letter case, and the value is the text between the line's first pair
// of double quotes; each key's first matching line counts, and a line
// without an opening quote passes to the next key. The scene file is read
// under QOR, then SECONDARY, then SCENE; the referent under REF, then
// REFERENT. An object number outside the current scene answers -1.
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/reserved.h"
#include "foundation/textbuf.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"
#include "scene/secondary_scenes.h"
#include "scene/virtual_objects.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;

namespace {

constexpr size_t REFERENT_LINE = 256;  // characters of a line the reader keeps

bool contains_any_case(const std::string& line, const char* key) {
  const size_t n = strlen(key);
  for (size_t i = 0; i + n <= line.size(); i++) {
    size_t k = 0;
    while (k < n && tolower((unsigned char)line[i + k]) == tolower((unsigned char)key[k])) k++;
    if (k == n) return true;
  }
  return false;
}

// The quoted value of the first line holding the key; false when no line
// holds it or that line has no opening quote.
bool value_of(const char* text, const char* key, std::string* out) {
  const char* p = text;
  while (*p) {
    const char* end = strchr(p, '\n');
    const size_t len = end ? (size_t)(end - p) : strlen(p);
    std::string line(p, len < REFERENT_LINE ? len : REFERENT_LINE);
    if (contains_any_case(line, key)) {
      const size_t open = line.find('"');
      if (open == std::string::npos) return false;
      const size_t close = line.find('"', open + 1);
      *out = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      return true;
    }
    p += len;
    if (*p == '\n') p++;
  }
  return false;
}

int32_t read_value(Variable* v, const char* const* keys, int nkeys) {
  CObject3D* o = builtins::Added(v[0].value_int);
  if (!o) return FAILED;
  if (!o->AnimString) return 0;
  std::string value;
  for (int k = 0; k < nkeys; k++) {
    if (!value_of(o->AnimString, keys[k], &value)) continue;
    qor::rt::set_text(qor::rt::text_out(v[1]), value.c_str());
    return 1;
  }
  return 0;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  va_list a, b;
  va_start(a, fmt);
  va_copy(b, a);
  const int n = vsnprintf(nullptr, 0, fmt, a);
  va_end(a);
  std::string s(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0) vsnprintf(s.data(), s.size() + 1, fmt, b);
  va_end(b);
  return s;
}

const char* text_arg(const Variable& v) { return v.text ? v.text : ""; }

// Gives added object n of the current scene the text and rereads it.
int32_t rewrite(int n, const std::string& text) {
  CObject3D* o = builtins::Added(n);
  if (!o) return FAILED;
  char* copy = (char*)malloc(text.size() + 1);
  if (!copy) return FAILED;
  memcpy(copy, text.c_str(), text.size() + 1);
  free(o->AnimString);
  o->AnimString = copy;
  UpdateReferent(&builtins::ActiveScene(), n);
  DirtVirtualObjects = 1;
  return DONE;
}

// Rebuilds the vertex buffer of added object n as a new placeholder's.
void rebuild_buffer(QOR* q, int n) {
  if (q->ComputeLighting) {
    q->SRCleanWOAdded(n);
    q->CreateVertexBufferAdded(n, 0);
  } else {
    UpdateVertexBufferAdded(n);
  }
}

// Box computations with the current scene's lights as the render API's
// when it is not the primary scene.
void with_scene_lights(QOR* q, void (*work)(QOR*)) {
  if (q == &Scene) work(q);
  else secondary::WithSceneLights(q, work);
}

// The placeholder the box pass places: the pass is a plain function, so
// the number goes beside it (main thread only).
int boxed_placeholder = -1;

// Texture of a placeholder's faces.
constexpr float PLACEHOLDER_SIZE = 0.5f;

// A new placeholder added object carrying the text; -1 when the current
// scene's added-object table is full or a vector argument has no storage.
int32_t upload(Variable* v, const std::string& text) {
  QOR* q = &builtins::ActiveScene();
  const float* pos = builtins::VectorArg(v[0]);
  const float* rot = builtins::VectorArg(v[1]);
  const int n = q->nbAddedObjects;
  if (!pos || !rot || n < 0 || n >= QOR_MAX_OBJECTS) return FAILED;
  char* copy = (char*)malloc(text.size() + 1);
  if (!copy) return FAILED;
  memcpy(copy, text.c_str(), text.size() + 1);
  CObject3D* o = new CObject3D;
  o->Cube(PLACEHOLDER_SIZE, PLACEHOLDER_SIZE, PLACEHOLDER_SIZE);
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].nT = TEXTURE_WHITE;
  qor::str_copy(o->Name, sizeof o->Name, "TAG");
  o->Env = 0;
  o->Group = Scene.CurrentLayer;
  o->Coo = {pos[0], pos[1], pos[2]};
  o->Rot = {rot[0], rot[1], rot[2]};
  o->AnimString = copy;
  q->AddedObjects[n] = o;
  q->nbAddedObjects = n + 1;
  q->NoteObjectSlot(n);
  rebuild_buffer(q, n);
  o->Radius = o->CalculateRadius();
  boxed_placeholder = n;
  with_scene_lights(q, [](QOR* s) { s->BoxesAddedSingle(boxed_placeholder); });
  DirtVirtualObjects = 1;
  return n;
}

}  // namespace

std::string ReferentText(const char* qor, const char* ref, const char* shader, float scale) {
  if (shader) return format("QOR \"%s\"\nREF \"%s\"\nSHADER \"%s\"\nSCALE %3.3f\n", qor, ref, shader, scale);
  return format("QOR \"%s\"\nREF \"%s\"\nSCALE %3.3f\n", qor, ref, scale);
}

int32_t script_added_get_referent_qor(Variable* v) {
  static const char* const keys[] = {"QOR", "SECONDARY", "SCENE"};
  return read_value(v, keys, 3);
}

int32_t script_added_get_referent_name(Variable* v) {
  static const char* const keys[] = {"REF", "REFERENT"};
  return read_value(v, keys, 2);
}

int32_t script_added_change_referent(Variable* v) {
  return rewrite(v[0].value_int, ReferentText(text_arg(v[1]), text_arg(v[2]), nullptr, v[3].value_float));
}

int32_t script_added_change_referent_func(Variable* v) {
  return rewrite(v[0].value_int, ReferentText(text_arg(v[1]), text_arg(v[2]), text_arg(v[3]), v[4].value_float));
}

int32_t script_added_upload_referent(Variable* v) {
  return upload(v, ReferentText(text_arg(v[2]), text_arg(v[3]), nullptr, v[4].value_float));
}

int32_t script_added_upload_referent_func(Variable* v) {
  return upload(v, ReferentText(text_arg(v[2]), text_arg(v[3]), text_arg(v[4]), v[5].value_float));
}

int32_t script_clean_referents(Variable*) {
  ResetReferentsOntheFly();
  return DONE;
}

int32_t script_calc_boxes(Variable*) {
  with_scene_lights(&builtins::ActiveScene(), [](QOR* s) { s->Boxes(); });
  return DONE;
}

namespace {

// Replaces added object wo by a simple shape of its referent's size.
int32_t replace_by(Variable* v, bool cylinder) {
  const int wo = v[0].value_int;
  CObject3D* old = builtins::Added(wo);
  if (!old) return FAILED;
  CObject3D* ref = SceneVirtualObjectReferent(wo);
  if (!ref) return DONE;
  CVector mini, maxi;
  Box(ref, mini, maxi);
  ref->Free();
  delete ref;
  const CVector d = maxi - mini, centre = (mini + maxi) * 0.5f;
  CObject3D* o = new CObject3D;
  if (cylinder) o->Cylindre2(d.y, 0.3f * std::sqrt(d.x * d.x + d.z * d.z), 5);
  else o->Cube(0.9f * d.x, 0.9f * d.y, 0.9f * d.z);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok = o->Vertices[i].Stok + centre;
  if (cylinder) o->InverseOrientation();
  o->AnimString = old->AnimString;
  old->AnimString = nullptr;
  o->Referent = old->Referent;
  o->Attribut = old->Attribut;
  o->Attribut2 = old->Attribut2;
  qor::str_copy(o->Name, sizeof o->Name, old->Name);
  o->Coo = old->Coo;
  o->Rot = old->Rot;
  QOR* q = &builtins::ActiveScene();
  old->Free();
  delete old;
  q->AddedObjects[wo] = o;
  rebuild_buffer(q, wo);
  return DONE;
}

}  // namespace

int32_t script_replace_referent_by_box(Variable* v) { return replace_by(v, false); }
int32_t script_replace_referent_by_cylinder(Variable* v) { return replace_by(v, true); }
