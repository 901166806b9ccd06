// Bone numbers repaired against a skeleton: the nearest node, a nearer
// neighbour's bone, a bone lent along a chain of repairs, and vertices out
// of every reach that keep theirs (the passes end).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "animation/sanitize.h"
#include "animation/skinning.h"
#include "animation/tree.h"
#include "mesh/object3d.h"

namespace {

std::array<uint16_t, 4> bones(const CVertex& v) {
  std::array<uint16_t, 4> b{};
  UnpackBones(v.Map2, b.data());
  return b;
}

TEST(Sanitizer, RepairsBoneNumbersAgainstTheTree) {
  CTree tree;
  tree.root = new CNode(nullptr, 0);
  tree.root->pivot = CVector{0, 0, 0};
  CNode* second = new CNode(tree.root, 1);
  second->pivot = CVector{10, 0, 0};
  tree.root->Add(second);
  struct Row {
    CVector at;
    std::array<uint16_t, 4> in, want;
  };
  const Row rows[] = {
      {{1, 0, 0}, {5, 7, 1, 9}, {0, 0, 1, 0}},                      // the nearest node; the others copy it
      {{9, 0, 0}, {2, 1, 1, 1}, {1, 1, 1, 1}},
      {{5000, 0, 0}, {65535, 0, 0, 0}, {1, 0, 0, 0}},               // out of the nodes' reach: the neighbour's
      {{5000.5f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
      {{100000, 0, 0}, {3, 0, 0, 8}, {3, 0, 0, 3}},                 // nothing in reach: kept
      {{100001, 0, 0}, {4, 0, 0, 0}, {4, 0, 0, 0}},
      {{50000, 0, 0}, {6, 0, 0, 0}, {1, 0, 0, 0}},                  // lent once the next one is repaired
      {{53000, 0, 0}, {6, 0, 0, 0}, {1, 0, 0, 0}},
      {{56000, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}},
  };
  CObject3D o;
  o.Init(int(std::size(rows)), 0);
  for (int v = 0; v < o.nVertices; v++) {
    o.Vertices[v].Stok = rows[v].at;
    PackBones(o.Vertices[v].Map2, rows[v].in.data());
  }
  Sanitizer(&o, &tree);
  for (int v = 0; v < o.nVertices; v++) EXPECT_EQ(bones(o.Vertices[v]), rows[v].want) << v;
  // A tree without nodes names no bone: nothing gets a valid first number.
  CTree empty;
  Sanitizer(&o, &empty);
  EXPECT_EQ(bones(o.Vertices[0]), (std::array<uint16_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(bones(o.Vertices[4]), (std::array<uint16_t, 4>{3, 3, 3, 3}));
  Sanitizer(nullptr, &tree);
  Sanitizer(&o, nullptr);
  o.Free();
}

}  // namespace
