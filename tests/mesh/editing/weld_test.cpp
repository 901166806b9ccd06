#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/threadbudget.h"
#include "mesh/editing/weld_into.h"
#include "mesh/object3d.h"
#include "mesh/weld.h"
#include "tests/mesh/fixtures.h"

using fx::V;

// The weld class of every (reordered) source vertex after a weld.
static std::vector<int> WeldClasses(const CObject3D* src) {
  std::vector<int> cls(src->nVertices);
  for (int j = 0; j < src->nVertices; j++) {
    int rep;
    memcpy(&rep, &src->Vertices[j].Mass, 4);
    cls[j] = src->Vertices[rep < 0 ? j : rep].Fixed;
  }
  return cls;
}

static CObject3D* RepeatedCloud(int points, uint32_t seed) {
  fx::Rng r(seed);
  std::vector<CVector> base;
  for (int i = 0; i < points; i++) base.push_back(V(10 * r.next(), 10 * r.next(), 10 * r.next()));
  std::vector<CVector> p;
  for (int i = 0; i < points; i++) {
    int copies = 1 + (int)(3 * r.next());
    for (int k = 0; k < copies; k++) p.push_back(base[(i * 7919 + k * 104729) % points]);
  }
  std::vector<int> idx;
  for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  return fx::Make(p, idx);
}

TEST(Weld, ExactPositionWeldMatchesMeshoptimizer) {
  struct Case { const char* name; CObject3D* mesh; } cases[] = {
      {"soup 40", fx::Soup(40)},
      {"soup over 65536 distinct", fx::Soup(300, 3.0f)},
      {"repeated cloud", RepeatedCloud(20000, 5)},
  };
  for (Case& c : cases) {
    CObject3D* o = c.mesh;
    CObject3D* w = o->ConvertLinear(1);
    // meshoptimizer on the same positions in the order the weld left them.
    std::vector<float> pos(3 * (size_t)o->nVertices);
    for (int i = 0; i < o->nVertices; i++) memcpy(&pos[3 * i], &o->Vertices[i].Stok, 12);
    std::vector<unsigned> remap(o->nVertices);
    size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, o->nVertices, pos.data(), o->nVertices, 12);
    EXPECT_EQ((size_t)w->nVertices, unique) << c.name;
    if (std::string(c.name) == "soup over 65536 distinct") {
      EXPECT_GT(unique, 65536u);
    }
    // Same partition: classes map one to one onto meshoptimizer's.
    std::vector<int> ours = WeldClasses(o);
    std::vector<int> toMeshopt(w->nVertices, -1);
    int mismatches = 0;
    for (int j = 0; j < o->nVertices; j++) {
      int& m = toMeshopt[ours[j]];
      if (m < 0) m = (int)remap[j];
      mismatches += m != (int)remap[j];
    }
    EXPECT_EQ(mismatches, 0) << c.name;
    // Closed-up soup: every face of the welded grid keeps three corners.
    if (strncmp(c.name, "soup", 4) == 0) {
      EXPECT_EQ(w->nFaces, o->nFaces) << c.name;
    }
    fx::Release(w);
    fx::Release(o);
  }
}

TEST(Weld, ChainsJoinRepresentativesOnlyInTheSimpleWelds) {
  std::vector<CVector> p = {V(0, 0, 0), V(0.003f, 0, 0), V(0.006f, 0, 0)};
  CObject3D* o = fx::Make(p, {});
  CObject3D* a = o->ConvertLinear(1);
  EXPECT_EQ(a->nVertices, 1);
  CObject3D* b = o->ConvertLinearSimple(310);  // distance below 0.0031
  EXPECT_EQ(b->nVertices, 2);
  fx::Release(a);
  fx::Release(b);
  fx::Release(o);
}

