// Bone-tree layouts: the current one round trips, the older ones read, and
// records that break the layout are refused with their reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "animation/tree.h"
#include "foundation/bytereader.h"
#include "tests/animation/tree_fixture.h"
#include "tests/animation/tree_records.h"

using anim_test::BuildTree;
using anim_test::Near;
using anim_test::Node;
using anim_test::LAYOUTS;
using anim_test::Layout;
using anim_test::Record;
using anim_test::StoredNode;

namespace {

const std::vector<StoredNode> THREE = {{-1, {2, 1}, "hip"}, {0, {}, "knee"}, {0, {}, "foot"}};

bool LoadBytes(CTree& t, const std::vector<uint8_t>& b, int version, BoneTreeRefusal* why = nullptr) {
  qor::ByteReader in(b.data(), b.size());
  return t.Load(in, version, why);
}

}  // namespace

TEST(Format, EveryLayoutReads) {
  for (const Layout& l : LAYOUTS) {
    SCOPED_TRACE(l.version);
    CTree t;
    const std::vector<uint8_t> b = Record(l, THREE);
    qor::ByteReader in(b.data(), b.size());
    bool isActive = false;
    BoneTreeRefusal why;
    ASSERT_TRUE(t.Load(in, l.version, &why, &isActive)) << why.reason;
    EXPECT_EQ(in.left(), 0u);
    EXPECT_TRUE(isActive);
    ASSERT_EQ(t.root->id, 0);
    ASSERT_EQ(t.root->nbChildren, 2);
    EXPECT_EQ(t.root->children[0]->id, 2);  // list order kept
    EXPECT_EQ(Node(t, 2)->parent, t.root);
    EXPECT_TRUE(Near(t.position, {0, 1, 2}));
    CNode* n = Node(t, 2);
    EXPECT_TRUE(Near(n->pivot, {2, 0, 0}));
    EXPECT_TRUE(Near(n->euler, {0, 2, 0}));
    EXPECT_TRUE(Near(n->translate, l.poseTS ? CVector{0, 0, 2} : CVector{0, 0, 0}));
    EXPECT_TRUE(Near(n->scale, l.poseTS ? CVector{1, 1, 3} : CVector{1, 1, 1}));
    // Each node has its own keys, version 0 included.
    const int last = l.keys - 1;
    EXPECT_TRUE(Near(n->keyEuler[last], {2, (float)last, 0}));
    EXPECT_TRUE(Near(n->keyTranslate[last], l.keyTS ? CVector{2, (float)last, 1} : CVector{0, 0, 0}));
    EXPECT_TRUE(Near(n->keyScale[last], l.keyTS ? CVector{2, (float)last, 2} : CVector{1, 1, 1}));
    EXPECT_FLOAT_EQ(n->keyQuaternion[last].s, 2);
    if (l.keys < TREE_KEYS) {
      EXPECT_TRUE(Near(n->keyEuler[l.keys], {0, 0, 0}));  // constructor value
    }
    EXPECT_STREQ(n->name, l.names ? "foot" : "node2");
    EXPECT_FLOAT_EQ(t.savedMatrices[2].m[0], 2);
    EXPECT_FLOAT_EQ(t.matrices[2].m[0], 1);
  }
}

