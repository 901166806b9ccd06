// Posing the tree a clone shares for the clone's draw, and giving the
// world object its own pose back after the clone passes.
#include "scene/draw/clone_pose.h"

#include "animation/tree.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_phases.h"

void ClonePoseKeeper::Keep(CTree* t) {
  if (!t) return;
  for (const TreePose& p : trees_)
    if (p.tree == t) return;
  TreePose p{t, {}, {}, t->lastKeyA, t->lastKeyB, t->lastKeyA2, t->lastKeyB2, t->lastT, t->lastT2, t->lastWeight,
             t->lastWasTwoAnim};
  std::vector<CNode*> table;
  t->NodeTable(table);
  for (CNode* n : table)
    if (n) p.nodes.push_back({n, n->quaternion, n->euler, n->scale, n->translate, n->alteration});
  if (t->matrices) p.palette.assign(t->matrices, t->matrices + t->nbMatrices);
  trees_.push_back(std::move(p));
}

ClonePoseKeeper::~ClonePoseKeeper() {
  for (TreePose& p : trees_) {
    CTree* t = p.tree;
    for (const NodePose& n : p.nodes) {
      n.node->quaternion = n.quaternion;
      n.node->euler = n.euler;
      n.node->scale = n.scale;
      n.node->translate = n.translate;
      n.node->alteration = n.alteration;
    }
    // A clone pass neither adds nor drops matrices: the same count returns.
    if (t->matrices && int(p.palette.size()) == t->nbMatrices)
      for (int k = 0; k < t->nbMatrices; k++) t->matrices[k] = p.palette[size_t(k)];
    t->lastKeyA = p.keyA, t->lastKeyB = p.keyB, t->lastKeyA2 = p.keyA2, t->lastKeyB2 = p.keyB2;
    t->lastT = p.t, t->lastT2 = p.t2, t->lastWeight = p.weight, t->lastWasTwoAnim = p.twoAnim;
  }
}

CMatrix CloneTreeWorld(const QORClone& c) {
  CMatrix world = c.world;
  if (c.pivotsInUse == 1 && c.pivots.m) world.Id();
  return world;
}

CTree* PoseClone(QOR& s, const QORClone& c, ClonePoseKeeper& keeper) {
  CTree* t = c.type == CLONE_WORLD && qor_draw::WorldIndexOk(s, c.object) ? s.WorldTrees[c.object] : nullptr;
  if (!t || !t->matrices) return nullptr;
  keeper.Keep(t);
  if (c.pivotsInUse != 0 && c.pivots.m && c.pivots.count > 0) {
    // The clone's own pose stands in for the palette as it was kept.
    const int n = c.pivots.count < t->nbMatrices ? c.pivots.count : t->nbMatrices;
    for (int k = 0; k < n; k++) t->matrices[k] = c.pivots.m[k];
    return t;
  }
  if (c.animMode == 1)
    t->InterpolateKeysTwoAnim(c.key1, c.key2, c.interpolation1, c.key3, c.key4, c.interpolation2, c.interpolation);
  else
    t->InterpolateKeys(c.key1, c.key2, c.interpolation);
  t->MatrixPalette();
  return t;
}
