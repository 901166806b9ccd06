// The skeleton and node-graph blocks of the misc section: one bone tree per
// world object in the layout its block kind names, and the editor's node
// graphs (a pivot and child ids per node). Both are outside input: slots,
// counts and child ids are checked, and a tree the animation reader refuses
// refuses the package with its reason.
#include <vector>

#include "animation/tree.h"
#include "scene/qorload_internal.h"
#include "scene/skeletons.h"

namespace {

constexpr int32_t END_OF_LIST = -1;

// The world object a skeleton record names; false (refused) when the slot
// is past the table or past the world objects read. Those may still be
// decoding on the jobs, so their slots are what the count says.
bool skeleton_slot(QORReader& r, int64_t slot, int* out) {
  if (slot < 0 || slot >= QOR_MAX_OBJECTS) return r.refuse("a skeleton names a slot past 8192");
  if (slot >= r.s.nbWorldObjects) return r.refuse("a skeleton names no world object");
  *out = (int)slot;
  return true;
}

}  // namespace

bool BoneTreeLayoutOf(int kind, BoneTreeLayout* l) {
  static const BoneTreeLayout TABLE[10] = {
      {0, false, false},    {1001, false, false}, {1001, true, false}, {1002, true, false}, {1003, true, false},
      {1003, true, true},   {1004, true, true},   {1005, true, true},  {1006, true, true},  {1007, true, true},
  };
  if (kind < 1 || kind > 10) return false;
  *l = TABLE[kind - 1];
  return true;
}

bool ReadBoneTrees(QORReader& r) {
  QOR& s = r.s;
  BoneTreeLayout l;
  if (!BoneTreeLayoutOf(s.Header.BoneTreesMode, &l)) return true;  // no block
  for (;;) {
    const int32_t index = r.i32();
    if (!r.ok()) return false;
    if (index == END_OF_LIST) return true;
    int slot = 0;
    if (!skeleton_slot(r, (int64_t)index + (l.addBase ? r.worldBase : 0), &slot)) return false;
    if (l.drawingValues) {
      const int32_t factor = r.i32(), bump = r.i32();
      if (!r.ok()) return false;
      s.WorldBoneSettings[slot][0] = factor;
      s.WorldBoneSettings[slot][1] = bump;
    }
    ReleaseWorldTree(s, slot);
    CTree* t = new CTree();
    t->ResetFlags();
    BoneTreeRefusal why;
    if (!t->Load(r.in, l.version, &why)) {
      delete t;
      return r.refuse(why.reason);
    }
    // What a started scene's skeleton begins from.
    t->Centers();
    t->ResetAlteration();
    s.WorldTrees[slot] = t;
  }
}

bool ReadNodeGraphs(QORReader& r) {
  QOR& s = r.s;
  if (!s.WorldNodes) return r.refuse("the scene has no node lists");
  for (;;) {
    const int32_t index = r.i32();
    if (!r.ok()) return false;
    if (index == END_OF_LIST) return true;
    int slot = 0;
    if (!skeleton_slot(r, (int64_t)index + r.worldBase, &slot)) return false;
    const int n = (int16_t)(r.u32() & 0xFFFF);
    if (!r.ok()) return false;
    if (n < 0) return r.refuse("a node graph has a negative node count");
    if (n > QOR_NODES_PER_OBJECT) return r.refuse("a node graph holds more than 1024 nodes");
    // Pivot and child count per node: 16 bytes at least each.
    if (!r.count(n, QOR_NODES_PER_OBJECT, 16, "a node graph exceeds the package")) return false;
    std::vector<CVector> pivot(n);
    std::vector<std::vector<int>> kids(n);
    for (int k = 0; k < n; k++) {
      pivot[k] = r.vec();
      const int32_t c = r.i32();
      if (!r.ok() || !r.count(c, 1 << 16, 4, "a node lists more children than the package holds")) return false;
      for (int j = 0; j < c; j++) {
        const int32_t child = r.i32();
        if (child < 0 || child >= n) return r.ok() && r.refuse("a node graph names a child outside the graph");
        bool listed = false;
        for (int have : kids[k]) listed |= have == child;
        if (!listed) kids[k].push_back(child);
      }
      if (!r.ok()) return false;
    }
    int bad = 0;
    if (BoneLinksFault(kids, &bad)) return r.refuse("the links of a node graph form a cycle or give a node two parents");
    ReleaseWorldNodes(s, slot);
    CNode** row = s.WorldNodes[slot];
    for (int k = 0; k < n; k++) row[k] = new CNode(nullptr, k);
    for (int k = 0; k < n; k++) {
      row[k]->pivot = pivot[k];
      for (int c : kids[k]) row[k]->Add(row[c]);
    }
    s.WorldNoding[slot] = (int16_t)n;
    s.WorldNodesOwned[slot] = n > 0;
  }
}
