#pragma once
// Clones of a world object with a bone tree share that tree: each clone
// poses it for its own draw (its key pair, two blended pairs, or the pose it
// keeps), and the world object gets back the pose it had once the pass is
// over, so its own draws and the next frame see its own animation.
#include <vector>

#include "foundation/matrix.h"
#include "foundation/quaternion.h"

class CNode;
class CTree;
class QOR;
struct QORClone;

class ClonePoseKeeper {
 public:
  ClonePoseKeeper() = default;
  ClonePoseKeeper(const ClonePoseKeeper&) = delete;
  ClonePoseKeeper& operator=(const ClonePoseKeeper&) = delete;
  // Every tree kept is put back as it stood when first kept.
  ~ClonePoseKeeper();
  // Notes t's pose (its nodes' values, its palette, its last keys) the
  // first time a clone of the pass poses it.
  void Keep(CTree* t);

 private:
  struct NodePose {
    CNode* node;
    CQuaternion quaternion;
    CVector euler, scale, translate, alteration;
  };
  struct TreePose {
    CTree* tree;
    std::vector<NodePose> nodes;
    std::vector<CMatrix> palette;
    int32_t keyA, keyB, keyA2, keyB2;
    float t, t2, weight;
    uint8_t twoAnim;
  };
  std::vector<TreePose> trees_;
};

// The tree clone c shows posed for its draw, its palette computed: from the
// clone's own pose when it keeps one (pose modes 1 and 2), else from its
// keys. Null when the clone shows no world object with a tree. The tree's
// pose before the pass goes to keeper.
CTree* PoseClone(QOR& s, const QORClone& c, ClonePoseKeeper& keeper);

// The world matrix the tree clone c's posed mesh is drawn at: the clone's
// own, or none for a pose the physics gave (pose mode 1), which stands in
// world space already.
CMatrix CloneTreeWorld(const QORClone& c);
