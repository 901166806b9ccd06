#include "foundation/firstuse.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_made{0}, g_gone{0};

struct Counted {
  int value = 42;
  Counted() { g_made++; }
  ~Counted() { g_gone++; }
};

TEST(FirstUse, ManyThreadsFirstUseMakesOneObjectThatGoesWithItsHolder) {
  g_made = g_gone = 0;
  {
    qor::FirstUse<Counted> holder;
    EXPECT_EQ(holder.made(), nullptr) << "asking makes nothing";
    EXPECT_EQ(g_made, 0);
    std::latch go(8);  // the threads ask together
    std::vector<Counted*> seen(8, nullptr);
    std::vector<std::thread> t;
    for (int i = 0; i < 8; i++)
      t.emplace_back([&, i] {
        go.arrive_and_wait();
        seen[i] = &holder.get();
      });
    for (std::thread& th : t) th.join();
    EXPECT_EQ(g_made, 1);
    for (Counted* c : seen) EXPECT_EQ(c, holder.made());
    EXPECT_EQ(holder.get().value, 42);
    EXPECT_EQ(g_gone, 0);
  }
  EXPECT_EQ(g_gone, 1);
}

TEST(FirstUse, ValueInitialisesWhatItMakes) {
  qor::FirstUse<std::array<int, 64>> holder;
  for (int v : holder.get()) EXPECT_EQ(v, 0);
}

}  // namespace
