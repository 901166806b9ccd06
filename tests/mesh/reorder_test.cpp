#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/work_stop.h"
#include "foundation/threadbudget.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"
#include "tests/mesh/fixtures.h"

using fx::V;

static CObject3D* Cloud(int n, float sx, float sy, float sz, uint32_t seed) {
  fx::Rng r(seed);
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i < n; i++) p.push_back(V(sx * r.next(), sy * r.next(), sz * r.next()));
  for (int i = 0; i + 2 < n; i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  return fx::Make(p, idx);
}

TEST(ReorderY, SmallMeshesAndFlatKeysKeepTheirOrder) {
  CObject3D* o = Cloud(255, 10, 1, 1, 1);
  CVector first = o->Vertices[0].Stok;
  EXPECT_EQ(o->ReorderY(), 255);
  EXPECT_EQ(o->Vertices[0].Stok.x, first.x);
  fx::Release(o);

  o = Cloud(300, 0, 1, 1, 2);  // every face centroid has x = 0 ... on y
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok.y = 0.5f, o->Vertices[i].Stok.z = 0.5f;
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Stok.x = 3;
  first = o->Vertices[0].Stok;
  EXPECT_EQ(o->ReorderY(), 300);
  EXPECT_FLOAT_EQ(o->Faces[0].coef, 3.0f);
  fx::Release(o);
}

TEST(ReorderY, SortsAlongTheLongestAxisStably) {
  CObject3D* o = Cloud(3000, 1, 10, 2, 3);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = i;  // old index
  int w = o->ReorderY();
  EXPECT_GT(w, 0);
  EXPECT_LT(w, 3000);
  // Along y, slice by slice; within a slice the old order is kept.
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < o->nVertices; i++) lo = std::min(lo, o->Vertices[i].Stok.y), hi = std::max(hi, o->Vertices[i].Stok.y);
  SliceRange range(lo, hi);
  for (int i = 1; i < o->nVertices; i++) {
    int a = range.Bucket(o->Vertices[i - 1].Stok.y), b = range.Bucket(o->Vertices[i].Stok.y);
    ASSERT_LE(a, b);
    if (a == b) {
      ASSERT_LT(o->Vertices[i - 1].tag, o->Vertices[i].tag);
    }
  }
  for (int f = 0; f < o->nFaces; f++) ASSERT_EQ(o->Faces[f].v2, o->Vertices + o->Faces[f].n2);
  fx::Release(o);

  // Equal extents choose x.
  o = Cloud(3000, 1, 1, 1, 4);
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    if (i == 0) p = V(0, 0, 0);
    if (i == 1) p = V(1, 1, 1);
  }
  o->ReorderY();
  for (int i = 1; i < o->nVertices; i++) ASSERT_LE(o->Vertices[i - 1].Stok.x - 1.0f / 500, o->Vertices[i].Stok.x);
  fx::Release(o);
}

