// Light BSP trees: construction, release, sharing, the stream and the
// queries, with Embree's occlusion rays as the reference for Lighted.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <random>
#include <vector>

#include "foundation/datacontainer.h"
#include "mesh/bsp/bsplight.h"
#include "tests/mesh/bsp/shadow_scene.h"

namespace {

CVector V(float x, float y, float z) { return {x, y, z}; }

// A group in the plane z = h with its normal along +z (shadow above).
void Slab(CList<CTriangles>& list, float h, int tag = 0) {
  CTriangles* g = shadow::NewGroup(list, V(0, 0, 2), V(0, 0, h), tag);
  g->triangles.Add({V(-1, -1, h), V(1, -1, h), V(1, 1, h)});
}

TEST(BuildNode, OneGroupGivesASplitWithShadowInFrontAndLitBehind) {
  CBSPLight bsp;
  CList<CTriangles> groups;
  Slab(groups, 0.5f, 0x1FF);
  CVector light = V(0, 0, 0);
  bsp.Add(&groups, light);
  ASSERT_EQ(bsp.trees.count, 1);
  CBSPLightNode* r = bsp.trees.first->data;
  ASSERT_EQ(r->type, BSP_SPLIT);
  EXPECT_EQ(r->tag, 0xFF);
  EXPECT_NEAR(r->c, 1.0f, 1e-5f);  // the normal made unit
  EXPECT_NEAR(r->d, -0.5f, 1e-5f);
  EXPECT_EQ(r->front->type, BSP_SHADOW);
  EXPECT_EQ(r->back->type, BSP_LIT);
  // An empty list appends a null tree, which counts but shadows nothing.
  CList<CTriangles> none;
  bsp.Add(&none, light);
  EXPECT_EQ(bsp.trees.count, 2);
  EXPECT_EQ(bsp.trees.last->data, nullptr);
  EXPECT_FALSE(bsp.Lighted(V(0, 0, 1)));
  EXPECT_TRUE(bsp.Lighted(V(0, 0, 0)));
}

TEST(BuildNode, CoplanarGroupGoesWhollyToTheFront) {
  CBSPLight bsp;
  CList<CTriangles> groups;
  Slab(groups, 0);
  Slab(groups, 0);  // the same plane: every corner on it
  CVector light{};
  CBSPLightNode* r = bsp.Build(&groups, light);
  ASSERT_EQ(r->front->type, BSP_SPLIT);
  EXPECT_EQ(r->back->type, BSP_LIT);
  CBSPLight::FreeNode(r);
}

// A chain of `depth` split nodes whose front children continue it.
CBSPLightNode* Chain(int depth) {
  CBSPLightNode* root = nullptr;
  CBSPLightNode** slot = &root;
  for (int i = 0; i < depth; i++) {
    CBSPLightNode* n = new CBSPLightNode;
    n->type = BSP_SPLIT;
    n->c = 1;
    n->d = -0.001f * (float)i;
    n->back = new CBSPLightNode;
    n->back->type = BSP_LIT;
    *slot = n;
    slot = &n->front;
  }
  *slot = new CBSPLightNode;  // a shadow leaf
  return root;
}

// Builds, queries, saves, reloads and frees a deep tree on a thread with a
// 128 KiB stack, as small as a loader worker's: nothing may recurse per level.
void* DeepWork(void* arg) {
  bool& ok = *static_cast<bool*>(arg);
  CBSPLight bsp;
  CList<CTriangles> groups;
  for (int i = 0; i < 2500; i++) Slab(groups, 0.001f * (float)i);
  CVector light{};
  bsp.Add(&groups, light);
  bsp.trees.Add(Chain(14000));  // 28,001 nodes: within the stream's limits
  CDataContainer c;
  c.setRaw();
  CBSPLight back;
  CDataReader r;
  r.setRaw();
  ok = bsp.Lighted(V(0, 0, -1)) && !bsp.Lighted(V(0, 0, 40)) && bsp.SaveBsp(&c) &&
       r.get(c.getData(), c.getLength()) == 0 && back.LoadBsp(&r) && back.trees.count == 2;
  return nullptr;
}

TEST(BuildNode, DeepTreesOnASmallStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  bool ok = false;
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, DeepWork, &ok), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(ok);
}

