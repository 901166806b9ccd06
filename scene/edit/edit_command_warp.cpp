// The warps of the current world object along the shaping curve, and the
// reversal of a range of key frames in a world object's bone tree.
#include <algorithm>
#include <vector>

#include "animation/tree.h"
#include "mesh/editing/warp.h"
#include "mesh/object3d.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/classQOR.h"
#include "scene/shaping.h"

namespace warp_cmds {

std::vector<CVector> shaping_points() {
  std::vector<CVector> points;
  points.reserve(size_t(std::max(SHAPING.count, 0)));
  for (CElement<CVector>* e = SHAPING.first; e; e = e->next) points.push_back(e->data);
  return points;
}

// The current world object, whatever TOGGLE_ADDED says.
void warp(QOR* s, int axis) {
  if (!s) return;
  const int n = std::clamp(s->nbWorldObjects, 0, QOR_MAX_OBJECTS);
  const int i = s->SelectedObject;
  if (i < 0 || i >= n || !s->WorldObjects[i]) return;
  const std::vector<CVector> points = shaping_points();
  TransformWarpObject(s->WorldObjects[i], axis, points.data(), int(points.size()));
}

// Slot from + j takes slot to - 1 - j: the range reversed in place.
template <class T>
void reverse_slots(T (&keys)[TREE_KEYS], int from, int to) {
  std::reverse(keys + from, keys + to);
}

}  // namespace warp_cmds

void TransformWarpObjectX(QOR* scene) { warp_cmds::warp(scene, 0); }
void TransformWarpObjectY(QOR* scene) { warp_cmds::warp(scene, 1); }
void TransformWarpObjectZ(QOR* scene) { warp_cmds::warp(scene, 2); }

void InvertAnimBones(QOR& s, int n, int from, int to) {
  using namespace warp_cmds;
  // The object number is checked as the key range is: a number outside the
  // world table names no tree.
  if (n < 0 || n >= std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS)) return;
  CTree* tree = s.WorldTrees[n];
  if (!tree || !(0 <= from && from <= to && to <= TREE_KEYS)) return;
  const int count = tree->NbEntries();
  for (int id = 0; id < count; id++) {
    CNode* node = nullptr;
    tree->GetNodeById(tree->root, &node, id);
    if (!node) continue;
    reverse_slots(node->keyQuaternion, from, to);
    reverse_slots(node->keyEuler, from, to);
    reverse_slots(node->keyTranslate, from, to);
    reverse_slots(node->keyScale, from, to);
  }
}

void InvertAnimBones(int n, int from, int to) { InvertAnimBones(Scene, n, from, to); }