TEST(Weld, TagsMappingAndCollapsedFaces) {
  // Two triangles meeting along an edge through split vertices.
  std::vector<CVector> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
  struct Case { int tag1; float map; int wantV; } cases[] = {{0, 0, 4}, {1, 0, 6}, {0, 0.5f, 6}};
  for (const Case& c : cases) {
    CObject3D* o = fx::Make(p, {0, 1, 2, 3, 4, 5});
    o->Faces[1].tag = c.tag1;
    for (int i = 3; i < 6; i++) o->Vertices[i].Map.Init(c.map, 0);
    CObject3D* w = o->ConvertLinear(1);
    EXPECT_EQ(w->nVertices, c.wantV) << c.tag1 << " " << c.map;
    EXPECT_EQ(w->nFaces, 2);
    fx::Release(w);
    fx::Release(o);
  }
  // A face whose two corners merge is dropped; a tiny one stays.
  CObject3D* o = fx::Make({V(0, 0, 0), V(0.001f, 0, 0), V(0, 1, 0), V(1, 0, 0), V(1, 0.01f, 0), V(2, 0, 0)},
                          {0, 1, 2, 3, 4, 5});
  CObject3D* w = o->ConvertLinear(1);
  EXPECT_EQ(w->nFaces, 1);
  EXPECT_EQ(w->nVertices, 5);
  fx::Release(w);
  fx::Release(o);
}

TEST(Weld, LightmapNumbersKeepCoincidentVerticesApart) {
  std::vector<CVector> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
  for (int nl : {0, 3}) {
    CObject3D* o = fx::Make(p, {0, 1, 2, 3, 4, 5});
    o->Faces[1].nL = nl;
    CObject3D* w = o->ConvertLinearNTLV(1000);
    EXPECT_EQ(w->nVertices, nl == 0 ? 4 : 6);
    EXPECT_EQ(w->Name[0], 0);
    fx::Release(w);
    fx::Release(o);
  }
}

TEST(Weld, KeyedWeldsOwnTheirKeysAndText) {
  std::vector<CVector> p = {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(1, 0, 0), V(1, 1, 0), V(0, 1, 0)};
  for (int variant = 0; variant < 2; variant++) {
    CObject3D* o = fx::Make(p, {0, 1, 2, 3, 4, 5});
    strcpy(o->Name, "keyed");
    o->AllocKeys(2);
    for (int k = 0; k < 2; k++)
      for (int i = 0; i < 6; i++) o->Keys[k][i].Stok = V(p[i].x, p[i].y, (float)k * p[i].x);
    o->AnimString = (char*)calloc(8, 1);
    memcpy(o->AnimString, "k0\0k1", 6);
    CObject3D* w = variant ? o->ConvertLinearSimple_m(SMALLF, 0.001f) : o->ConvertLinearSimple(1);
    ASSERT_EQ(w->nVertices, 4);
    ASSERT_EQ(w->nKeys, 2);
    EXPECT_NE(w->AnimString, o->AnimString);
    EXPECT_EQ(0, memcmp(w->AnimString, "k0\0k1\0", 6));
    EXPECT_STREQ(w->Name, "keyed");
    EXPECT_EQ(w->Faces[0].mp1.x, 0.0f);
    // Key 1 leans the mesh: its normals differ from key 0's.
    EXPECT_GT(std::fabs(w->Keys[1][0].Norm.x - w->Keys[0][0].Norm.x), 0.1f);
    fx::Release(w);
    fx::Release(o);  // the source still owns its own text
  }
}

TEST(Weld, EmptySourcesGiveEmptyResults) {
  CObject3D o;
  o.Status = 3;
  CObject3D* w = o.ConvertLinear(1);
  EXPECT_EQ(w->nVertices, 0);
  EXPECT_EQ(w->Status, 3);
  fx::Release(w);
}

TEST(ReorderYFaces, WritesVertexKeysAndWindow) {
  CObject3D* g = fx::Soup(12);  // 864 vertices
  int w = g->ReorderYFaces();
  EXPECT_GT(w, 0);
  for (int i = 0; i < g->nVertices; i++) EXPECT_FLOAT_EQ(g->Vertices[i].Mass, g->Vertices[i].Stok.x);
  // A zero-length edge makes the factor 1.
  CObject3D* z = fx::Soup(12);
  z->Vertices[z->Faces[0].n1].Stok = z->Vertices[z->Faces[0].n0].Stok;
  int wz = z->ReorderYFaces();
  EXPECT_GT(wz, 0);
  EXPECT_LE(wz, 4 * z->nFaces);
  fx::Release(z);
  fx::Release(g);
}

