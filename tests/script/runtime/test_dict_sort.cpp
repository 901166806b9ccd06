// Dictionary trees against std::map and a brute-force prefix scan; the
// sorts against std::sort and an independent recomputation of their index
// order in python; the shuffle's replay; searches and the player switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <unistd.h>

#include "foundation/random.h"
#include "script/runtime/dictionary.h"
#include "script/runtime/runtime.h"
#include "script_scope.h"
#include "tests/support/support.h"

namespace {

using rt_test::Args;

struct Dico : rt_test::ScriptScope {
  void TearDown() override {
    for (int d = 0; d < DICO_COUNT; d++) icall("initDico", Args().i(d));
    ScriptScope::TearDown();
  }
};

TEST_F(Dico, Cases) {
  EXPECT_EQ(icall("getMotDico", Args().i(5).s("cat")), -1);  // never initialised
  EXPECT_EQ(icall("setMotDico", Args().i(5).s("cat").i(1)), 0);
  EXPECT_EQ(icall("getMotDico", Args().i(5).s("cat")), -1);
  Variable* words = slots("words", 4, 3, {"cat", "car", "cat"});
  EXPECT_EQ(icall("initArrayDico", Args().i(5).var(*words).i(3).i(4)), 0);
  const std::pair<const char*, int> exact[] = {{"cat", 2}, {"car", 1}, {"ca", -1}, {"cats", -1}, {"", -1}};
  for (auto& c : exact) EXPECT_EQ(icall("getMotDico", Args().i(5).s(c.first)), c.second) << c.first;
  const std::pair<const char*, int> longest[] = {{"cart", 1}, {"cx", -1}, {"dog", -1}};
  for (auto& c : longest) EXPECT_EQ(icall("getTruncMotDicoOfs", Args().i(5).s(c.first).i(0)), c.second) << c.first;
  EXPECT_EQ(icall("getMotDicoOfs", Args().i(5).s("xcat").i(1)), 2);
  Variable* two = slots("two", 4, 2, {"car", "cat"});
  EXPECT_EQ(icall("getStringDico", Args().i(5).var(*two).i(4).i(1)), 2);
  EXPECT_EQ(icall("setMotDico", Args().i(5).s("").i(7)), 0);
  EXPECT_EQ(icall("getMotDico", Args().i(5).s("")), 7);
  EXPECT_EQ(icall("getTruncMotDicoOfs", Args().i(5).s("zebra").i(0)), 7);
  icall("setMotDico", Args().i(5).s("cat").i(9));
  EXPECT_EQ(icall("getMotDico", Args().i(5).s("cat")), 9);
  EXPECT_EQ(icall("initDico", Args().i(5)), 0);
  EXPECT_EQ(icall("getMotDico", Args().i(5).s("cat")), -1);
}

TEST_F(Dico, NumbersOffsetsAndSlotsOutsideAreRefused) {
  Variable* words = slots("words", 4, 2, {"ab", "cd"});
  for (int d : {-1, 64, 1 << 30}) {
    EXPECT_EQ(icall("initDico", Args().i(d)), -1);
    EXPECT_EQ(icall("initArrayDico", Args().i(d).var(*words).i(2).i(4)), -1);
    EXPECT_EQ(icall("setMotDico", Args().i(d).s("a").i(1)), -1);
    EXPECT_EQ(icall("getMotDico", Args().i(d).s("a")), -1);
    EXPECT_EQ(icall("getTruncMotDicoOfs", Args().i(d).s("a").i(0)), -1);
  }
  EXPECT_EQ(icall("initArrayDico", Args().i(0).var(*words).i(3).i(4)), -1);  // 3 slots of 4 in 8 bytes
  EXPECT_EQ(icall("initArrayDico", Args().i(0).var(*words).i(2).i(4)), 0);
  EXPECT_EQ(icall("getStringDico", Args().i(0).var(*words).i(4).i(2)), -1);
  EXPECT_EQ(icall("getMotDicoOfs", Args().i(0).s("ab").i(3)), -1);
  EXPECT_EQ(icall("getMotDicoOfs", Args().i(0).s("ab").i(-1)), -1);
  EXPECT_EQ(icall("getMotDicoOfs", Args().i(0).s("xcd").i(1)), 1);
}

TEST_F(Dico, NodesAreCappedAndLongWordsReleaseWithoutRecursion) {
  icall("initDico", Args().i(1));
  // One word of a node per character up to the cap: refused whole past it.
  std::string longest(DICO_MAX_NODES - 1, 'x');
  EXPECT_EQ(icall("setMotDico", Args().i(1).s(longest).i(3)), 0);
  EXPECT_EQ(icall("getMotDico", Args().i(1).s(longest)), 3);
  EXPECT_EQ(icall("setMotDico", Args().i(1).s("y").i(4)), -1);
  EXPECT_EQ(icall("getMotDico", Args().i(1).s("y")), -1);
  EXPECT_EQ(icall("setMotDico", Args().i(1).s(longest.substr(0, 10)).i(5)), 0);  // no new node
  EXPECT_EQ(icall("getTruncMotDicoOfs", Args().i(1).s(longest + "zz").i(0)), 3);
  EXPECT_EQ(Arbre[1].nodes, DICO_MAX_NODES);
  EXPECT_EQ(icall("initDico", Args().i(1)), 0);  // a 16k-deep chain released
  EXPECT_EQ(Arbre[1].nodes, 1);
}

TEST_F(Dico, RandomWordsAgainstAMapAndABruteForcePrefixScan) {
  std::mt19937 gen(11);
  std::map<std::string, int> reference;
  icall("initDico", Args().i(9));
  auto word = [&](int maxlen) {
    std::string w;
    int n = static_cast<int>(gen() % maxlen);
    for (int k = 0; k < n; k++) w += static_cast<char>("abc\xff\x01"[gen() % 5]);
    return w;
  };
  for (int k = 0; k < 400; k++) {
    std::string w = word(7);
    int tag = static_cast<int>(gen() % 1000);
    ASSERT_EQ(icall("setMotDico", Args().i(9).s(w).i(tag)), 0);
    reference[w] = tag;
  }
  for (int k = 0; k < 400; k++) {
    std::string q = word(9);
    auto it = reference.find(q);
    EXPECT_EQ(icall("getMotDico", Args().i(9).s(q)), it == reference.end() ? -1 : it->second) << q;
    // The longest beginning of q that begins some stored word (the tree's
    // deepest path), and the tag of a word that ends there.
    size_t best = 0;
    for (auto& [w, tag] : reference)
      for (size_t n = best + 1; n <= std::min(w.size(), q.size()); n++)
        if (w.compare(0, n, q, 0, n) == 0) best = n;
    auto at = reference.find(q.substr(0, best));
    EXPECT_EQ(icall("getTruncMotDicoOfs", Args().i(9).s(q).i(0)), at == reference.end() ? -1 : at->second) << q;
  }
}

struct Sorting : rt_test::ScriptScope {};

TEST_F(Sorting, SearchCases) {
  ints("a", {4, 7, 7});
  EXPECT_EQ(icall("inIntArray", Args().i(7).s("a").i(3)), 1);
  EXPECT_EQ(icall("inIntArray", Args().i(7).s("a").i(1)), -1);
  EXPECT_EQ(icall("inIntArray", Args().i(7).s("a").i(0)), -1);
  EXPECT_EQ(icall("inIntArray", Args().i(7).s("nobody").i(3)), -1);
  // A count past the elements is held to them.
  EXPECT_EQ(icall("inIntArray", Args().i(9).s("a").i(1 << 30)), -1);
  floats("f", {1.0f, 2.0005f, NAN});
  EXPECT_EQ(icall("inFloatApproxArray", Args().f(2.0f).s("f").i(3)), 1);
  EXPECT_EQ(icall("inFloatArray", Args().f(2.0005f).s("f").i(3)), 1);
  EXPECT_EQ(icall("inFloatArray", Args().f(NAN).s("f").i(3)), -1);
  floats("g", {1.0f, 2.002f});
  EXPECT_EQ(icall("inFloatApproxArray", Args().f(2.0f).s("g").i(1000)), -1);
}

TEST_F(Sorting, SortCases) {
  Variable* idx = ints("idx", {0, 1, 2, 3});
  Variable* val = floats("val", {3, 1, 3, 2});
  EXPECT_EQ(icall("arrayMaxSort", Args().s("idx").s("val").i(4)), 0);
  EXPECT_EQ(std::vector<float>(val->data_float, val->data_float + 4), (std::vector<float>{3, 3, 2, 1}));
  EXPECT_EQ(std::vector<int>(idx->data_int, idx->data_int + 4), (std::vector<int>{2, 0, 3, 1}));
  std::copy_n(std::vector<int>{0, 1, 2, 3}.begin(), 4, idx->data_int);
  std::copy_n(std::vector<float>{3, 1, 3, 2}.begin(), 4, val->data_float);
  EXPECT_EQ(icall("arrayMinSort", Args().s("idx").s("val").i(4 << 20)), 0);  // count held to 4
  EXPECT_EQ(std::vector<float>(val->data_float, val->data_float + 4), (std::vector<float>{1, 2, 3, 3}));
  EXPECT_EQ(std::vector<int>(idx->data_int, idx->data_int + 4), (std::vector<int>{1, 3, 2, 0}));
  ints("i3", {0, 1, 2});
  floats("v3", {5, 5, 5});
  icall("arrayMaxSort", Args().s("i3").s("v3").i(3));
  EXPECT_EQ(std::vector<int>(fn->locals[2].data_int, fn->locals[2].data_int + 3), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(icall("arrayMaxSort", Args().s("val").s("val").i(4)), -1);  // indices must be ints
  EXPECT_EQ(icall("arrayMaxSort", Args().s("idx").s("idx").i(4)), -1);
  EXPECT_EQ(icall("arrayMaxSort", Args().s("idx").s("nobody").i(4)), -1);
  EXPECT_EQ(icall("arrayMaxSort", Args().s("idx").s("val").i(1)), 0);
  // NaN keys do not keep the sort from ending.
  Variable* nv = floats("nv", {NAN, 1, NAN, NAN, 0, 2, NAN});
  ints("ni", {0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(icall("arrayMinSort", Args().s("ni").s("nv").i(7)), 0);
  EXPECT_EQ(std::count_if(nv->data_float, nv->data_float + 7, [](float x) { return std::isnan(x); }), 4);
}

std::string python(const std::string& program) {
  std::string path = ::testing::TempDir() + "rt2_sort_peer.py";
  std::ofstream(path) << program;
  const char* interpreter = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return qor_test::run_output(std::string(interpreter) + " " + path);
}

// The quicksort as the engine defines it, written again in python from the
// description: Hoare partitions on the first key, left part first.
const char* kPythonQuickSort = R"(
import sys
def qsort(V, I, lo, hi, before):
    while lo < hi:
        p = V[lo]; i = lo - 1; j = hi + 1
        while True:
            j -= 1
            while j > lo and before(p, V[j]): j -= 1
            i += 1
            while i < hi and before(V[i], p): i += 1
            if i >= j: break
            V[i], V[j] = V[j], V[i]; I[i], I[j] = I[j], I[i]
        qsort(V, I, lo, j, before)
        lo = j + 1
sys.setrecursionlimit(100000)
for line in open(sys.argv[0] + '.in'):
    kind, *vals = line.split()
    V = [float(x) for x in vals]; I = list(range(len(V)))
    qsort(V, I, 0, len(V) - 1, (lambda a, b: a > b) if kind == 'max' else (lambda a, b: a < b))
    print(' '.join(map(str, I)))
)";

TEST_F(Sorting, RandomTiesAgainstStdSortAndPython) {
  if (!qor_test::have_tool("python3")) QOR_SKIP_OR_FAIL("python3 is missing");
  std::mt19937 gen(5);
  std::vector<std::vector<float>> inputs;
  for (int n : {2, 3, 7, 16, 33, 100, 257})
    for (int r = 0; r < 3; r++) {
      std::vector<float> v(n);
      for (float& x : v) x = static_cast<float>(gen() % (r + 3));  // many ties
      inputs.push_back(v);
    }
  std::string path = ::testing::TempDir() + "rt2_sort_peer.py";
  std::ofstream in(path + ".in");
  for (const char* kind : {"max", "min"})
    for (auto& v : inputs) {
      in << kind;
      for (float x : v) in << " " << x;
      in << "\n";
    }
  in.close();
  std::istringstream want(python(kPythonQuickSort));
  for (const char* kind : {"max", "min"})
    for (auto& v : inputs) {
      int n = static_cast<int>(v.size());
      std::vector<int> ind(n);
      for (int k = 0; k < n; k++) ind[k] = k;
      Variable* iv = ints("iv", ind);
      Variable* fv = floats("fv", v);
      icall(kind[1] == 'a' ? "arrayMaxSort" : "arrayMinSort", Args().s("iv").s("fv").i(n));
      std::vector<float> keys(fv->data_float, fv->data_float + n), sorted = v;
      if (kind[1] == 'a') std::sort(sorted.begin(), sorted.end(), std::greater<float>());
      else std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(keys, sorted) << kind << n;
      std::string line, got;
      std::getline(want, line);
      for (int k = 0; k < n; k++) {
        got += (k ? " " : "") + std::to_string(iv->data_int[k]);
        EXPECT_EQ(v[iv->data_int[k]], keys[k]);  // indices follow their keys
      }
      EXPECT_EQ(got, line) << kind << n;
      fn->nlocals -= 2;
      FreeVariable(fn->locals[fn->nlocals]);
      FreeVariable(fn->locals[fn->nlocals + 1]);
    }
}

TEST_F(Sorting, ShuffleReplaysFromItsPosition) {
  std::vector<int> start(20);
  for (int k = 0; k < 20; k++) start[k] = k;
  Variable* a = ints("a", start);
  pos_RAND = 100;
  EXPECT_EQ(icall("arrayShake", Args().s("a").i(20).i(50)), 0);
  EXPECT_EQ(pos_RAND, 500);
  std::vector<int> first(a->data_int, a->data_int + 20);
  EXPECT_NE(first, start);
  std::vector<int> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, start);
  // The same draws recomputed from the table.
  std::vector<int> again = start;
  for (int i = 0, p = 100; i < 20; i++)
    for (int j = 0; j < 20; j++, p++)
      if (FILE_RAND[p] % 100 > 50) std::swap(again[i], again[j]);
  EXPECT_EQ(first, again);
  std::copy(start.begin(), start.end(), a->data_int);
  pos_RAND = 100;
  icall("arrayShake", Args().s("a").i(20).i(50));
  EXPECT_EQ(std::vector<int>(a->data_int, a->data_int + 20), first);
  // pc 100 never swaps but still draws; nb is held to the 20 elements.
  std::copy(start.begin(), start.end(), a->data_int);
  pos_RAND = 65530;
  icall("arrayShake", Args().s("a").i(1 << 30).i(100));
  EXPECT_EQ(pos_RAND, (65530 + 400) % 65536);
  EXPECT_EQ(std::vector<int>(a->data_int, a->data_int + 20), start);
  Variable* s = scalar("s", VAR_INT);
  s->value_int = 3;
  int before = pos_RAND;
  EXPECT_EQ(icall("arrayShake", Args().s("s").i(5).i(0)), 0);
  EXPECT_EQ(pos_RAND, before);
  EXPECT_EQ(icall("arrayShake", Args().s("nobody").i(5).i(0)), -1);
}

TEST(Switches, SetParam) {
  int32_t* switches[] = {&TAG_ANIM_DRAWENV, &TAG_ANIM_CAMERA, &TAG_ANIM_SHOWINFOS, &TAG_ANIM_SHOWGRID,
                         &TAG_ANIM_EXECUTESCRIPT, &TAG_ANIM_SINGLE, &TAG_ANIM_LIGHTS, &TAG_ANIM_OBJINFOS};
  EXPECT_EQ(*switches[1], 0);
  for (int n = 1; n <= 8; n++) {
    int old = *switches[n - 1];
    EXPECT_EQ(rt_test::call_int("setParam", rt_test::ints({n, 5})), 0);
    EXPECT_EQ(*switches[n - 1], 5);
    *switches[n - 1] = old;
  }
  for (int n : {0, 9, -1}) EXPECT_EQ(rt_test::call_int("setParam", rt_test::ints({n, 5})), 0);
  for (int32_t* s : switches) EXPECT_NE(*s, 5);
}

}  // namespace