struct SplitCase {
  const char* what;
  CTriangle t;
  size_t front, back;
};

TEST(SplitTriangle, CasesOfTheCut) {
  const float s = SMALLF;
  const SplitCase cases[] = {
      {"all in front", {V(0, 0, 1), V(1, 0, 1), V(0, 1, 1)}, 1, 0},
      {"all behind", {V(0, 0, -1), V(1, 0, -1), V(0, 1, -1)}, 0, 1},
      {"one corner just SMALLF behind stays whole", {V(0, 0, -0.5f * s), V(1, 0, 1), V(0, 1, 1)}, 1, 0},
      {"sliver cut is placed by centroid", {V(0, 0, -0.0001f), V(1, 0, 1), V(0, 1, 1)}, 1, 0},
      {"straddling gives three pieces", {V(0, 0, -1), V(1, 0, 1), V(0, 1, 1)}, 2, 1},
  };
  for (const SplitCase& c : cases) {
    std::vector<CTriangle> f, b;
    SplitTriangle(-1.0f, c.t, CPlane{0, 0, 1, 0}, f, b);
    EXPECT_EQ(f.size(), c.front) << c.what;
    EXPECT_EQ(b.size(), c.back) << c.what;
  }
  // The straddling pieces keep the input's orientation and cover its area.
  std::vector<CTriangle> f, b;
  CTriangle t{V(0, 0, -1), V(1, 0, 1), V(0, 1, 1)};
  SplitTriangle(-1.0f, t, CPlane{0, 0, 1, 0}, f, b);
  CVector n0 = cross(t.p1 - t.p0, t.p2 - t.p0);
  float area = 0;
  for (auto* side : {&f, &b})
    for (const CTriangle& x : *side) {
      CVector n = cross(x.p1 - x.p0, x.p2 - x.p0);
      EXPECT_GT(dot(n, n0), 0);
      area += std::sqrt(n.NormeCarree());
    }
  EXPECT_NEAR(area, std::sqrt(n0.NormeCarree()), 1e-4f);
  // The two pieces on A and B's side share the edge QA-B.
  EXPECT_EQ(f[0].p0.x, f[1].p0.x);
  EXPECT_EQ(f[0].p2.y, f[1].p1.y);
}

TEST(TestSurface, SidesOfAGroup) {
  CList<CTriangles> l;
  Slab(l, 0);
  Slab(l, 1);
  Slab(l, -1);
  Slab(l, 0, 1);
  CTriangles* s = &l[0]->data;
  EXPECT_EQ(TestSurface(s, &l[1]->data), 1);
  EXPECT_EQ(TestSurface(s, &l[2]->data), 2);
  EXPECT_EQ(TestSurface(s, &l[3]->data), 2);  // side groups always answer 2
  CTriangles* across = shadow::NewGroup(l, V(1, 0, 0), V(0, 0, 0), 0);
  across->triangles.Add({V(0, 0, -1), V(0, 1, 1), V(0, 0, 1)});
  EXPECT_EQ(TestSurface(s, across), 3);
}

TEST(Duplicate, CopiesShareTreesAndFreeLeavesThemAlone) {
  CBSPLight base, copy;
  CList<CTriangles> groups;
  Slab(groups, 0);
  CVector light{};
  base.Add(&groups, light);
  copy.Duplicate(&base);
  copy.Duplicate(nullptr);  // no source: unchanged
  EXPECT_TRUE(copy.shared);
  EXPECT_EQ(copy.trees.first->data, base.trees.first->data);
  copy.Free();
  EXPECT_FALSE(copy.shared);
  EXPECT_EQ(copy.trees.count, 0);
  EXPECT_FALSE(base.Lighted(V(0, 0, 1)));  // still usable
}

// ---- the stream ----

std::vector<uint8_t> Save(CBSPLight& bsp) {
  CDataContainer c;
  c.setRaw();
  EXPECT_TRUE(bsp.SaveBsp(&c));
  uint8_t* d = c.getData();
  return std::vector<uint8_t>(d, d + c.getLength());
}

bool Load(CBSPLight& bsp, const std::vector<uint8_t>& bytes, const char** why) {
  CDataReader r;
  r.setRaw();
  if (!bytes.empty() && r.get(bytes.data(), (uint32_t)bytes.size()) != 0) return false;
  return bsp.LoadBsp(&r, why);
}