// A mesh large enough to be ordered on several threads gives, byte for
// byte, what one thread gives: vertices, morph keys, faces (indices, keys,
// links) and the window. The cloud holds repeated positions, whole slices
// of equal keys and NaN positions (which go to the middle slice).
TEST(ReorderY, SeveralThreadsOrderAsOne) {
  const int n = 3 * 66667;  // three threads of the budget
  CObject3D* m[3];
  for (CObject3D*& o : m) {
    o = Cloud(n, 2, 20, 3, 5);
    for (int i = 0; i < n; i++) {
      CVertex& v = o->Vertices[i];
      if (i % 7 == 0) v.Stok = o->Vertices[i / 2].Stok;
      if (i % 1001 == 0) v.Stok.y = std::nanf("");
      if (i % 13 == 0) v.Stok.y = 5.0f;
      v.tag = i;  // old index
    }
    o->SetFaces();
    ASSERT_TRUE(o->AllocKeys(2));
    for (int k = 0; k < 2; k++)
      for (int i = 0; i < n; i++) {
        o->Keys[k][i].InitStok(float(i), float(k), float(i % 17));
        o->Keys[k][i].InitNorm(0, 1, float(k));
      }
  }
  const int kept = qor::thread_budget();
  qor::set_thread_budget(1);
  const int w1 = m[0]->ReorderY();
  qor::set_thread_budget(8);
  const int w8 = m[1]->ReorderY();
  // The step-by-step ordering (what smaller meshes get) as the reference:
  // face keys, faces by slice, then vertices by slice.
  qor::set_thread_budget(1);
  {
    CObject3D* o = m[2];
    const int axis = MeshOrderAxis(o);
    float kmin = 1e7f, kmax = -1e7f;
    for (int f = 0; f < o->nFaces; f++) {
      CFace& face = o->Faces[f];
      face.coef = (AxisCoord(face.v1->Stok, axis) + AxisCoord(face.v0->Stok, axis) + AxisCoord(face.v2->Stok, axis)) *
                  0.33333334f;
      if (face.coef < kmin) kmin = face.coef;
      if (face.coef > kmax) kmax = face.coef;
    }
    ReorderFacesBySlice(o, SliceRange(kmin, kmax), nullptr);
    EXPECT_EQ(ReorderVerticesBySlice(o, axis), w1);
  }
  qor::set_thread_budget(kept);
  EXPECT_EQ(w1, w8);
  EXPECT_LT(w1, n);
  // Ordered again, a mesh in order stays as it is.
  EXPECT_EQ(m[1]->ReorderY(), w8);
  for (int c = 1; c < 3; c++) {
    SCOPED_TRACE(c == 1 ? "several threads, then again" : "step by step");
    EXPECT_EQ(memcmp(m[0]->Vertices, m[c]->Vertices, sizeof(CVertex) * n), 0);
    for (int k = 0; k < 2; k++) EXPECT_EQ(memcmp(m[0]->Keys[k], m[c]->Keys[k], sizeof(CShortVertex) * n), 0);
    for (int f = 0; f < m[0]->nFaces; f++) {
      const CFace& a = m[0]->Faces[f];
      const CFace& b = m[c]->Faces[f];
      ASSERT_EQ(a.n0, b.n0);
      ASSERT_EQ(a.n1, b.n1);
      ASSERT_EQ(a.n2, b.n2);
      ASSERT_EQ(memcmp(&a.coef, &b.coef, sizeof a.coef), 0);
      ASSERT_EQ(b.v1, m[c]->Vertices + b.n1);
    }
  }
  // The order is a real one: the old first vertex moved.
  EXPECT_NE(m[0]->Vertices[0].tag, 0);
  for (CObject3D* o : m) fx::Release(o);
}

// A chunk of the threaded pass whose x coordinates are all NaN holds no x
// extent: the box it joins into keeps y as the longest axis, as one pass
// over the positions finds, and the orders on one and on three threads
// agree.
TEST(ReorderY, ChunkWithoutFiniteCoordinatesKeepsTheAxis) {
  const int n = 3 * 66667;  // the middle third is the second of three chunks
  CObject3D* m[2];
  for (CObject3D*& o : m) {
    o = Cloud(n, 2, 20, 3, 7);
    for (int i = n / 3; i < 2 * n / 3; i++) o->Vertices[i].Stok.x = std::nanf("");
  }
  const int kept = qor::thread_budget();
  qor::set_thread_budget(3);
  EXPECT_EQ(MeshOrderAxis(m[1]), 1);
  m[1]->ReorderY();
  qor::set_thread_budget(1);
  EXPECT_EQ(MeshOrderAxis(m[0]), 1);
  m[0]->ReorderY();
  qor::set_thread_budget(kept);
  EXPECT_EQ(memcmp(m[0]->Vertices, m[1]->Vertices, sizeof(CVertex) * n), 0);
  for (int i = 1; i < n; i++) ASSERT_LE(m[0]->Vertices[i - 1].Stok.y - 20.0f / 500, m[0]->Vertices[i].Stok.y) << i;
  for (CObject3D* o : m) fx::Release(o);
}