TEST(Format, CurrentLayoutRoundTrips) {
  CTree t;
  t.Biped();
  t.active = 1;
  t.position.Init(1, 2, 3);
  t.rotation.Init(4, 5, 6);
  CNode* k = Node(t, 13);
  k->SetEuler(1, 2, 3);
  k->SetTranslate(4, 5, 6);
  k->SetScale(7, 8, 9);
  k->quaternion.Init(0.5f, 0.5f, 0.5f, 0.5f);
  k->keyEuler[1023].Init(9, 9, 9);
  k->keyQuaternion[700].Init(0, 1, 0, 0);
  t.savedMatrices[5].m[3] = 42;
  std::vector<char> buf(CTree::StoredSize(17));
  ASSERT_EQ(t.Store(buf.data(), buf.size()), (int)buf.size());
  EXPECT_EQ(t.Store(buf.data(), buf.size() - 1), 0);  // too small: nothing

  CTree back;
  BoneTreeRefusal why;
  bool isActive = false;
  ASSERT_TRUE(back.Read(buf.data(), buf.size(), &why, &isActive)) << why.reason;
  EXPECT_TRUE(isActive);
  std::vector<char> again(buf.size());
  ASSERT_EQ(back.Store(again.data(), again.size()), (int)again.size());
  EXPECT_EQ(memcmp(buf.data(), again.data(), buf.size()), 0);
  EXPECT_STREQ(Node(back, 13)->name, "L_knee");
  EXPECT_EQ(Node(back, 13)->parent, Node(back, 12));
  EXPECT_TRUE(Near(Node(back, 13)->keyEuler[1023], {9, 9, 9}));
  EXPECT_FLOAT_EQ(back.savedMatrices[5].m[3], 42);
  EXPECT_TRUE(Near(back.rotation, {4, 5, 6}));

  // One bare node: 103,080 bytes, a link block of 0, -1 and 128 times -1.
  CTree one;
  BuildTree(one, {-1});
  std::vector<char> small(CTree::StoredSize(1));
  ASSERT_EQ(one.Store(small.data(), small.size()), 103080);
  int32_t link[130];
  memcpy(link, small.data() + 32 + 64, sizeof link);
  EXPECT_EQ(link[0], 0);
  for (int i = 1; i < 130; i++) EXPECT_EQ(link[i], -1);
}

TEST(Format, HolesInTheIdsStayHoles) {
  CTree t;
  BuildTree(t, {-1, 0, 1}, {0, 2, 5});
  std::vector<char> buf(CTree::StoredSize(6));
  ASSERT_EQ(t.Store(buf.data(), buf.size()), (int)buf.size());
  CTree back;
  BoneTreeRefusal why;
  ASSERT_TRUE(back.Read(buf.data(), buf.size(), &why)) << why.reason;
  EXPECT_EQ(back.NbEntries(), 6);
  EXPECT_EQ(Node(back, 1), nullptr);
  EXPECT_EQ(Node(back, 5)->parent, Node(back, 2));

  int newIds[6] = {-7, -7, -7, -7, -7, -7};
  EXPECT_TRUE(back.Sanitize(newIds));
  EXPECT_EQ(newIds[0], 0);
  EXPECT_EQ(newIds[2], 1);
  EXPECT_EQ(newIds[5], 2);
  EXPECT_EQ(newIds[1], -7);
  EXPECT_EQ(back.NbEntries(), 3);
  EXPECT_FALSE(back.Sanitize(newIds));
}

TEST(Format, ReadMakesNodeZeroTheRootAndListsAChildOnce) {
  const Layout& cur = LAYOUTS[7];
  // Node 1 is the stored root; node 0 hangs below it with node 2.
  std::vector<uint8_t> b = Record(cur, {{1, {2, 2}, "a"}, {-1, {0}, "b"}, {0, {}, "c"}});
  CTree t;
  BoneTreeRefusal why;
  ASSERT_TRUE(t.Read((const char*)b.data(), b.size(), &why)) << why.reason;
  EXPECT_EQ(t.root->id, 0);
  EXPECT_EQ(t.root->nbChildren, 1);  // listed twice, added once
  EXPECT_EQ(t.NbEntries(), 3);
  EXPECT_EQ(Node(t, 1), nullptr);  // not below the root: deleted, not leaked
}

// A record whose last parentless node is not node 0 (found by the fuzzer):
// node 2 claims no parent though node 1 lists it, so Load roots the tree at
// node 2 alone. The stored bytes load back as that tree; Read, which makes
// node 0 the root, gives node 0's subtree, and that then round trips.
TEST(Format, ATreeRootedPastNodeZeroStoresAndLoadsBack) {
  CTree t;
  ASSERT_TRUE(LoadBytes(t, Record(LAYOUTS[1], {{-1, {1}, ""}, {0, {2}, ""}, {-1, {}, ""}}), 1001));
  ASSERT_EQ(t.root->id, 2);
  ASSERT_EQ(t.root->nbChildren, 0);
  ASSERT_EQ(t.NbEntries(), 3);
  std::vector<char> out(CTree::StoredSize(3));
  ASSERT_EQ(t.Store(out.data(), out.size()), (int)out.size());

  CTree file;
  qor::ByteReader in(out.data(), out.size());
  ASSERT_TRUE(file.Load(in, 1007, nullptr));
  EXPECT_EQ(file.root->id, 2);
  std::vector<char> again(out.size());
  ASSERT_EQ(file.Store(again.data(), again.size()), (int)again.size());
  EXPECT_EQ(again, out);

  CTree back;
  ASSERT_TRUE(back.Read(out.data(), out.size(), nullptr));
  EXPECT_EQ(back.root->id, 0);
  EXPECT_EQ(back.NbEntries(), 1);
  std::vector<char> one(CTree::StoredSize(1)), twice(one.size());
  ASSERT_EQ(back.Store(one.data(), one.size()), (int)one.size());
  CTree back2;
  ASSERT_TRUE(back2.Read(one.data(), one.size(), nullptr));
  ASSERT_EQ(back2.Store(twice.data(), twice.size()), (int)twice.size());
  EXPECT_EQ(twice, one);
}

