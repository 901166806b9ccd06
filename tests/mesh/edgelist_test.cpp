#include "mesh/edgelist.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EdgeListD, TwoTrianglesLeaveTheirBorderOpenInOrder) {
  EdgeListD e;
  e.Init(6);
  for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {2, 0}, {2, 1}, {1, 3}, {3, 2}}) e.AddEdge(a, b);
  ASSERT_EQ(e.nItems, 4);
  int want[4][2] = {{0, 1}, {2, 0}, {1, 3}, {3, 2}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(e.Items[i].a, want[i][0]);
    EXPECT_EQ(e.Items[i].b, want[i][1]);
  }
  ASSERT_EQ(e.nItemsD, 1);
  EXPECT_EQ(e.ItemsD[0].a, 1);
  EXPECT_EQ(e.ItemsD[0].b, 2);
}

TEST(EdgeListD, SameWindingDoesNotPairAndOnlyFirstReverseIsPaired) {
  EdgeListD e;
  e.Init(4);
  e.AddEdge(1, 2);
  e.AddEdge(1, 2);
  EXPECT_EQ(e.nItems, 2);
  EXPECT_EQ(e.nItemsD, 0);
  e.AddEdge(2, 1);
  EXPECT_EQ(e.nItems, 1);
  EXPECT_EQ(e.nItemsD, 1);
}

TEST(EdgeListD, AddsIntoAFullListAreRefused) {
  EdgeListD e;
  e.Init(2);
  EXPECT_EQ(e.AddEdge(0, 1), 0);
  EXPECT_EQ(e.AddEdge(1, 2), 0);
  EXPECT_EQ(e.AddEdge(2, 3), -1);
  EXPECT_EQ(e.AddEdge0(5, 6, 0), -1);
  EXPECT_EQ(e.nItems, 2);
  EXPECT_EQ(e.AddEdge(2, 1), 0);  // pairing still works
  EXPECT_EQ(e.nItemsD, 1);
}

TEST(EdgeListD, AddEdgeDIgnoresAThirdFaceOnAPairedEdge) {
  EdgeListD e;
  e.Init(4);
  e.AddEdgeD(1, 2);
  e.AddEdgeD(2, 1);
  EXPECT_EQ(e.AddEdgeD(1, 2), 1);
  EXPECT_EQ(e.nItems, 0);
  EXPECT_EQ(e.nItemsD, 1);
}

TEST(EdgeListD, Next2FollowsEitherDirectionAndMarks) {
  EdgeListD e;
  e.Init(4);
  e.AddEdge0(7, 3, 0);
  e.AddEdge0(3, 9, 0);
  EXPECT_EQ(e.Next2(3), 7);
  EXPECT_EQ(e.Next2(3), 9);
  EXPECT_EQ(e.Next2(3), -1);
  int cls[10] = {0, 1, 2, 5, 4, 5, 6, 7, 8, 9};
  e.Items[0].used = e.Items[1].used = 0;
  EXPECT_EQ(e.Next2(5, cls), 7);  // vertex 3 is in the class of 5
}

TEST(EdgeList, SearchesAddsAndDeletes) {
  EdgeList e;
  e.Init(8);
  for (int i = 0; i < 5; i++) e.AddEdge(i, i + 10);
  EXPECT_EQ(e.iAddEdge(0, 10), -1);
  EXPECT_EQ(e.iAddEdge(14, 4), -5);
  EXPECT_EQ(e.nItems, 5);
  e.AddEdge_(10, 0);
  EXPECT_EQ(e.Items[0].used, 1);
  EXPECT_EQ(e.nItems, 5);

  EdgeList d;
  d.Init(4);
  d.AddEdge2(1, 2);
  d.AddEdge2(3, 4);
  d.AddEdge2(2, 1);
  d.AddEdge2(4, 3);
  d.DelDoubleEdges();
  ASSERT_EQ(d.nItems, 2);
  EXPECT_EQ(d.Items[0].a, 3);
  EXPECT_EQ(d.Items[1].a, 4);
  EXPECT_EQ(d.AddEdge2(8, 9), 2);
  EXPECT_EQ(d.AddEdge2(8, 9), 3);
  EXPECT_EQ(d.AddEdge2(8, 9), -1);
}

TEST(EdgeList2, KeepsLargeIndicesApart) {
  EdgeList2 e;
  e.Init(4);
  EXPECT_EQ(e.AddEdge(3, 5), 0);
  EXPECT_EQ(e.AddEdge(5, 3), 0);
  EXPECT_EQ(e.WitchEdge(5, 3), 0);
  EXPECT_EQ(e.Items[0].a, 3u);
  // (0, 65536) and (1, 0) share a 32-bit key (min << 16) + max.
  EXPECT_EQ(e.AddEdge(0, 65536), 1);
  EXPECT_EQ(e.AddEdge(1, 0), 2);
  EXPECT_EQ(e.AddEdge(70000, 200000), 3);
  EXPECT_EQ(e.WitchEdge(200000, 70000), 3);
  EXPECT_EQ(e.AddEdge(9, 10), -1);
  EXPECT_EQ(e.nItems, 4);
}

TEST(MemCopy, CopiesEveryByte) {
  char src[7] = {1, 2, 3, 4, 5, 6, 7}, dst[7] = {};
  memcopy(dst, src, 7);
  EXPECT_EQ(0, memcmp(dst, src, 7));
  char one[3] = {};
  memcopy(one, src, 3);
  EXPECT_EQ(one[2], 3);
}