// A threaded ordering hands the mesh a spare array kept from an earlier,
// larger mesh: the records past the count hold zeros, not that mesh's data.
TEST(ReorderY, ReusedSpareArraysHoldZerosPastTheCount) {
  const int big = 3 * 66667, small = 150000;  // three threads, then two
  const int kept = qor::thread_budget();
  qor::set_thread_budget(3);
  CObject3D* a = Cloud(big, 2, 20, 3, 8);
  for (int i = 0; i < big; i++) a->Vertices[i].tag = 7;
  a->ReorderY();  // the spare now holds a's first arrays
  CObject3D* b = Cloud(small, 2, 20, 3, 9);
  b->ReorderY();
  qor::set_thread_budget(kept);
  // b's arrays are the spares of a's order (big records each).
  const unsigned char* v = reinterpret_cast<const unsigned char*>(b->Vertices + small);
  const unsigned char* f = reinterpret_cast<const unsigned char*>(b->Faces + b->nFaces);
  EXPECT_TRUE(std::all_of(v, v + sizeof(CVertex) * size_t(big - small), [](unsigned char c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(f, f + sizeof(CFace) * size_t(big / 3 - b->nFaces), [](unsigned char c) { return c == 0; }));
  fx::Release(a);
  fx::Release(b);
}

// The squared-length threshold answers as the square root compared with
// the length does, for every float near it, across the float range.
TEST(WeldSqrtThreshold, AnswersAsTheRootedComparison) {
  const float ds[] = {0.001f, SMALLF * 3, 1.0f, 7.3e-3f, 1e-20f, 1e-40f, 3e18f, 2e19f, FLT_MAX, 0.0f, -1.0f};
  for (float d : ds) {
    SCOPED_TRACE(d);
    const float t = SqrtThreshold(d);
    ASSERT_FALSE(std::isnan(t));
    // Every float within 2,000 steps of t, both sides, and a spread of
    // others.
    std::vector<float> xs = {0.0f, FLT_MIN, 1e-45f, 1.0f, FLT_MAX, INFINITY};
    if (std::isfinite(t) && t > 0) {
      float lo = t, hi = t;
      for (int k = 0; k < 2000; k++) {
        xs.push_back(lo = std::nextafter(lo, 0.0f));
        xs.push_back(hi = std::nextafter(hi, INFINITY));
      }
      xs.push_back(t);
    }
    for (float x : xs) ASSERT_EQ(std::sqrt(x) >= d, x >= t) << x;
  }
  EXPECT_TRUE(std::isnan(SqrtThreshold(std::nanf(""))));
}

// The weld rule applied literally: j joins the first k of its window.
static std::vector<int> LiteralWeld(const CObject3D* o, int w, const WeldRule& rule) {
  int n = o->nVertices;
  std::vector<int> rep(n, -1);
  for (int j = 0; j < n; j++)
    for (int k = std::max(0, j - 2 * w); k < j; k++) {
      if (rule.onlyRepresentatives && rep[k] >= 0) continue;
      if (rule.cls && rule.cls[j] != rule.cls[k]) continue;
      CVector d = o->Vertices[j].Stok - o->Vertices[k].Stok;
      float d2 = (d.x * d.x + d.y * d.y) + d.z * d.z;
      if (rule.posSqrt ? std::sqrt(d2) >= rule.posDist : d2 >= rule.posTol2) continue;
      if (rule.mapTol2 >= 0) {
        float du = o->Vertices[j].Map.x - o->Vertices[k].Map.x, dv = o->Vertices[j].Map.y - o->Vertices[k].Map.y;
        if (du * du + dv * dv >= rule.mapTol2) continue;
      }
      rep[j] = rep[k] >= 0 ? rep[k] : k;
      break;
    }
  return rep;
}

// Every rule on every window, on one thread and on several, joins as the
// literal rule does.
template <size_t N>
static void ExpectWeldsAsTheWindowScan(const CObject3D* o, const WeldRule (&rules)[N], std::vector<int> windows) {
  for (int threads : {1, 4}) {
    qor::set_thread_budget(threads);
    for (size_t t = 0; t < N; t++)
      for (int window : windows) {
        std::vector<int> rep;
        const int nRep = WeldVertices(o, window, rules[t], rep);
        const std::vector<int> want = LiteralWeld(o, window, rules[t]);
        EXPECT_EQ(rep, want) << "rule " << t << " window " << window << " threads " << threads;
        EXPECT_EQ(nRep, (int)std::count(want.begin(), want.end(), -1));
      }
  }
  qor::set_thread_budget(0);
}

TEST(Weld, CellSearchEqualsTheWindowScan) {
  // Clusters of near points (some just inside, some just outside the
  // tolerance), a few NaN and infinite positions and mixed classes.
  fx::Rng r(11);
  std::vector<CVector> p;
  for (int c = 0; c < 4000; c++) {
    CVector base = V(5 * r.next(), 5 * r.next(), 5 * r.next());
    int m = 1 + (int)(4 * r.next());
    for (int k = 0; k < m; k++) p.push_back(V(base.x + 0.004f * r.next(), base.y, base.z + 0.002f * r.next()));
  }
  p[17] = V(NAN, 0, 0);
  p[300] = V(INFINITY, 1, 1);
  p[301] = V(INFINITY, 1, 1);
  p[5000] = V(1, NAN, 1);
  std::vector<int> idx;
  for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  CObject3D* o = fx::Make(p, idx);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map.Init(r.next() < 0.9f ? 0.0f : 1.0f, 0);
  int w = o->ReorderY();
  std::vector<int> cls(o->nVertices);
  for (int i = 0; i < o->nVertices; i++) cls[i] = r.next() < 0.8f ? 0 : 1;

  WeldRule rules[3];
  rules[0].posTol2 = 0.003f * 0.003f;
  rules[0].mapTol2 = SMALLF2;
  rules[0].cls = cls.data();
  rules[1].posSqrt = true;
  rules[1].posDist = 0.0025f;
  rules[1].onlyRepresentatives = true;
  rules[2].posTol2 = 0.5f;  // a radius that spans many slices
  for (int t = 0; t < 3; t++) {
    for (int window : {w, 3}) {
      std::vector<int> rep;
      int nRep = WeldVertices(o, window, rules[t], rep);
      std::vector<int> want = LiteralWeld(o, window, rules[t]);
      EXPECT_EQ(rep, want) << "rule " << t << " window " << window;
      EXPECT_EQ(nRep, (int)std::count(want.begin(), want.end(), -1));
    }
  }
  fx::Release(o);
}

// Soups repeat a corner in the next vertices: such a vertex may take the
// answer of a recent vertex only while that answer lies in its own window
// and every tested value matches bit for bit. Runs of exact repeats, of
// repeats a few places back and of repeats that differ in mapping, class
// or the sign of a zero, on tiny and wider windows, on one thread and on
// several.
TEST(Weld, RepeatedCornersJoinAsTheWindowScan) {
  fx::Rng r(23);
  std::vector<CVector> p;
  std::vector<float> map;
  std::vector<int> tag;
  while (p.size() < 72000) {
    const float u = r.next();
    if (!p.empty() && u < 0.5f) {
      p.push_back(p.back());
      map.push_back(map.back());
      tag.push_back(tag.back());
    } else if (!p.empty() && u < 0.6f) {
      p.push_back(p.back());
      map.push_back(u < 0.55f ? 1.0f - map.back() : map.back());
      tag.push_back(u < 0.55f ? tag.back() : 1 - tag.back());
    } else if (p.size() > 3 && u < 0.7f) {
      // a repeat of a vertex a few places back, as the corners of a strip
      // of faces come back
      const size_t back = p.size() - 2 - (size_t)(4 * r.next());
      p.push_back(p[back]);
      map.push_back(map[back]);
      tag.push_back(tag[back]);
    } else if (u < 0.72f) {
      // the same place with zeros of both signs, in either order
      const float y = r.next(), z = r.next(), first = u < 0.71f ? 0.0f : -0.0f;
      p.insert(p.end(), {V(first, y, z), V(-first, y, z)});
      map.insert(map.end(), {0, 0});
      tag.insert(tag.end(), {0, 0});
    } else {
      p.push_back(V(100 * r.next(), r.next(), r.next()));
      map.push_back(r.next() < 0.9f ? 0.0f : 1.0f);
      tag.push_back(r.next() < 0.8f ? 0 : 1);
    }
  }
  std::vector<int> idx;
  for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  CObject3D* o = fx::Make(p, idx);
  for (int i = 0; i < o->nVertices; i++) {
    o->Vertices[i].Map.Init(map[i], 0);
    o->Vertices[i].tag = tag[i];
  }
  o->ReorderY();
  std::vector<int> cls(o->nVertices);
  for (int i = 0; i < o->nVertices; i++) cls[i] = o->Vertices[i].tag;
  WeldRule rules[3];
  rules[0].posTol2 = 0.01f;
  rules[0].mapTol2 = SMALLF2;
  rules[0].cls = cls.data();
  rules[1].posSqrt = true;
  rules[1].posDist = 0.05f;
  rules[1].onlyRepresentatives = true;
  rules[2].posTol2 = 0;  // a zero limit joins nothing, repeats included
  ExpectWeldsAsTheWindowScan(o, rules, {40, 1, 0});
  fx::Release(o);
}

// Thousands of vertices in one cell, as a cut repeats its corners at one
// point: some mapped apart (they join only their own), some of another
// class, on one thread and on several. The chains are walked from their
// oldest vertex in the window; the answers are the window scan's.
TEST(Weld, CrowdedCellsJoinAsTheWindowScan) {
  fx::Rng r(31);
  std::vector<CVector> p;
  for (int i = 0; i < 6000; i++) {
    const int at = (int)(4 * r.next());
    p.push_back(V(float(at), 0.5f * float(at % 2), 1e-5f * r.next()));
  }
  std::vector<int> idx;
  for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  CObject3D* o = fx::Make(p, idx);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Map.Init(r.next() < 0.7f ? 0.0f : float(i % 3), 0);
  o->ReorderY();
  std::vector<int> cls(o->nVertices);
  for (int i = 0; i < o->nVertices; i++) cls[i] = r.next() < 0.9f ? 0 : 1;
  WeldRule rules[2];
  rules[0].posTol2 = 1e-6f;
  rules[0].mapTol2 = SMALLF2;
  rules[0].cls = cls.data();
  rules[1].posTol2 = 1e-6f;
  rules[1].onlyRepresentatives = true;
  ExpectWeldsAsTheWindowScan(o, rules, {o->nVertices, 500});
  fx::Release(o);
}

// A weld asked to stop gives up: the vertices it had reached are
// joined as a whole weld joins them, the rest join nobody, and the result
// stays sound, on one thread and on several.
std::atomic<int> g_weld_polls{0};
bool third_poll_asks() { return ++g_weld_polls >= 3; }

TEST(Weld, AWeldAskedToStopLeavesTheRestUnjoined) {
  std::vector<CVector> p;
  for (int i = 0; i < 150000; i++) p.push_back(V(float(i / 2), 0, 0));  // pairs at one place
  std::vector<int> idx;
  for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  CObject3D* o = fx::Make(p, idx);
  const int w = o->ReorderY();
  WeldRule rule;
  rule.posTol2 = 1e-6f;
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    qor::set_thread_budget(threads);
    std::vector<int> whole, stopped;
    const int nWhole = WeldVertices(o, w, rule, whole);
    g_weld_polls = 0;
    int nStopped = 0;
    {
      qor::WorkStop asked(third_poll_asks);
      nStopped = WeldVertices(o, w, rule, stopped);
      EXPECT_TRUE(qor::WorkStopRequested());
    }
    EXPECT_FALSE(qor::WorkStopRequested());
    ASSERT_EQ(stopped.size(), whole.size());
    EXPECT_EQ(nStopped, (int)std::count(stopped.begin(), stopped.end(), -1));
    EXPECT_GT(nStopped, nWhole);
    for (size_t j = 0; j < stopped.size(); j++) {
      const int k = stopped[j];
      ASSERT_TRUE(k == -1 || (k < (int)j && stopped[(size_t)k] == -1)) << j;
      ASSERT_TRUE(k == -1 || k == whole[j]) << j;
    }
    if (threads == 1) {
      // Asked at its third look, at vertex 2 * 4096: all before it joined.
      EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 8192, stopped.begin()));
      EXPECT_EQ(std::count(stopped.begin() + 8192, stopped.end(), -1), (long)stopped.size() - 8192);
    }
  }
  qor::set_thread_budget(0);
  fx::Release(o);
}

