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

// The tree (and a different start tree) of world object i, deleted.
void ReleaseWorldTree(QOR& s, int i);
// The graph nodes of world object i, deleted when the scene made them.
void ReleaseWorldNodes(QOR& s, int i);