// A large mesh welds on several threads with exactly the result of one
// thread: near points in chains (within the tolerance of a neighbour, not of
// the first), exact copies and a NaN vertex, with and without the rule that
// only representatives can be joined.
TEST(Weld, ThreadsGiveTheResultOfOneThread) {
  fx::Rng r(11);
  std::vector<CVector> p;
  for (int i = 0; i < 100000; i++) {
    CVector c = V(20 * r.next(), 2 * r.next(), 2 * r.next());
    p.push_back(c);
    p.push_back(V(c.x + 0.002f, c.y, c.z));
    p.push_back(V(c.x + 0.004f, c.y, c.z));
    if (i % 3 == 0) p.push_back(c);
  }
  p[5000].x = NAN;
  std::vector<int> idx;
  for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  CObject3D* o = fx::Make(p, idx);
  int w = o->ReorderY();
  ASSERT_LT(2 * w, o->nVertices / 8) << "window small enough for chunks";
  for (bool onlyReps : {false, true}) {
    WeldRule rule;
    rule.posTol2 = 0.0025f * 0.0025f;
    rule.onlyRepresentatives = onlyReps;
    std::vector<int> one, many;
    qor::set_thread_budget(1);
    int n1 = WeldVertices(o, w, rule, one);
    qor::set_thread_budget(4);
    int n4 = WeldVertices(o, w, rule, many);
    qor::set_thread_budget(0);
    EXPECT_EQ(n1, n4) << onlyReps;
    EXPECT_EQ(one, many) << onlyReps;
    // One class per centre, or two where the end of a chain cannot join;
    EXPECT_NEAR(n1, onlyReps ? 200000 : 100000, 1000) << onlyReps;  // a few centres lie close
  }
  fx::Release(o);
}

// Chains of joins that cross every chunk of the threaded weld, with chunks
// shorter than the window: vertex i lies 0.002 from vertex i - 75,000 (and
// 0.004 from i - 150,000, outside the tolerance), so each of the 75,000
// classes chains through all ten 75,000-vertex chunks.
TEST(Weld, ChainsAcrossChunksShorterThanTheWindow) {
  const int stride = 75000, layers = 10;
  fx::Rng r(23);
  std::vector<CVector> base;
  for (int i = 0; i < stride; i++) base.push_back(V(10 * r.next(), 10 * r.next(), 10 * r.next()));
  std::vector<CVector> p;
  for (int g = 0; g < layers; g++)
    for (const CVector& b : base) p.push_back(V(b.x + 0.002f * g, b.y, b.z));
  std::vector<int> idx;
  for (int i = 0; i + 2 < (int)p.size(); i += 3) idx.insert(idx.end(), {i, i + 1, i + 2});
  CObject3D* o = fx::Make(p, idx);
  const int window = 40000;  // a span of 80,000 places: above a chunk, below an eighth of the mesh
  WeldRule rule;
  rule.posTol2 = 0.0025f * 0.0025f;
  std::vector<int> one, many;
  qor::set_thread_budget(1);
  const int n1 = WeldVertices(o, window, rule, one);
  qor::set_thread_budget(layers);
  const int nMany = WeldVertices(o, window, rule, many);
  qor::set_thread_budget(0);
  EXPECT_EQ(n1, nMany);
  EXPECT_EQ(one, many);
  int chained = 0;  // vertices whose representative is their layer-0 vertex
  for (int i = stride; i < (int)p.size(); i++) chained += one[i] == i % stride;
  EXPECT_GT(chained, (layers - 1) * stride * 99 / 100);
  EXPECT_NEAR(n1, stride, stride / 100);
  fx::Release(o);
}