TEST(Format, RefusalsSayWhy) {
  const Layout& old = LAYOUTS[3];
  const Layout& cur = LAYOUTS[7];
  auto truncated = Record(cur, THREE);
  truncated.resize(truncated.size() - 1);
  std::vector<uint8_t> bigCount = Record(old, {{-1, {}, ""}});
  int32_t n1537 = 1537, nNeg = -1;
  std::vector<uint8_t> tooMany = bigCount, negative = bigCount;
  memcpy(tooMany.data(), &n1537, 4);
  memcpy(negative.data(), &nNeg, 4);
  std::vector<int> seventeen;
  for (int i = 1; i <= 17; i++) seventeen.push_back(i % 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int version;
    const char* reason;
  } cases[] = {
      {"short", truncated, 1007, "the tree of 3 nodes ends early"},
      {"header", {1, 0, 0, 0, 1}, 1007, "the tree header ends early"},
      {"count", tooMany, 1003, "node count 1537 is outside 0 to 1536"},
      {"negative", negative, 1003, "node count -1 is outside 0 to 1536"},
      {"version", Record(old, THREE), 1008, "layout version 1008 is unknown"},
      {"children", Record(old, {{-1, {1}, ""}, {0, {}, ""}}), 1003, ""},
      {"child id", Record(old, {{-1, {3}, ""}, {0, {}, ""}}), 1003, "node 0 names a child outside the tree"},
      {"parent id", Record(old, {{-1, {}, ""}, {9, {}, ""}}), 1003, "node 1 names a parent outside the tree"},
      {"two parents", Record(old, {{-1, {1, 2}, ""}, {0, {2}, ""}, {0, {}, ""}}), 1003, "node 2 has two parents"},
      {"cycle", Record(old, {{-1, {}, ""}, {2, {2}, ""}, {1, {1}, ""}}), 1003, "the links of node 1 form a cycle"},
      {"self", Record(old, {{-1, {0}, ""}}), 1003, "the links of node 0 form a cycle"},
      {"name", Record(cur, {{-1, {}, std::string(31, 'x') + "y"}}), 1007,
       "the name of node 0 is not ended within 31 bytes of the names block"},
  };
  // 17 children in a 72-byte link block: the count says 17.
  {
    std::vector<uint8_t>& b = cases[5].bytes;
    const size_t linkAt = 32 + 2 * 12 * 4 + 2 * 16;
    int32_t c = 17;
    memcpy(b.data() + linkAt, &c, 4);
    cases[5].reason = "node 0 has 17 children";
  }
  for (const Case& c : cases) {
    CTree t;
    BoneTreeRefusal why;
    EXPECT_FALSE(LoadBytes(t, c.bytes, c.version, &why)) << c.what;
    EXPECT_STREQ(why.reason, c.reason) << c.what;
    EXPECT_EQ(t.root, nullptr) << c.what;
  }
}

TEST(Format, SaveWritesTheSameBytesAsStore) {
  CTree t;
  t.Quadriped();
  std::vector<char> buf(CTree::StoredSize(17));
  ASSERT_GT(t.Store(buf.data(), buf.size()), 0);
  char* mem = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&mem, &len);
  ASSERT_TRUE(t.Save(f));
  fclose(f);
  ASSERT_EQ(len, buf.size());
  EXPECT_EQ(memcmp(mem, buf.data(), len), 0);
  free(mem);
  CTree big;
  BuildTree(big, {-1, 0}, {0, 1536});
  EXPECT_FALSE(big.Save(stdout));  // fails ValidQor: nothing written
}
