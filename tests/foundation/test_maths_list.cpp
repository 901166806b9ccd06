// CList: links, counts and the cached position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/list.h"

namespace {

// Walks both directions and checks the links agree with the count.
std::vector<int> Contents(CList<int>& l) {
  std::vector<int> fwd, back;
  for (CElement<int>* e = l.first; e; e = e->next) fwd.push_back(e->data);
  for (CElement<int>* e = l.last; e; e = e->prev) back.insert(back.begin(), e->data);
  EXPECT_EQ(fwd, back);
  EXPECT_EQ(static_cast<int>(fwd.size()), l.count);
  if (l.first) {
    EXPECT_EQ(l.first->prev, nullptr);
    EXPECT_EQ(l.last->next, nullptr);
  }
  return fwd;
}

void Fill(CList<int>& l, int n) {
  for (int i = 0; i < n; i++) l.Add(i * 10);
}

}  // namespace

TEST(List, AddAndPrepend) {
  CList<int> l;
  EXPECT_EQ(l[0], nullptr);
  l.Add(2);
  l.AddFirst(1);
  *l.InsertLast() = 3;
  EXPECT_EQ(Contents(l), (std::vector<int>{1, 2, 3}));
  CList<std::string> s;
  EXPECT_EQ(*s.InsertLast(), "");  // default-constructed value
}

TEST(List, Del) {
  struct { int index; std::vector<int> left; } cases[] = {
      {0, {10, 20, 30, 40}}, {-1, {10, 20, 30, 40}}, {2, {0, 10, 30, 40}},
      {4, {0, 10, 20, 30}},  {5, {0, 10, 20, 30, 40}},
  };
  for (auto& c : cases) {
    CList<int> l;
    Fill(l, 5);
    l.Del(c.index);
    EXPECT_EQ(Contents(l), c.left) << c.index;
  }
  CList<int> one;
  one.Add(7);
  one.Del(0);
  EXPECT_EQ(one.first, nullptr);
  EXPECT_EQ(one.last, nullptr);
  EXPECT_EQ(one.count, 0);
  one.Del(0);  // empty: nothing happens
  EXPECT_EQ(one.count, 0);

  CList<int> l;
  Fill(l, 3);
  l.DelEl(l.last);
  l.DelEl(l.first);
  EXPECT_EQ(Contents(l), (std::vector<int>{10}));
}

TEST(List, DeleteAndGetNextDuringAWalk) {
  CList<int> l;
  Fill(l, 6);
  // Drop the multiples of 20 while walking.
  l.cursor = l.first;
  while (l.cursor) {
    if (l.cursor->data % 20 == 0) l.DeleteAndGetNext();
    else l.cursor = l.cursor->next;
  }
  EXPECT_EQ(Contents(l), (std::vector<int>{10, 30, 50}));

  l.cursor = l.last;
  EXPECT_EQ(l.DeleteAndGetNext(), nullptr);
  EXPECT_EQ(l.last->data, 30);
  EXPECT_EQ(Contents(l), (std::vector<int>{10, 30}));

  for (l.cursor = l.first; l.cursor;) l.DeleteAndGetNext();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.first, nullptr);
  EXPECT_EQ(l.last, nullptr);
  EXPECT_EQ(l.DeleteAndGetNext(), nullptr);
}

TEST(List, PositionalAccessWalksFromTheCache) {
  CList<int> l;
  Fill(l, 5);
  EXPECT_EQ(l[2]->data, 20);
  EXPECT_EQ(l.cached_index, 2);
  EXPECT_EQ(l[1]->data, 10);
  EXPECT_EQ(l[3]->data, 30);
  // Descending loops reuse the cache as well.
  for (int i = 4; i >= 0; i--) EXPECT_EQ(l[i]->data, i * 10);
  l.Add(50);
  EXPECT_EQ(l.cached_index, -1);
  EXPECT_EQ(l[5]->data, 50);
  // Out of range stops at the ends; the cache stays true.
  EXPECT_EQ(l[99]->data, 50);
  EXPECT_EQ(l[2]->data, 20);
  EXPECT_EQ(l[-3]->data, 0);
  EXPECT_EQ(l[1]->data, 10);
  EXPECT_EQ(l.SetCurrent(4), l.cursor);
  EXPECT_EQ(l.cursor->data, 40);
  l.Free();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.cached_index, -1);
  EXPECT_EQ(l[0], nullptr);
}

TEST(List, OwnsNonTrivialValues) {
  CList<std::string> l;
  for (int i = 0; i < 4; i++) l.Add(std::string(40, static_cast<char>('a' + i)));
  l.Del(1);
  l.cursor = l.first;
  l.DeleteAndGetNext();
  EXPECT_EQ(l.first->data[0], 'c');
  // The rest is freed by the destructor (checked by the sanitizer build).
}