// A soup whose faces on either side of x = 0.5 carry maps one unit apart:
// the seam's vertices share positions but not maps. The weld with a map
// test, ordering and search as a caller runs them, gives meshoptimizer's
// classes over positions and maps, on one thread and on the pool (the soup
// is above the sizes that order and weld on several threads).
TEST(Weld, SeamsKeepTheirMapsApartAsMeshoptimizerDoes) {
  for (int budget : {1, 4}) {
    CObject3D* o = fx::Soup(150);
    const int n = o->nVertices;
    ASSERT_GE(n, 2 << 16);
    for (int f = 0; f < o->nFaces; f++) {
      CFace& face = o->Faces[f];
      const float side = face.v0->Stok.x + face.v1->Stok.x + face.v2->Stok.x < 1.5f ? 0.0f : 1.0f;
      for (CVertex* v : {face.v0, face.v1, face.v2}) v->Map.Init(v->Stok.x + side, v->Stok.z);
    }
    WeldRule rule;
    rule.posTol2 = 1e-12f;
    rule.mapTol2 = 1e-12f;
    std::vector<int> rep;
    qor::set_thread_budget(budget);
    const int window = o->ReorderY();
    const int nRep = WeldVertices(o, window, rule, rep);
    qor::set_thread_budget(0);
    // meshoptimizer on the positions and maps in the order the weld left them.
    std::vector<float> key(5 * (size_t)n);
    for (int i = 0; i < n; i++) {
      memcpy(&key[5 * (size_t)i], &o->Vertices[i].Stok, 12);
      memcpy(&key[5 * (size_t)i + 3], &o->Vertices[i].Map, 8);
    }
    std::vector<unsigned> remap((size_t)n);
    const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, n, key.data(), n, 20);
    // Without the seam the grid has 151 x 151 positions; the seam doubles a column.
    EXPECT_EQ(unique, 151u * 151u + 151u);
    EXPECT_EQ((size_t)nRep, unique) << budget;
    std::map<int, unsigned> toMeshopt;
    int mismatches = 0;
    for (int j = 0; j < n; j++) {
      const int cls = rep[j] < 0 ? j : rep[j];
      auto it = toMeshopt.emplace(cls, remap[j]).first;
      mismatches += it->second != remap[j];
    }
    EXPECT_EQ(mismatches, 0) << budget;
    fx::Release(o);
  }
}

// Equal meshes: counts, vertex records, face records with their links as
// places in their own vertex array, and the settings the weld copies.
static void ExpectSameMesh(const CObject3D* a, const CObject3D* b) {
  ASSERT_EQ(a->nVertices, b->nVertices);
  ASSERT_EQ(a->nFaces, b->nFaces);
  if (a->nVertices > 0) {
    EXPECT_EQ(memcmp(a->Vertices, b->Vertices, sizeof(CVertex) * (size_t)a->nVertices), 0);
  }
  for (int f = 0; f < a->nFaces; f++) {
    CFace x = a->Faces[f], y = b->Faces[f];
    ASSERT_EQ(x.v0 - a->Vertices, y.v0 - b->Vertices);
    ASSERT_EQ(x.v1 - a->Vertices, y.v1 - b->Vertices);
    ASSERT_EQ(x.v2 - a->Vertices, y.v2 - b->Vertices);
    x.v0 = x.v1 = x.v2 = y.v0 = y.v1 = y.v2 = nullptr;
    ASSERT_EQ(memcmp(&x, &y, sizeof x), 0) << "face " << f;
  }
  EXPECT_EQ(a->Status, b->Status);
  EXPECT_EQ(memcmp(&a->Rot, &b->Rot, sizeof a->Rot), 0);
  EXPECT_EQ(memcmp(&a->Coo, &b->Coo, sizeof a->Coo), 0);
}

