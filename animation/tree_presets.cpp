// The two ready-made skeletons: a biped and a quadruped of 17 bones each,
// about 34 units tall with positive y pointing down (feet at y = 30).
#include "animation/tree.h"
#include "foundation/textbuf.h"

struct PresetBone {
  const char* name;
  int parent;  // -1: the root
  int children[3];
  int nbChildren;
  float x, y, z;
};

namespace {

constexpr int PRESET_BONES = 17;

const PresetBone BIPED[PRESET_BONES] = {
    {"basin", -1, {9, 12, 16}, 3, 0, 5.7f, 3},
    {"neck", 8, {2, 5, 15}, 3, 0, -1.9f, 0},
    {"L_shoulder", 1, {3}, 1, 5, -2.8f, 0},
    {"L_elbow", 2, {4}, 1, 8, 1.7f, 0},
    {"L_hand", 3, {}, 0, 11.5f, 7.5f, 0},
    {"R_shoulder", 1, {6}, 1, -5, -2.8f, 0},
    {"R_elbow", 5, {7}, 1, -8, 1.7f, 0},
    {"R_hand", 6, {}, 0, -11.5f, 7.5f, 0},
    {"torso", 16, {1}, 1, 0, -0.5f, -1.5f},
    {"R_hip", 0, {10}, 1, -3.5f, 8.2f, 2},
    {"R_knee", 9, {11}, 1, -4, 19.5f, 0.7f},
    {"R_foot", 10, {}, 0, -4.5f, 30, -1},
    {"L_hip", 0, {13}, 1, 3.5f, 8.2f, 2},
    {"L_knee", 12, {14}, 1, 4, 19.5f, 0.7f},
    {"L_foot", 13, {}, 0, 4.5f, 30, -1},
    {"head", 1, {}, 0, 0, -4, 0},
    {"abdomen", 0, {8}, 1, 0, 2, 3},
};

const PresetBone QUADRIPED[PRESET_BONES] = {
    {nullptr, -1, {1, 16}, 2, 0, 6, 1},
    {nullptr, 0, {2, 5, 15}, 3, 0, 6, 4.5f},
    {nullptr, 1, {3}, 1, 5, 9, 6},
    {nullptr, 2, {4}, 1, 8, 19.5f, 6},
    {nullptr, 3, {}, 0, 11.5f, 30, 7.5f},
    {nullptr, 1, {6}, 1, -5, 9, 6},
    {nullptr, 5, {7}, 1, -8, 19.5f, 6},
    {nullptr, 6, {}, 0, -11.5f, 30, 7.5f},
    {nullptr, 16, {9, 12}, 2, 0, 6, -5},
    {nullptr, 8, {10}, 1, -3.5f, 9, -7},
    {nullptr, 9, {11}, 1, -5, 19.5f, -8},
    {nullptr, 10, {}, 0, -6.1f, 30, -7},
    {nullptr, 8, {13}, 1, 3.5f, 9, -7},
    {nullptr, 12, {14}, 1, 5, 19.5f, -8},
    {nullptr, 13, {}, 0, 6.1f, 30, -7},
    {nullptr, 1, {}, 0, 0, 5, 7},
    {nullptr, 0, {8}, 1, 0, 4.5f, -3},
};

}  // namespace

void CTree::BuildPreset(const PresetBone* bones, int n, bool named) {
  if (root) return;
  std::vector<CNode*> nodes(n);
  for (int i = 0; i < n; i++) {
    nodes[i] = new CNode(nullptr, i);
    if (named) qor::str_copy(nodes[i]->name, bones[i].name);
  }
  for (int i = 0; i < n; i++) {
    const PresetBone& b = bones[i];
    if (b.parent < 0) root = nodes[i];
    else nodes[i]->parent = nodes[b.parent];
    for (int c = 0; c < b.nbChildren; c++) nodes[i]->Add(nodes[b.children[c]]);
    nodes[i]->SetPivot(b.x, b.y, b.z);
  }
  AllocMatrices(n);
}

void CTree::Biped() { BuildPreset(BIPED, PRESET_BONES, true); }
void CTree::Quadriped() { BuildPreset(QUADRIPED, PRESET_BONES, false); }
