// The selection and tagging commands of the editing language: which
// objects the other commands act on (the flags of WorldObjectSelected, the
// two toggles, the current object) and the face and vertex marks of the
// current object that the face-level commands read.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/textparse.h"
#include "mesh/faceedges.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/connected_faces.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr int kStatusExterior = 2;
constexpr int kFlags = int(sizeof WorldObjectSelected);

// Walks a whole table: every object is marked modified, and the objects
// that have a flag get `test`'s answer (an empty slot gets 0).
void select_over(QOR& s, bool added, const std::function<bool(const CObject3D*)>& test) {
  const int n = std::clamp(added ? s.nbAddedObjects : s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  CObject3D** table = added ? s.AddedObjects : s.WorldObjects;
  for (int i = 0; i < n; i++) {
    CObject3D* o = table[i];
    if (o) o->Modified = 1;
    if (i < kFlags) WorldObjectSelected[i] = o && test(o) ? 1 : 0;
  }
}

bool has_texture(const CObject3D* o, int texture) {
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].nT == texture) return true;
  return false;
}

// SELECTADDEDSTRICT: the matches become current one after the other; two
// or more switch multiple selection on, a single one stays current only.
// No match is a refused choice: no object is current afterwards.
void select_added_strict(EditCall& c, const char* name) {
  QOR& s = c.scene;
  select_over(s, true, [name](const CObject3D* o) { return std::strcmp(o->Name, name) == 0; });
  const int n = std::clamp(s.nbAddedObjects, 0, std::min(QOR_MAX_OBJECTS, kFlags));
  int last = -1, matches = 0;
  for (int i = 0; i < n; i++)
    if (WorldObjectSelected[i]) last = i, matches++;
  if (last < 0) return RefuseLine(c.line, ("no added object is named \"" + std::string(name) + "\"").c_str());
  s.SelectedObject = last;
  if (matches >= 2)
    TOGGLE_SELECTION = 1;
  else
    WorldObjectSelected[last] = 0;
}

// The three attribute-text selections: the world objects are redrawn, and
// every added object that passes becomes the current one in turn. None
// passing is a refused choice: no object is current afterwards.
void select_added_by_text(EditCall& c, const std::function<bool(const char*)>& test, const std::string& none) {
  QOR& s = c.scene;
  bool any = false;
  const int nw = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < nw; i++)
    if (s.WorldObjects[i]) s.WorldObjects[i]->Modified = 1;
  const int n = std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (o) o->Modified = 1;
    if (i >= kFlags) continue;
    WorldObjectSelected[i] = 0;
    if (!o || !test(o->AnimString)) continue;
    WorldObjectSelected[i] = 1;
    s.SelectedObject = i;
    TOGGLE_ADDED = TOGGLE_SELECTION = 1;
    any = true;
  }
  if (!any) RefuseLine(c.line, none.c_str());
}

bool object_selection(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  const char* word = w[2];
  for (const bool added : {false, true}) {
    if (w.is(1, added ? "SELECTADDEDBYNAMES" : "SELECTBYNAMES")) {
      TOGGLE_SELECTION = 1;
      select_over(s, added, [word](const CObject3D* o) { return !str_cmp_match(o->Name, word); });
      return true;
    }
    if (w.is(1, added ? "SELECTADDEDBYTEXTURE" : "SELECTBYTEXTURE")) {
      int texture = 0;
      if (Refused(c, MissingNumber(w, w[1], 2, 2, "the texture number", true))) return true;
      ReadInt(word, texture);
      TOGGLE_SELECTION = 1;
      select_over(s, added, [texture](const CObject3D* o) { return has_texture(o, texture); });
      return true;
    }
  }
  if (w.is(1, "SELECTADDEDSTRICT")) return select_added_strict(c, word), true;
  const std::string quoted = std::string("\"") + word + "\"";
  if (w.is(1, "SELECTADDEDBYSCRIPT"))
    return select_added_by_text(c, [word](const char* t) { return t && str_cmp_match(t, word); },
                                "no added object's attribute text holds " + quoted),
           true;
  if (w.is(1, "SELECTADDEDBYSCRIPTLESS"))
    return select_added_by_text(c, [word](const char* t) { return t && !str_cmp_match(t, word); },
                                "no added object has an attribute text without " + quoted),
           true;
  if (w.is(1, "SELECTADDEDWITHOUTSCRIPT"))
    return select_added_by_text(c, [](const char* t) { return !t; }, "every added object has an attribute text"),
           true;
  if (w.is(1, "SELECTADDEDBASE")) {
    // The added object the current one was made from becomes current; the
    // line then runs on through the later tests, none of which takes it.
    // No base in the table is a refused choice: none is current then.
    const CObject3D* o = TOGGLE_ADDED == 1 ? CurrentObject(s) : nullptr;
    if (o && o->BaseObject >= 0 && o->BaseObject < std::clamp(s.nbAddedObjects, 0, QOR_MAX_OBJECTS))
      s.SelectedObject = o->BaseObject;
    else
      RefuseLine(c.line, TOGGLE_ADDED != 1 ? "SELECTADDEDBASE works on the added table: TOGGLE ADDED is off"
                         : o             ? "the current added object was made from no added object"
                                         : "there is no current added object");
    c.continued = true;
  }
  return false;
}

