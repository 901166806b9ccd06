// The kind and mode commands of the editing language: what an object is for
// the booleans and the metaball pass, the interpreter's own modes, the
// generation parameters and bone node names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/classQOR.h"
#include "scene/preview_buffers.h"

namespace {

constexpr int kStatusEmpty = 0;
constexpr int kStatusExterior = 2;
constexpr int kMetaballPositive = 666;
constexpr int kMetaballNegative = 667;
constexpr int kShadowFlag = 8;  // the bit of an added object's property word that a kind change keeps

void clear_selection_flags() { std::memset(WorldObjectSelected, 0, sizeof WorldObjectSelected); }

// An empty object's faces point the other way from a solid one's: a change
// between empty and solid turns them over.
void set_world_kind(CObject3D* o, int k) {
  const bool was_empty = o->Status == kStatusEmpty;
  if (was_empty != (k == kStatusEmpty)) o->InverseOrientation();
  o->Status = k;
  o->Modified = 1;
}

// The world targets of a kind change: the current world object only while
// it lies inside the table.
void kind_change(QOR& s, int k) {
  if (TOGGLE_ADDED) {
    ForEachTarget(s, [k](CObject3D* o) {
      o->Attribut = (o->Attribut & kShadowFlag) | k;
      o->Modified = 1;
    });
    return;
  }
  ForEachTarget(s, [k](CObject3D* o) { set_world_kind(o, k); });
}

void all_exterior(QOR& s) {
  const int n = std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS);
  for (int i = 0; i < n; i++)
    if (CObject3D* o = s.WorldObjects[i]) set_world_kind(o, kStatusExterior);
}

void mode_reset(QOR& s, const EditWords& w) {
  s.FaceSelectionMode = s.VertexSelectionMode = 0;
  clear_selection_flags();
  s.SelectedObject = s.PreviousSelectedObject = 0;
  if (w.is(2, "ADDED") || w.is(2, "WORLD")) {
    TOGGLE_ADDED = w.is(2, "ADDED") ? 1 : 0;
    TOGGLE_SELECTION = 0;
  } else if (w.is(2, "SELECTION") || w.is(2, "NOSELECTION")) {
    TOGGLE_SELECTION = w.is(2, "SELECTION") ? 1 : 0;
  }
}

// Renames, in every world object's bone tree with as many nodes as the
// current one's, the nodes called `old` in any case.
void rename_node(QOR& s, const EditWords& w) {
  const int cur = s.SelectedObject;
  if (cur < 0 || cur >= std::min(s.nbWorldObjects, QOR_MAX_OBJECTS) || !s.WorldObjects[cur]) return;
  if (!s.WorldTrees[cur]) return;
  char old_name[EDIT_WORD_MAX + 1], new_name[TREE_NAME_SIZE];
  qor::str_copy(old_name, w[3]);
  MAJ(old_name);
  qor::str_copy(new_name, w[4]);  // a node name holds 31 characters
  FORM(new_name);
  const int n = s.WorldTrees[cur]->NbEntries();
  if (n <= 0) return;
  std::vector<CNode*> nodes;
  for (int i = 0; i < std::min(s.nbWorldObjects, QOR_MAX_OBJECTS); i++) {
    CTree* t = s.WorldTrees[i];
    if (!t || t->NbEntries() != n) continue;
    t->NodeTable(nodes);
    for (CNode* node : nodes) {
      if (!node) continue;
      char upper[TREE_NAME_SIZE];
      qor::str_copy(upper, node->name);
      MAJ(upper);
      if (std::strcmp(upper, old_name) == 0) qor::str_copy(node->name, new_name);
    }
  }
}

// Commands that change an object's kind; true when one took the line.
bool kind_commands(EditCall& c) {
  const EditWords& w = c.w;
  if (w.is(1, "ALLEXTERIOR")) return all_exterior(c.scene), true;
  static const char* const kinds[] = {"EMPTY", "PLAIN", "EXTERIOR"};
  static const char* const one_word[] = {"SETEMPTY", "SETPLAIN", "SETEXTERIOR"};
  for (int k = 0; k < 3; k++)
    if ((w.is(1, "SET") && w.is(2, kinds[k])) || w.is(1, one_word[k])) return kind_change(c.scene, k), true;
  if (w.is(1, "METABALLS") && (w.is(2, "POSITIVE") || w.is(2, "NEGATIVE"))) {
    const int status = w.is(2, "POSITIVE") ? kMetaballPositive : kMetaballNegative;
    ForEachTarget(c.scene, [status](CObject3D* o) { o->Status = status; });
    CALC_METABALLS = 1;
    c.continued = true;
  }
  return false;
}

// Commands that change the interpreter's modes and the generation
// parameters; true when one took the line.
bool mode_commands(EditCall& c) {
  const EditWords& w = c.w;
  if (w.is(1, "TOGGLE")) {
    if (Refused(c, UnknownForm(w))) return true;
    if (w.is(2, "ADDED")) TOGGLE_ADDED = (TOGGLE_ADDED & 1) == 0 ? 1 : 0;
    if (w.is(2, "SELECTION")) {
      clear_selection_flags();
      TOGGLE_SELECTION = (TOGGLE_SELECTION & 1) == 0 ? 1 : 0;
    }
    return true;
  }
  if (w.is(1, "SETSEL")) {
    // A word 2 that names no form resets nothing; the refused choice
    // leaves no object current.
    static const char* const forms[] = {"", "ADDED", "WORLD", "SELECTION", "NOSELECTION"};
    if (std::none_of(std::begin(forms), std::end(forms), [&w](const char* f) { return w.is(2, f); }))
      return RefuseLine(c.line, ("SETSEL takes ADDED, WORLD, SELECTION, NOSELECTION or nothing as word 2, not \"" +
                                 std::string(w[2]) + "\"")
                                    .c_str()),
             true;
    return mode_reset(c.scene, w), true;
  }
  static const char* const pos[] = {"POS1", "POS2", "POS3"};
  for (int k = 0; k < 3; k++)
    if (w.is(1, pos[k])) return PGActif.position = k, true;
  if (w.is(1, "STYLE1") || w.is(1, "STYLE2")) return PGActif.style = w.is(1, "STYLE2") ? 1 : 0, true;
  return false;
}

}  // namespace

bool KindAndModeCommands(EditCall& c) {
  const EditWords& w = c.w;
  if (kind_commands(c) || mode_commands(c)) return true;
  if (w.is(1, "RENAME") && w.is(2, "NODE") && !TOGGLE_ADDED && !TOGGLE_SELECTION) {
    rename_node(c.scene, w);
    return true;
  }
  // Editor commands kept in the language without an effect.
  if (!TOGGLE_SELECTION && w.is(1, "FIT") && w.is(2, "SELECTED")) c.continued = true;
  if (!TOGGLE_SELECTION && w.is(1, "TOPOLOGIZE")) return true;
  return false;
}
