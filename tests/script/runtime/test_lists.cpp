// Script linked lists: the cases of each built-in, random operations
// against std::list, copies into int arrays, and the slots emptied by
// FreeAllLinkedList.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>

#include "script/runtime/linked_lists.h"
#include "script_scope.h"

namespace {

using rt_test::Args;

struct Lists : rt_test::ScriptScope {
  void TearDown() override {
    FreeAllLinkedList();
    ScriptScope::TearDown();
  }
  int len(int l, int i) { return icall("lengthLinkedListArray", Args().i(l).i(i)); }
  void add(int l, int i, std::initializer_list<int> vals) {
    for (int v : vals) icall("addLinkedListArray", Args().i(l).i(i).i(v));
  }
  int get(int l, int i, int pos) { return icall("getLinkedListArray", Args().i(l).i(i).i(pos)); }
};

TEST_F(Lists, Cases) {
  EXPECT_EQ(icall("allocateLinkedListArray", Args().i(4).i(3)), 0);
  for (int i = 0; i <= 3; i++) EXPECT_EQ(len(4, i), 0) << i;
  add(4, 0, {5, 7, 5});
  const int pos[][2] = {{5, 0}, {7, 1}, {9, -1}};
  for (auto& c : pos) EXPECT_EQ(icall("getposLinkedListArray", Args().i(4).i(0).i(c[0])), c[1]);
  add(4, 1, {5, 7, 9});
  const int reads[][2] = {{0, 5}, {1, 7}, {2, 9}, {5, 9}, {1, 7}, {-2, 5}};
  for (auto& c : reads) EXPECT_EQ(get(4, 1, c[0]), c[1]) << c[0];
  EXPECT_EQ(get(4, 2, 0), 0);  // empty
  icall("clearLinkedListArray", Args().i(4).i(0));
  add(4, 0, {5, 7, 7});
  EXPECT_EQ(icall("delLinkedListArray", Args().i(4).i(0).i(7)), -1);
  EXPECT_EQ(len(4, 0), 2);
  EXPECT_EQ(get(4, 0, 1), 7);
  EXPECT_EQ(icall("delLinkedListArray", Args().i(4).i(0).i(42)), -1);
  EXPECT_EQ(len(4, 0), 2);
  EXPECT_EQ(icall("delindexLinkedListArray", Args().i(4).i(0).i(2)), -1);
  EXPECT_EQ(len(4, 0), 2);
  EXPECT_EQ(icall("delindexLinkedListArray", Args().i(4).i(0).i(-4)), -1);
  EXPECT_EQ(get(4, 0, 0), 7);
  Variable* arr = ints("arr", {0, 0, 0, 0, 0});
  floats("fl", {0, 0});
  icall("clearLinkedListArray", Args().i(4).i(0));
  add(4, 0, {5, 7});
  EXPECT_EQ(icall("dumpOffsetLinkedListArray", Args().i(4).i(0).s("arr").i(3)), 2);
  EXPECT_EQ(std::vector<int>(arr->data_int, arr->data_int + 5), (std::vector<int>{0, 0, 0, 5, 7}));
  EXPECT_EQ(icall("dumpLinkedListArray", Args().i(4).i(0).s("fl")), 2);
  // Cut at the array's end; a negative offset writes nothing.
  EXPECT_EQ(icall("dumpOffsetLinkedListArray", Args().i(4).i(1).s("arr").i(4)), 3);
  EXPECT_EQ(arr->data_int[4], 5);
  EXPECT_EQ(icall("dumpOffsetLinkedListArrayPtr", Args().i(4).i(1).i(0).i(-1)), 3);
  EXPECT_EQ(icall("dumpLinkedListArrayPtr", Args().i(4).i(1).i(0)), 3);
  EXPECT_EQ(std::vector<int>(arr->data_int, arr->data_int + 5), (std::vector<int>{5, 7, 9, 5, 5}));
  EXPECT_EQ(icall("dumpLinkedListArrayPtr", Args().i(4).i(1).i(-1)), 0);
  EXPECT_EQ(icall("dumpLinkedListArrayPtr", Args().i(4).i(1).i(32768 + 5)), 0);
  EXPECT_EQ(icall("dumpLinkedListArray", Args().i(4).i(9).s("arr")), 0);
}

TEST_F(Lists, SlotsAndIndicesOutsideChangeNothing) {
  for (int slot : {-1, 128, 1 << 20}) {
    EXPECT_EQ(icall("allocateLinkedListArray", Args().i(slot).i(2)), 0);
    icall("addLinkedListArray", Args().i(slot).i(0).i(1));
    EXPECT_EQ(len(slot, 0), 0);
    EXPECT_EQ(icall("getposLinkedListArray", Args().i(slot).i(0).i(1)), -1);
  }
  icall("allocateLinkedListArray", Args().i(0).i(2));
  for (int index : {-1, 2}) {
    icall("addLinkedListArray", Args().i(0).i(index).i(1));
    EXPECT_EQ(len(0, index), 0);
  }
  EXPECT_EQ(icall("allocateLinkedListArray", Args().i(0).i(LINKED_LIST_MAX_LISTS + 1)), -1);
  EXPECT_EQ(LinkedLists[0].count, 2);
  EXPECT_EQ(icall("allocateLinkedListArray", Args().i(0).i(-5)), 0);
  EXPECT_EQ(LinkedLists[0].count, 0);
  EXPECT_EQ(LinkedLists[0].lists, nullptr);
  // Allocating again over a filled slot releases it first (the leak
  // checker of the sanitizer build sees the old lists freed).
  icall("allocateLinkedListArray", Args().i(1).i(3));
  add(1, 2, {1, 2, 3});
  icall("allocateLinkedListArray", Args().i(1).i(4));
  EXPECT_EQ(len(1, 2), 0);
  EXPECT_EQ(LinkedLists[1].count, 4);
}

TEST_F(Lists, RandomOperationsAgainstStdList) {
  std::mt19937 gen(17);
  icall("allocateLinkedListArray", Args().i(7).i(4));
  std::vector<std::list<int>> ref(4);
  for (int step = 0; step < 4000; step++) {
    int i = static_cast<int>(gen() % 4);
    int op = static_cast<int>(gen() % 6);
    int val = static_cast<int>(gen() % 8);
    std::list<int>& r = ref[i];
    if (op <= 1) {
      icall("addLinkedListArray", Args().i(7).i(i).i(val));
      r.push_back(val);
    } else if (op == 2) {
      icall("delLinkedListArray", Args().i(7).i(i).i(val));
      auto it = std::find(r.begin(), r.end(), val);
      if (it != r.end()) r.erase(it);
    } else if (op == 3) {
      int pos = static_cast<int>(gen() % 10) - 2;
      icall("delindexLinkedListArray", Args().i(7).i(i).i(pos));
      if (!r.empty() && pos < static_cast<int>(r.size())) r.erase(std::next(r.begin(), pos < 0 ? 0 : pos));
    } else if (op == 4) {
      int pos = static_cast<int>(gen() % 12) - 2;
      int clamped = r.empty() ? 0 : std::max(0, std::min(pos, static_cast<int>(r.size()) - 1));
      EXPECT_EQ(get(7, i, pos), r.empty() ? 0 : *std::next(r.begin(), clamped));
    } else {
      auto it = std::find(r.begin(), r.end(), val);
      EXPECT_EQ(icall("getposLinkedListArray", Args().i(7).i(i).i(val)),
                it == r.end() ? -1 : static_cast<int>(std::distance(r.begin(), it)));
    }
    ASSERT_EQ(len(7, i), static_cast<int>(r.size())) << step;
  }
}

TEST_F(Lists, FreeAllEmptiesEverySlot) {
  for (int s : {0, 64, 127}) {
    icall("allocateLinkedListArray", Args().i(s).i(2));
    add(s, 1, {4, 5});
  }
  FreeAllLinkedList();
  for (const LinkedListSlot& s : LinkedLists) {
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.lists, nullptr);
  }
  EXPECT_EQ(len(64, 1), 0);
}

}  // namespace
