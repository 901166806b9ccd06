// The bone-tree built-ins of world objects: posing a tree from its keys,
// editing single nodes, and walking the node hierarchy. Object numbers,
// key slots and node ids come from scripts: a number that names no tree, a
// key slot outside 0 .. 1,023 or a NaN parameter answers -1 and changes
// nothing; a node id that names no node changes nothing.
#include <cmath>
#include <cstring>
#include <vector>

#include "animation/tree.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/objects_internal.h"
#include "scene/classQOR.h"

namespace {

using builtins::DONE;
using builtins::FAILED;

// The tree of world object wo of ActualScene; null without one.
CTree* Tree(int wo) {
  QOR* s = builtins::ActingScene();
  if (!s || wo < 0 || wo >= s->nbWorldObjects || wo >= QOR_MAX_OBJECTS) return nullptr;
  return s->WorldTrees[wo];
}

CNode* NodeOf(CTree* t, int id) {
  CNode* n = nullptr;
  if (t && t->root && id >= 0 && id < TREE_MAX_IDS) t->GetNodeById(t->root, &n, id);
  return n;
}

enum class Edit { Set, Add, Get };

// Node np's vector field against the script vector: set it, add to it or
// read it. 0 also when no node has the id; -1 without tree or vector.
int32_t node_vector(Variable* v, CVector CNode::*field, Edit e) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!t || !p) return FAILED;
  CNode* n = NodeOf(t, v[1].value_int);
  if (!n) return DONE;
  CVector& f = n->*field;
  switch (e) {
    case Edit::Set: f.Init(p[0], p[1], p[2]); break;
    case Edit::Add: f.Init(f.x + p[0], f.y + p[1], f.z + p[2]); break;
    case Edit::Get:
      p[0] = f.x;
      p[1] = f.y;
      p[2] = f.z;
      break;
  }
  return DONE;
}

}  // namespace

int32_t script_set_world_bones(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  return t && t->InterpolateKeys(v[1].value_int, v[2].value_int, v[3].value_float) ? DONE : FAILED;
}

int32_t script_set_world_bones_two(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  return t && t->InterpolateKeysTwoAnim(v[1].value_int, v[2].value_int, v[3].value_float, v[4].value_int,
                                        v[5].value_int, v[6].value_float, v[7].value_float)
             ? DONE
             : FAILED;
}

int32_t script_set_alteration_bones(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  if (!t) return FAILED;
  const int id = v[1].value_int;
  CNode* n = id < t->NbEntries() ? NodeOf(t, id) : nullptr;
  if (!n) return DONE;
  n->alteration.Init(v[2].value_float, v[3].value_float, v[4].value_float);
  n->modulo = v[5].value_int < 2 ? 1 : v[5].value_int;
  t->alterationOn = 1;
  return DONE;
}

int32_t script_set_world_bones_pivot_scale(Variable* v) { return node_vector(v, &CNode::scale, Edit::Set); }
int32_t script_set_world_bones_pivot_eulers(Variable* v) { return node_vector(v, &CNode::euler, Edit::Set); }
int32_t script_add_world_bones_pivot_eulers(Variable* v) { return node_vector(v, &CNode::euler, Edit::Add); }
int32_t script_get_world_bones_pivot_eulers(Variable* v) { return node_vector(v, &CNode::euler, Edit::Get); }
int32_t script_set_world_bones_pivot_trans(Variable* v) { return node_vector(v, &CNode::translate, Edit::Set); }
int32_t script_add_world_bones_pivot_trans(Variable* v) { return node_vector(v, &CNode::translate, Edit::Add); }
int32_t script_get_world_bones_pivot_trans(Variable* v) { return node_vector(v, &CNode::translate, Edit::Get); }

int32_t script_world_get_numbone_by_name(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  const char* name = v[1].text;
  if (!t || !t->root || !name) return FAILED;
  std::vector<CNode*> table;
  t->NodeTable(table);
  for (const CNode* n : table)
    if (n && strcmp(n->name, name) == 0) return n->id;
  return FAILED;
}

int32_t script_WOtree2(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  return t ? t->NbEntries() : 0;
}

int32_t script_WOtree3(Variable* v) {
  CTree* t = Tree(v[0].value_int);
  float* p = builtins::VectorArg(v[2]);
  if (!t || !p) return 0;
  const CNode* n = NodeOf(t, v[1].value_int);
  CVector at{0, 0, 0};
  if (n && n->id < t->nbMatrices) at = n->pivot * t->matrices[n->id];
  p[0] = at.x;
  p[1] = at.y;
  p[2] = at.z;
  return n ? 1 : 0;
}

int32_t script_WOtree4(Variable* v) {
  const CNode* n = NodeOf(Tree(v[0].value_int), v[1].value_int);
  return n ? n->nbChildren : 0;
}

int32_t script_WOtree5(Variable* v) {
  const CNode* n = NodeOf(Tree(v[0].value_int), v[1].value_int);
  const int next = v[2].value_int;
  if (!n || next < 0 || next >= n->nbChildren || next >= TREE_CHILD_SLOTS || !n->children[next]) return FAILED;
  return n->children[next]->id;
}
