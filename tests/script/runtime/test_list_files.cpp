// The linked-list table file: written and read back, its layout, and files
// whose counts pass the table or the data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "script/runtime/linked_lists.h"

namespace {

using qor::rt::ByteIn;
using qor::rt::ByteOut;
using qor::rt::MemoryCursor;

struct ListFiles : ::testing::Test {
  void SetUp() override { FreeAllLinkedList(); }
  void TearDown() override { FreeAllLinkedList(); }

  static void fill(int slot, const std::vector<std::vector<int>>& lists) {
    LinkedListSlot& s = LinkedLists[slot];
    free_linked_list_slot(s);
    s.lists = new ScriptLinkedList[lists.size()];
    s.count = static_cast<int32_t>(lists.size());
    for (size_t j = 0; j < lists.size(); j++)
      for (int v : lists[j]) s.lists[j].list.Add(v);
  }
  static std::vector<int> values(int slot, int j) {
    std::vector<int> out;
    CList<int>* l = linked_list_at(slot, j);
    if (l)
      for (CElement<int>* e = l->first; e; e = e->next) out.push_back(e->data);
    return out;
  }
  static std::vector<uint8_t> save() {
    std::vector<uint8_t> b;
    ByteOut out = qor::rt::vector_out(b);
    EXPECT_TRUE(write_linked_lists(out));
    return b;
  }
  static int load(std::vector<uint8_t> b) {
    MemoryCursor c;
    qor::rt::msInit(c, b.data(), static_cast<int64_t>(b.size()));
    ByteIn in = qor::rt::memory_in(c);
    return read_linked_lists(in);
  }
  static std::vector<uint8_t> ints(std::initializer_list<int32_t> v) {
    std::vector<uint8_t> b(v.size() * 4);
    memcpy(b.data(), std::data(v), b.size());
    return b;
  }
};

TEST_F(ListFiles, EmptyTableLayout) {
  std::vector<uint8_t> b = save();
  ASSERT_EQ(b.size(), 516u);
  std::vector<int32_t> words(129);
  memcpy(words.data(), b.data(), b.size());
  EXPECT_EQ(words[0], 128);
  for (int i = 1; i <= 128; i++) EXPECT_EQ(words[i], 0);
}

TEST_F(ListFiles, RoundTrip) {
  fill(0, {{1, 2, 3}, {}, {-7}});
  fill(5, {{10, 20}});
  fill(127, {{42}});
  std::vector<uint8_t> b = save();
  EXPECT_EQ(b.size(), 4u * (129 + 7 + 3 + 2));
  FreeAllLinkedList();
  fill(5, {{99}, {98}});  // replaced by the file
  EXPECT_EQ(load(b), 0);
  EXPECT_EQ(LinkedLists[0].count, 3);
  EXPECT_EQ(values(0, 0), std::vector<int>({1, 2, 3}));
  EXPECT_EQ(values(0, 1), std::vector<int>());
  EXPECT_EQ(values(0, 2), std::vector<int>({-7}));
  EXPECT_EQ(LinkedLists[5].count, 1);
  EXPECT_EQ(values(5, 0), std::vector<int>({10, 20}));
  EXPECT_EQ(values(127, 0), std::vector<int>({42}));
  EXPECT_EQ(linked_list_at(0, 0)->cached_index, -1);
}

TEST_F(ListFiles, CountsFromTheFile) {
  fill(0, {{1}});
  fill(1, {{2}});
  fill(2, {{3}});
  // A slot stored with count 0 is emptied; slots past S keep theirs.
  EXPECT_EQ(load(ints({2, 0, -4})), 0);
  EXPECT_EQ(LinkedLists[0].count, 0);
  EXPECT_EQ(LinkedLists[1].count, 0);
  EXPECT_EQ(values(2, 0), std::vector<int>({3}));

  // More slots than the table has: refused, nothing changed.
  EXPECT_EQ(load(ints({129, 0})), -1);
  EXPECT_EQ(values(2, 0), std::vector<int>({3}));

  // A list count, or an element count, that the data cannot hold: -1
  // before any allocation; the slots read before stay.
  EXPECT_EQ(load(ints({3, 1, 1, 5, 1000000})), -1);
  EXPECT_EQ(values(0, 0), std::vector<int>({5}));
  EXPECT_EQ(load(ints({1, 1, 0x7FFFFFFF, 1})), -1);
  EXPECT_EQ(values(0, 0), std::vector<int>());
  EXPECT_EQ(load(ints({1, 0x7FFFFFFF})), -1);
  EXPECT_EQ(LinkedLists[0].count, 0);

  // A file that ends early.
  EXPECT_EQ(load(ints({4, 1, 2, 7})), -1);
  EXPECT_EQ(load({}), -1);
  EXPECT_EQ(load(ints({0})), 0);
  EXPECT_EQ(load(ints({-1})), 0);
}

}  // namespace