// The square-root distance test on pairs whose offsets step a few floats
// either side of the limit along two axes (squared distances fall between
// the limit's rounded square and the least one whose root reaches it),
// for several limits: a pair joins exactly when the rounded root of its
// squared distance is below the limit, as the literal rule computes it.
TEST(Weld, SquareRootLimitJoinsAsTheRootDecides) {
  auto steps = [](float from, int back) {
    for (int s = 0; s < back; s++) from = std::nextafter(from, 0.0f);
    return from;
  };
  long joined = 0, kept = 0;  // second points joined and kept apart
  for (float limit : {0.0025f, 0.003f, 1e-6f, 0.1f, 0.7f, 3.3333333f, 1e-20f}) {
    std::vector<CVector> p;
    float dx = steps(0.6f * limit, 8);
    for (int a = 0; a < 16; a++, dx = std::nextafter(dx, INFINITY)) {
      float dy = steps(0.8f * limit, 8);
      for (int b = 0; b < 16; b++, dy = std::nextafter(dy, INFINITY)) {
        const float z = 10.0f * (float)(16 * a + b);
        p.insert(p.end(), {V(0, 0, z), V(dx, dy, z)});
      }
    }
    p.push_back(V(NAN, 9, 9));
    p.push_back(V(NAN, 9, 9));
    while (p.size() % 3) p.push_back(V(-50, -50, -50 - (float)p.size()));
    std::vector<int> idx;
    for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
    CObject3D* o = fx::Make(p, idx);
    WeldRule rule;
    rule.posSqrt = true;
    rule.posDist = limit;
    for (bool reps : {false, true}) {
      rule.onlyRepresentatives = reps;
      std::vector<int> rep;
      WeldVertices(o, o->nVertices, rule, rep);
      const std::vector<int> want = LiteralWeld(o, o->nVertices, rule);
      EXPECT_EQ(rep, want) << "limit " << limit;
      const long apart = std::count(want.begin(), want.end(), -1);
      joined += (long)want.size() - apart;
      kept += apart - 258;  // the pairs' first points, the NaN pair, the padding
    }
    fx::Release(o);
  }
  EXPECT_GT(joined, 0);
  EXPECT_GT(kept, 0);
}

TEST(Weld, FullWeldKeepsEveryFaceAndFollowsKeys) {
  // A strip whose two halves meet through split vertices; face 1 collapses
  // to a sliver but stays.
  std::vector<CVector> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
  CObject3D* o = fx::Make(p, {0, 1, 2, 3, 4, 5});
  o->AllocKeys(1);
  for (int i = 0; i < 6; i++) o->Keys[0][i].Stok = p[i];
  CObject3D* w = o->ConvertLinearFull(SMALLF, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->nVertices, 4);
  EXPECT_EQ(w->nFaces, 2);
  ASSERT_EQ(w->nKeys, 1);
  EXPECT_EQ(w->Keys[0][3].Stok.y, 1.0f);
  fx::Release(w);
  // Tagged faces: only their vertices merge.
  o->Faces[0].tag = 1;
  w = o->ConvertLinearFull(SMALLF, -1);
  EXPECT_EQ(w->nVertices, 6);
  fx::Release(w);
  fx::Release(o);

  CObject3D pts;
  pts.Init(3, 0);
  EXPECT_EQ(pts.ConvertLinearFull(SMALLF, -1), nullptr);
  pts.Free();
}