void ExpectSameTree(const CBSPLightNode* a, const CBSPLightNode* b) {
  std::vector<std::pair<const CBSPLightNode*, const CBSPLightNode*>> stack{{a, b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (!x) continue;
    EXPECT_EQ(x->type, y->type);
    EXPECT_EQ(x->tag, y->tag);
    if (x->type == BSP_SPLIT) {
      EXPECT_EQ(x->a, y->a);
      EXPECT_EQ(x->b, y->b);
      EXPECT_EQ(x->c, y->c);
      EXPECT_EQ(x->d, y->d);
    }
    stack.push_back({x->front, y->front});
    stack.push_back({x->back, y->back});
  }
}

TEST(Stream, SavedTreesReloadWithTheSameNodes) {
  CBSPLight bsp;
  std::vector<shadow::Box> boxes = {{V(-1, 0, -1), V(1, 1, 1)}, {V(2, 2, 2), V(3, 2.2f, 4)}};
  shadow::BuildLight(bsp, boxes, V(0, 10, 0), false);
  CList<CTriangles> none;
  CVector l{};
  bsp.Add(&none, l);  // an empty tree is written with no nodes
  std::vector<uint8_t> bytes = Save(bsp);
  CBSPLight back;
  const char* why = nullptr;
  ASSERT_TRUE(Load(back, bytes, &why)) << why;
  // The empty tree adds nothing on reading.
  ASSERT_EQ(back.trees.count, 2);
  ExpectSameTree(bsp.trees[0]->data, back.trees[0]->data);
  ExpectSameTree(bsp.trees[1]->data, back.trees[1]->data);
  EXPECT_EQ(Save(back).size() + 2, bytes.size());
}

// A stream of one tree from raw node records.
struct RawNode {
  uint8_t type, tag;
  uint16_t front, back;
};

std::vector<uint8_t> Stream(const std::vector<RawNode>& nodes, int declared = -1) {
  std::vector<uint8_t> b;
  auto u16 = [&](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  u16(1);
  u16(uint16_t(declared < 0 ? (int)nodes.size() : declared));
  for (const RawNode& n : nodes) {
    b.push_back(n.type);
    b.push_back(n.tag);
    u16(n.front);
    u16(n.back);
    if (n.front != 0xFFFF || n.back != 0xFFFF) {
      float plane[4] = {0, 0, 1, 0};
      uint8_t raw[16];
      memcpy(raw, plane, 16);
      b.insert(b.end(), raw, raw + 16);
    }
  }
  return b;
}

TEST(Stream, RefusedStreamsWithTheirReasons) {
  const uint16_t N = 0xFFFF;
  std::vector<uint8_t> big(4, 0);
  big[0] = 1;
  big[2] = 0x31;  // 30001 nodes
  big[3] = 0x75;
  std::vector<uint8_t> shortNode = Stream({{255, 0, 1, 2}, {0, 0, N, N}, {1, 0, N, N}});
  shortNode.resize(shortNode.size() - 3);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "the stream ends before the tree count"},
      {"no node count", {1, 0}, "the stream ends before a tree's node count"},
      {"over 30000 nodes", big, "a tree has more than 30000 nodes"},
      {"count above the data", Stream({{1, 0, N, N}}, 40), "the stream ends inside a tree"},
      {"truncated node", shortNode, "the stream ends inside a node"},
      {"unknown type", Stream({{7, 0, N, N}}), "a node has an unknown type"},
      {"split without back", Stream({{255, 0, 1, N}, {0, 0, N, N}}),
       "a split node lacks a child or a leaf has one"},
      {"leaf with a child", Stream({{0, 0, 1, N}, {0, 0, N, N}}),
       "a split node lacks a child or a leaf has one"},
      {"child outside", Stream({{255, 0, 1, 9}, {0, 0, N, N}}), "a child number lies outside the tree"},
      {"cycle to the root", Stream({{255, 0, 1, 2}, {255, 0, 0, 2}, {1, 0, N, N}}),
       "a child comes before its parent"},
      {"self loop", Stream({{255, 0, 0, 1}, {1, 0, N, N}}), "a child comes before its parent"},
      {"shared child", Stream({{255, 0, 1, 1}, {1, 0, N, N}}), "a node is the child of two nodes"},
      {"unreached node", Stream({{255, 0, 1, 2}, {0, 0, N, N}, {1, 0, N, N}, {1, 0, N, N}}),
       "a node is not reached from the root"},
  };
  for (const Case& c : cases) {
    CBSPLight bsp;
    const char* why = nullptr;
    EXPECT_FALSE(Load(bsp, c.bytes, &why)) << c.what;
    EXPECT_STREQ(why, c.reason) << c.what;
    EXPECT_EQ(bsp.trees.count, 0) << c.what;
  }
  // A sound stream of the same shape loads.
  CBSPLight ok;
  const char* why = nullptr;
  EXPECT_TRUE(Load(ok, Stream({{255, 3, 1, 2}, {0, 0, N, N}, {1, 0, N, N}}), &why)) << why;
  EXPECT_FALSE(ok.Lighted(V(0, 0, 1)));
}

