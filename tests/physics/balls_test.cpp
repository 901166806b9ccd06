// BALLSv1 files of sphere trees: round trips, scaling and hostile files.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fixture.h"
#include "mesh/spheretree.h"
#include "physics/balls.h"
#include "tests/support/support.h"

namespace {

std::vector<uint8_t> File(int32_t count, const std::vector<CSphereTreeNode>& nodes, size_t cut = 0) {
  std::vector<uint8_t> b(16 + nodes.size() * 56);
  std::memcpy(b.data(), "BALLSv1", 8);
  std::memcpy(b.data() + 8, &count, 4);
  const int32_t depth = 2;
  std::memcpy(b.data() + 12, &depth, 4);
  if (!nodes.empty()) std::memcpy(b.data() + 16, nodes.data(), nodes.size() * 56);
  b.resize(b.size() - cut);
  return b;
}

CSphereTreeNode Node(float x, float r, int16_t a = -1, int16_t b = -1, uint8_t level = 1) {
  CSphereTreeNode n;
  std::memset(&n, 0, sizeof n);
  n.centre = {x, 2 * x, 3 * x};
  n.radius = r;
  n.child[0] = a;
  n.child[1] = b;
  n.child[2] = -1;
  n.level = level;
  return n;
}

TEST(BallsFile, RoundTripAndScale) {
  CSphereTree t;
  ASSERT_TRUE(t.Reserve(3));
  t.AddLeaf({0, 0, 0}, 1);
  t.AddLeaf({3, 0, 0}, 1);
  t.levels = t.Recurs(0, 1);
  ASSERT_EQ(t.nb, 3);
  const std::string path = testing::TempDir() + "tree.balls";
  EXPECT_EQ(SaveSphereTree(t, path.c_str()), 0);
  CSphereTree back;
  ASSERT_TRUE(LoadSphereTree(&back, path.c_str(), 1));
  ASSERT_EQ(back.nb, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(back.nodes[i].radius, t.nodes[i].radius);
    EXPECT_EQ(back.nodes[i].child[0], t.nodes[i].child[0]);
    EXPECT_EQ(back.nodes[i].level, t.nodes[i].level);
  }
  CSphereTree twice;
  ASSERT_TRUE(LoadSphereTree(&twice, path.c_str(), 2));
  EXPECT_FLOAT_EQ(twice.nodes[1].centre.x, 6);
  EXPECT_FLOAT_EQ(twice.nodes[1].radius, 2);
  EXPECT_EQ(twice.nodes[2].child[1], 1);
  EXPECT_EQ(SaveSphereTree(t, "/nonexistent-dir/tree.balls"), 0);
  EXPECT_FALSE(LoadSphereTree(&back, "/nonexistent-dir/tree.balls", 1));
}

TEST(BallsFile, HostileFilesAreRefusedAndLeaveTheTree) {
  const std::vector<CSphereTreeNode> good = {Node(0, 1), Node(1, 1), Node(0.5f, 2, 0, 1, 2)};
  CSphereTreeNode nan = Node(1, 1);
  nan.radius = NAN;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"negative count", File(-1, good)},
      {"count beyond the file", File(4, good)},
      {"count above the room", File(BALLS_MAX_NODES + 1, good)},
      {"cut record", File(3, good, 10)},
      {"cut header", File(0, {}, 6)},
      {"child of a later node", File(3, {Node(0, 1, 2), Node(1, 1), Node(0.5f, 2, 0, 1, 2)})},
      {"child of itself", File(3, {Node(0, 1), Node(1, 1), Node(0.5f, 2, 2, 1, 2)})},
      {"child below -1", File(3, {Node(0, 1), Node(1, 1), Node(0.5f, 2, -5, 1, 2)})},
      {"non-finite radius", File(2, {Node(0, 1), nan})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSphereTree t;
    ASSERT_TRUE(t.Reserve(1));
    t.AddLeaf({7, 7, 7}, 7);
    EXPECT_FALSE(ReadSphereTree(&t, c.bytes.data(), c.bytes.size(), 1));
    ASSERT_EQ(t.nb, 1);
    EXPECT_FLOAT_EQ(t.nodes[0].radius, 7);
  }
  CSphereTree t;
  const std::vector<uint8_t> ok = File(3, good);
  EXPECT_TRUE(ReadSphereTree(&t, ok.data(), ok.size(), 1));
  EXPECT_EQ(t.nb, 3);
}

}  // namespace