bool whole_table_selection(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "ALLWORLD") || w.is(1, "ALLINTERIOR") || w.is(1, "ALLADDED")) {
    const bool added = w.is(1, "ALLADDED"), interior = w.is(1, "ALLINTERIOR");
    TOGGLE_SELECTION = 1;
    TOGGLE_ADDED = added ? 1 : 0;
    select_over(s, added, [interior](const CObject3D* o) { return !interior || o->Status != kStatusExterior; });
    return true;
  }
  if (w.is(1, "INVSELECTION")) {
    TOGGLE_SELECTION = 1;
    int n = 0;
    CObject3D** table = ActiveTable(s, &n);
    for (int i = 0; i < n; i++) {
      if (table[i]) table[i]->Modified = 1;
      if (i < kFlags) WorldObjectSelected[i] = (WorldObjectSelected[i] & 1) ^ 1;
    }
    return true;
  }
  return false;
}

void reset_tags(CObject3D* o) {
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].tag = o->Faces[f].tag2 = 0;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = 0;
}

// Words 2 to the last as indices, each from 0 to count - 1 (index_refusal
// checked them).
template <class F>
void each_index(const EditWords& w, F f) {
  for (int k = 2; k <= w.count(); k++) {
    int i = -1;
    if (ReadInt(w[k], i)) f(i);
  }
}

// Why words first to last are not all numbers of the current object's
// faces (or vertices); empty when they are.
std::string index_refusal(const EditWords& w, int first, int last, const CObject3D& o, bool vertices) {
  const char* what = vertices ? "vertex" : "face";
  for (int k = first; k <= last; k++) {
    int i = -1;
    if (!ReadInt(w[k], i))
      return std::string(w[1]) + " needs " + what + " numbers as words " + std::to_string(first) + " on: word " +
             std::to_string(k) + (w[k][0] ? " is not a number" : " is missing");
    const int count = vertices ? o.nVertices : o.nFaces;
    if (i < 0 || i >= count)
      return "there is no " + std::string(what) + " " + std::to_string(i) + " (the current object has " +
             std::to_string(count) + (vertices ? " vertices)" : " faces)");
  }
  return {};
}

// Why TAG, TAGALL or UNTAG marks nothing: the selection mode it needs is
// off. Empty when one it uses is on.
std::string mode_refusal(const EditWords& w, bool vertices, bool faces) {
  if (w.is(1, "UNTAG") ? faces : vertices || faces) return {};
  return w.is(1, "UNTAG") ? "UNTAG unmarks faces only: the face selection mode is off (FACES SELECT turns it on)"
                          : std::string(w[1]) + " marks nothing: the face and the vertex selection modes are off "
                                                "(FACES SELECT or VERTICES SELECT turns one on)";
}

// TAGCLOSE / FULLTAGCLOSE: tag 1 grown from `face` over the exact links
// (from every face already tagged 1 too) or over the links by position
// (which clear the tags first, so only the piece of `face`); then every
// tagged face is selected.
void tag_close(CObject3D* o, int face, bool by_index) {
  if (face < 0 || face >= o->nFaces) return;
  TAGCLOSE(o, face, by_index ? 1 : 0);
  for (int i = 0; i < o->nFaces; i++)
    if (o->Faces[i].tag) o->Faces[i].tag2 = 1;
}

bool tagging(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  if (w.is(1, "TAGS")) {
    if (!w.is(2, "RESET")) return Refused(c, UnknownForm(w)), true;
    for (CObject3D** table : {s.WorldObjects, s.AddedObjects}) {
      const int n = std::clamp(table == s.WorldObjects ? s.nbWorldObjects : s.nbAddedObjects, 0, QOR_MAX_OBJECTS);
      for (int i = 0; i < n; i++)
        if (table[i]) reset_tags(table[i]);
    }
    return true;
  }
  static const char* const words[] = {"TAG", "TAGALL", "UNTAG", "TAGCLOSE", "FULLTAGCLOSE"};
  const auto named = std::find_if(std::begin(words), std::end(words), [&w](const char* k) { return w.is(1, k); });
  if (named == std::end(words)) return false;
  CObject3D* o = CurrentObject(s);
  if (!o) return Refused(c, NoCurrentObject(TOGGLE_ADDED != 0)), true;
  const bool vertices = s.VertexSelectionMode != 0, faces = s.FaceSelectionMode != 0;
  const bool close = w.is(1, "TAGCLOSE") || w.is(1, "FULLTAGCLOSE");
  if (!close && Refused(c, mode_refusal(w, vertices, faces))) return true;
  // Every listed number names a face (and a vertex, for the vertex pass),
  // or the line marks nothing.
  const int last = close ? 2 : std::max(w.count(), 2);
  const bool tag = w.is(1, "TAG"), listed = !w.is(1, "TAGALL");
  if (listed && (!tag || faces) && Refused(c, index_refusal(w, 2, last, *o, false))) return true;
  if (tag && vertices && Refused(c, index_refusal(w, 2, last, *o, true))) return true;
  if (tag) {
    if (vertices) each_index(w, [o](int i) { o->Vertices[i].tag = 1; });
    if (faces) each_index(w, [o](int i) { o->Faces[i].tag2 = 1; });
  } else if (w.is(1, "TAGALL")) {
    for (int i = 0; vertices && i < o->nVertices; i++) o->Vertices[i].tag = 1;
    for (int i = 0; faces && i < o->nFaces; i++) o->Faces[i].tag2 = 1;
  } else if (w.is(1, "UNTAG")) {
    each_index(w, [o](int i) { o->Faces[i].tag2 = 0; });
  } else {
    int face = -1;
    ReadInt(w[2], face);
    tag_close(o, face, w.is(1, "TAGCLOSE"));
  }
  return true;
}

}  // namespace

bool SelectionCommands(EditCall& c) { return object_selection(c) || whole_table_selection(c) || tagging(c); }