TEST(Stream, SaveRefusesTreesBeyondSixteenBitNumbers) {
  CBSPLight bsp;
  bsp.trees.Add(Chain(16384));  // 32,769 nodes
  CDataContainer c;
  EXPECT_FALSE(bsp.SaveBsp(&c));
  EXPECT_EQ(c.getLength(), 0u);
}

// ---- queries ----

TEST(Queries, EdgeCasesOfThePointAndSegmentQueries) {
  CBSPLight empty;
  EXPECT_TRUE(empty.Lighted(V(0, 0, 0)));
  EXPECT_FALSE(CBSPLight::RootLight(nullptr, V(0, 0, 0)));
  EXPECT_TRUE(CBSPLight::RootShadow(nullptr, V(0, 0, 0)));
  CBSPLight bsp;
  CList<CTriangles> g;
  Slab(g, 0);
  CVector light{};
  bsp.Add(&g, light);
  CBSPLightNode* r = bsp.trees.first->data;
  // Exactly SMALLF behind the plane still counts as in front.
  EXPECT_FALSE(bsp.Lighted(V(0, 0, -SMALLF)));
  EXPECT_TRUE(bsp.Lighted(V(0, 0, -3 * SMALLF)));
  EXPECT_TRUE(__RootShadow(r, V(0, 0, 0), V(1, 0, 0)));  // on the plane: front
  EXPECT_TRUE(__RootShadow(r, V(0, 0, -1), V(0, 0, 1)));
  EXPECT_FALSE(__RootShadow(r, V(0, 0, -1), V(1, 0, -1)));
  // Tag-0 planes do not decide: a lit leaf is reachable.
  EXPECT_TRUE(CBSPLight::RootExtShadowVolume(r, V(0, 0, 5)));
  // Two trees: the second decides when the first says lit.
  CList<CTriangles> g2;
  CTriangles* s = shadow::NewGroup(g2, V(1, 0, 0), V(2, 0, 0), 1);
  s->triangles.Add({V(2, 0, 0), V(2, 1, 0), V(2, 0, 1)});
  bsp.Add(&g2, light);
  EXPECT_FALSE(bsp.Lighted(V(3, 0, -1)));
  EXPECT_TRUE(bsp.Lighted(V(1, 0, -1)));
}

TEST(Queries, QuadAndObjectSamples) {
  CBSPLight bsp;
  CList<CTriangles> g;
  Slab(g, 0);
  CVector light{};
  bsp.Add(&g, light);
  CBSPLightNode* r = bsp.trees.first->data;
  // A zero-area quad is still sampled (16 x 16 points).
  EXPECT_TRUE(CBSPLight::RootShadowedQuad(r, V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1)));
  EXPECT_FALSE(CBSPLight::RootShadowedQuad(r, V(0, 0, -1), V(1, 0, -1), V(1, 1, -1), V(0, 1, -1)));
  // The samples stay off the far edges: a quad whose far side touches the
  // shadow is lit.
  EXPECT_FALSE(CBSPLight::RootShadowedQuad(r, V(0, 0, -1), V(0, 0, -1), V(0, 0, 0), V(0, 0, 0)));
  EXPECT_TRUE(CBSPLight::RootShadowedQuad(nullptr, V(0, 0, -1), V(0, 0, -1), V(0, 0, 0), V(0, 0, 0)));

  CObject3D o;
  o.Init(2, 0);
  memset((void*)o.Vertices, 0, 2 * sizeof(CVertex));
  o.Vertices[0].Stok = V(0, 0, -2);
  o.Vertices[1].Stok = V(0, 0, -0.5f);
  EdgeListD edges;
  edges.Init(4);
  edges.AddEdge(0, 1);
  o.EdgesD = &edges;
  EXPECT_FALSE(CBSPLight::ObjectInShadow(r, &o));
  EXPECT_TRUE(CBSPLight::ObjectInShadow(nullptr, &o));
  o.Vertices[1].Stok = V(0, 0, 0.5f);
  EXPECT_TRUE(CBSPLight::ObjectInShadow(r, &o));
  o.EdgesD = nullptr;
  EXPECT_FALSE(CBSPLight::ObjectInShadow(nullptr, &o));  // no edges
  o.Free();
}

