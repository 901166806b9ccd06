#pragma once
// The scene's bone trees and node graphs: reading and writing their blocks,
// and their release. The trees and graph nodes the scene holds are its own:
// a reset deletes them.
#include "scene/classQOR.h"

struct QORReader;
struct QORWriter;

// What a skeleton block kind (1 to 10) gives: the tree layout version, the
// world base added to the stored index, and the two drawing values per
// record. False for any other kind: no block.
struct BoneTreeLayout {
  int version;
  bool addBase;
  bool drawingValues;
};
bool BoneTreeLayoutOf(int kind, BoneTreeLayout* l);

// The blocks of the misc section; false when the package was refused.
bool ReadBoneTrees(QORReader& r);
bool ReadNodeGraphs(QORReader& r);
void WriteBoneTrees(QOR& s, QORWriter& w);
void WriteNodeGraphs(QOR& s, QORWriter& w);

// The bodies of world object i's deformable, filled by the physics side;
// false when it has none. The scene's deformable table fills it
// (DeformableBodies); null keeps a converted tree's matrices.
extern bool (*ragdoll_bodies_hook)(QOR& scene, int worldObject, struct RagdollBodies* bodies);

// The bone matrices of world object i's tree for this frame: from its
// ragdoll's bodies once converted, else its pose.
void PoseWorldTree(QOR& s, int i);
// World object i's drawing buffers given its tree's bone matrices as they
// stand (the palette of a skinned buffer, or the mesh deformed on the
// processor): QOR::PoseSkinnedWorldObject after PoseWorldTree, and the
// clone passes after posing the tree for a clone.
void SkinPosedWorldObject(QOR& s, int i);

// A tree whose bones fit the skinned effect's palette.
bool SkinnedOnGpu(CTree* t);
// The tree's bone matrices into the "BONES" palette of an effect (a
// skinned buffer's own, or a caster or receiver it is drawn through).
void SkinPaletteTo(const CTree* t, CVertexBuffer* e);

// The tree (and a different start tree) of world object i, deleted.
void ReleaseWorldTree(QOR& s, int i);
// The graph nodes of world object i, deleted when the scene made them.
void ReleaseWorldNodes(QOR& s, int i);