// The weld into a kept mesh gives ConvertLinearSimple's mesh and marks the
// source the same way, build after build, as the kept arrays grow, hold
// more than needed, and an empty result comes between.
TEST(Weld, KeptMeshBuildsAsTheSimpleWeld) {
  WeldedScratch scratch;
  const int sizes[] = {3000, 400, 0, 9000, 9000};
  uint32_t seed = 5;
  for (int points : sizes) {
    CObject3D* a = points ? RepeatedCloud(points, seed++) : fx::Make({}, {});
    if (points) {
      a->Rot = V(10, 20, 30);
      a->Status = 3;
      // Some faces collapse, some vertices stand just off their copies.
      for (int i = 0; i < a->nVertices; i += 11) a->Vertices[i].Stok.x += 0.004f;
    }
    CObject3D* b = a->Duplicate2();
    CObject3D* want = a->ConvertLinearSimple(1000);
    CObject3D* got = ConvertLinearSimpleInto(b, 1000, scratch);
    SCOPED_TRACE(points);
    ExpectSameMesh(want, got);
    ExpectSameMesh(a, b);
    fx::Release(want);
    fx::Release(a);
    fx::Release(b);
  }
}

// The welded mesh as it is built from zeroed arrays: whole records
// assigned, corners renumbered, links set afterwards, normals recomputed;
// the source takes the same work values as BuildWelded writes.
static CObject3D* ZeroedBuild(CObject3D* src, const std::vector<int>& rep, int nRep, const WeldBuild& how) {
  const int n = src->nVertices;
  CObject3D* r = new CObject3D;
  r->nVertices = nRep;
  r->Vertices = nRep ? new CVertex[nRep] : nullptr;
  if (nRep) memset(static_cast<void*>(r->Vertices), 0, sizeof(CVertex) * nRep);
  std::vector<int> remap(n);
  for (int j = 0, at = 0; j < n; j++) {
    const int m = rep[j];
    src->Vertices[j].mark = m < 0 ? 1 : 0;
    memcpy(&src->Vertices[j].Mass, &m, 4);
    if (m >= 0) continue;
    remap[j] = at;
    src->Vertices[j].Fixed = at;
    CVertex& v = r->Vertices[at++];
    if (how.plainVertices) {
      v = CVertex{};
      v.Stok = src->Vertices[j].Stok, v.Norm = src->Vertices[j].Norm;
      v.Map = src->Vertices[j].Map, v.Diffuse = src->Vertices[j].Diffuse;
    } else {
      v = src->Vertices[j];
    }
  }
  for (int j = 0; j < n; j++)
    if (rep[j] >= 0) remap[j] = remap[rep[j]];
  std::vector<CFace> kept;
  for (int i = 0; i < src->nFaces; i++) {
    CFace f = src->Faces[i];
    if (unsigned(f.n0) >= unsigned(n) || unsigned(f.n1) >= unsigned(n) || unsigned(f.n2) >= unsigned(n)) continue;
    f.n0 = remap[f.n0], f.n1 = remap[f.n1], f.n2 = remap[f.n2];
    if (how.dropCollapsed && (f.n0 == f.n1 || f.n1 == f.n2 || f.n0 == f.n2)) continue;
    if (how.clearCornerMaps) memset(&f.mp0, 0, 3 * sizeof(CVector2));
    kept.push_back(f);
  }
  r->nFaces = (int)kept.size();
  r->Faces = kept.empty() ? nullptr : new CFace[kept.size()];
  if (!kept.empty()) {
    memset(static_cast<void*>(r->Faces), 0, sizeof(CFace) * kept.size());
    for (size_t i = 0; i < kept.size(); i++) r->Faces[i] = kept[i];
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  return r;
}

// Leaves the bytes b in the allocator's free memory for blocks of these
// sizes, so that an array the weld takes next may start dirty.
static void DirtyFreeBlocks(std::initializer_list<size_t> sizes, unsigned char b) {
  for (size_t s : sizes) {
    if (!s) continue;
    void* p = malloc(s);
    memset(p, b, s);
    free(p);
  }
}

// Random soups of a few grid positions: repeated and tied positions, NaN
// coordinates, faces with repeated corners and one naming no vertex, and
// every other field set. The built mesh equals, byte for byte, the one
// built from zeroed arrays, for every build setting, though the allocator
// hands over dirty memory.
TEST(Weld, BuildWritesEveryByteAsFromZeroedArrays) {
  const WeldBuild builds[] = {
      WeldBuild{},
      WeldBuild{true, true, false, false},
      WeldBuild{false, false, false, false},
      WeldBuild{true, false, false, true},
  };
  for (uint32_t seed = 1; seed <= 40; seed++) {
    fx::Rng r(seed);
    const int n = 30 + (int)(400 * r.next());
    std::vector<CVector> p;
    for (int i = 0; i < n; i++) {
      float c[3];
      for (float& x : c) x = (float)(int)(5 * r.next()) * 0.5f + (r.next() < 0.3f ? 0.0004f : 0.0f);
      if (r.next() < 0.02f) c[(int)(3 * r.next())] = std::nanf("");
      p.push_back(V(c[0], c[1], c[2]));
    }
    std::vector<int> idx;
    for (int f = 0; f < n / 2; f++)
      for (int k = 0; k < 3; k++) idx.push_back(r.next() < 0.05f ? idx.empty() ? 0 : idx.back() : (int)(n * r.next()));
    CObject3D* a = fx::Make(p, idx);
    a->Faces[0].n2 = n;  // names no vertex: dropped
    for (int i = 0; i < n; i++) {
      CVertex& v = a->Vertices[i];
      v.Map.Init((float)(int)(2 * r.next()), 0.25f);
      v.Norm = V(r.next(), r.next(), 1);
      v.SetDiffuse(r.next(), r.next(), r.next(), 1);
      v.tag = (int)(100 * r.next());
      v.Map2.Init(r.next(), r.next());
    }
    for (int f = 0; f < a->nFaces; f++) {
      CFace& face = a->Faces[f];
      face.tag = (int)(7 * r.next());
      face.nL = (int)(9 * r.next());
      face.mp0.Init(r.next(), 1), face.mp1.Init(2, r.next()), face.mp2.Init(r.next(), 3);
      face.nT = (short)(5 * r.next());
      face.attr = 3;
      face.SetDiffuse(1, r.next(), 0, 1);
    }
    for (const WeldBuild& how : builds) {
      CObject3D* b = a->Duplicate2();
      CObject3D* c = a->Duplicate2();
      WeldRule rule;
      rule.posTol2 = 0.001f * 0.001f;
      rule.mapTol2 = r.next() < 0.5f ? 0.01f : -1;
      std::vector<int> rep;
      const int nRep = WeldVertices(b, n, rule, rep);
      DirtyFreeBlocks({sizeof(CVertex) * nRep, sizeof(CFace) * b->nFaces}, 0xA5);
      CObject3D* got = BuildWelded(b, rep, nRep, how);
      CObject3D* want = ZeroedBuild(c, rep, nRep, how);
      SCOPED_TRACE(testing::Message() << "seed " << seed << " drop " << how.dropCollapsed << " plain "
                                      << how.plainVertices);
      ASSERT_EQ(got->nVertices, want->nVertices);
      ASSERT_EQ(got->nFaces, want->nFaces);
      EXPECT_LT(got->nFaces, a->nFaces);
      if (nRep) {
        EXPECT_EQ(memcmp(got->Vertices, want->Vertices, sizeof(CVertex) * nRep), 0);
      }
      for (int f = 0; f < got->nFaces; f++) {
        CFace g = got->Faces[f];
        const CFace& w = want->Faces[f];
        // Links point into each mesh's own array: compared as indices.
        ASSERT_EQ(g.v0 - got->Vertices, w.v0 - want->Vertices);
        ASSERT_EQ(g.v1 - got->Vertices, w.v1 - want->Vertices);
        ASSERT_EQ(g.v2 - got->Vertices, w.v2 - want->Vertices);
        g.v0 = w.v0, g.v1 = w.v1, g.v2 = w.v2;
        ASSERT_EQ(memcmp(&g, &w, sizeof g), 0) << "face " << f;
      }
      EXPECT_EQ(memcmp(b->Vertices, c->Vertices, sizeof(CVertex) * n), 0);
      fx::Release(got);
      fx::Release(want);
      fx::Release(b);
      fx::Release(c);
    }
    fx::Release(a);
  }
}