CObject3D* BoxObject(CVector lo, CVector hi) {
  std::vector<CVector> p;
  std::vector<int> t;
  shadow::BoxMesh({lo, hi}, p, t);
  CObject3D* o = new CObject3D;
  o->Init((int)p.size(), (int)t.size() / 3);
  memset((void*)o->Vertices, 0, sizeof(CVertex) * p.size());
  memset((void*)o->Faces, 0, sizeof(CFace) * (t.size() / 3));
  for (size_t i = 0; i < p.size(); i++) o->Vertices[i].Stok = p[i];
  for (int f = 0; f < o->nFaces; f++) o->Faces[f].Init(t[3 * f], t[3 * f + 1], t[3 * f + 2]);
  o->SetFaces();
  return o;
}

TEST(Queries, BoxPreTest) {
  CBSPLight bsp;
  std::vector<shadow::Box> boxes = {{V(-1, 4, -1), V(1, 5, 1)}};
  shadow::BuildLight(bsp, boxes, V(0, 10, 0), false);
  CBSPLightNode* r = bsp.trees.first->data;
  CVector unused{};
  struct Case {
    CVector lo, hi;
    bool shadowed;
  } cases[] = {
      {V(-0.5f, 0, -0.5f), V(0.5f, 1, 0.5f), true},   // right under the occluder
      {V(5, 0, 5), V(6, 1, 6), false},                 // far to the side
      {V(-0.2f, 7, -0.2f), V(0.2f, 8, 0.2f), false},  // between the light and the occluder
      {V(-9, 0, -0.1f), V(9, 1, 0.1f), true},          // crosses the shadow only in its middle
  };
  for (const Case& c : cases) {
    CObject3D* box = BoxObject(c.lo, c.hi);
    EXPECT_EQ(bsp.TestIfShadowsExt(box, r, unused), c.shadowed) << c.lo.x << " " << c.lo.y;
    EXPECT_EQ(bsp.vertices.count, 0);
    box->Free();
    delete box;
  }
}

// Lighted against Embree: for random points away from every plane, lit
// equals "the segment to the light is not blocked".
TEST(LightedAgainstEmbree, BoxesAndSlabsUnderAPointLightAndTheSun) {
  std::vector<shadow::Box> boxes = {{V(-1, 2, -1), V(1, 3, 1)},
                                    {V(2, 1, -3), V(3.5f, 4, -2)},
                                    {V(-4, 5, 1), V(-1, 5.1f, 4)}};  // a slab
  shadow::EmbreeScene embree(boxes);
  struct Light {
    CVector v;
    bool directional;
  } lights[] = {{V(0.5f, 10, 0.3f), false}, {V(0.3f, -1, 0.2f), true}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> ux(-8, 8), uy(-1, 8);
  for (const Light& l : lights) {
    CBSPLight bsp;
    shadow::BuildLight(bsp, boxes, l.v, l.directional);
    int checked = 0, shadowed = 0;
    for (int i = 0; i < 5000; i++) {
      CVector p = V(ux(rng), uy(rng), ux(rng));
      if (shadow::BoundaryDistance(bsp, p) < 1e-3f) continue;
      bool occluded = embree.Occluded(p, l.v, l.directional);
      ASSERT_EQ(bsp.Lighted(p), !occluded) << p.x << " " << p.y << " " << p.z;
      checked++;
      shadowed += occluded;
    }
    EXPECT_GT(checked, 4500);
    EXPECT_GT(shadowed, 100);  // the scene shadows a fair part of the space
  }
}

}  // namespace
