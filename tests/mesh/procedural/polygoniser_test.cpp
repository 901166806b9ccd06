// The marching-tetrahedra polygoniser on a sampled field: the reference
// sphere's exact counts, closure, winding, mirroring and the two cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "mesh/procedural/polygoniser.h"

namespace {

// A field sampled on the grid of cells 0..n-1 at the polygoniser's step.
struct FieldMesher : CPolygoniser {
  std::function<float(const CVector&)> f;
  float Sample(const CVector& p) override { return f(p); }
  void Run(int n) {
    for (int a = 0; a < 3; a++) start[a] = 0, end[a] = n;
    grid.resize((size_t)(n + 1) * (n + 1) * (n + 1));
    for (int z = 0; z <= n; z++)
      for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++) {
          CVector p;
          p.Init((float)x * step, (float)y * step, (float)z * step);
          grid[(size_t)x + (size_t)(n + 1) * ((size_t)y + (size_t)(n + 1) * (size_t)z)] = f(p);
        }
    Polygonise();
  }
};

using Key = std::tuple<float, float, float>;
Key KeyOf(const CVector& p) { return {p.x, p.y, p.z}; }

CVector Sub(const CVector& a, const CVector& b) {
  CVector r;
  r.Init(a.x - b.x, a.y - b.y, a.z - b.z);
  return r;
}

// Counts triangles whose normal (p1 - p0) x (p2 - p0) points away from
// higher field values (checked with a short step from the centroid), and
// directed position edges not matched once by their reverse.
void Check(FieldMesher& m, int& wrongWay, int& unpaired) {
  wrongWay = unpaired = 0;
  std::map<std::pair<Key, Key>, int> uses;
  for (int t = 0; t < m.TriangleCount(); t++) {
    const CVector* p[3];
    for (int c = 0; c < 3; c++) p[c] = &m.vertices[m.triangles[3 * t + c]];
    CVector u = Sub(*p[1], *p[0]), v = Sub(*p[2], *p[0]);
    float nx = u.y * v.z - u.z * v.y, ny = u.z * v.x - u.x * v.z, nz = u.x * v.y - u.y * v.x;
    float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 1e-12f) {
      CVector g, h;
      g.Init((p[0]->x + p[1]->x + p[2]->x) / 3, (p[0]->y + p[1]->y + p[2]->y) / 3, (p[0]->z + p[1]->z + p[2]->z) / 3);
      float e = 0.05f / len;
      h.Init(g.x + nx * e, g.y + ny * e, g.z + nz * e);
      CVector l;
      l.Init(g.x - nx * e, g.y - ny * e, g.z - nz * e);
      wrongWay += m.f(h) < m.f(l);
    }
    for (int c = 0; c < 3; c++) uses[{KeyOf(*p[c]), KeyOf(*p[(c + 1) % 3])}]++;
  }
  for (const auto& [e, n] : uses) {
    auto r = uses.find({e.second, e.first});
    unpaired += n != 1 || r == uses.end() || r->second != 1;
  }
}

TEST(Polygoniser, ReferenceSphereCountsClosureAndWinding) {
  FieldMesher m;
  m.L = 0;
  m.step = 1;
  m.K = 3;
  m.T = 0.00001f;
  m.f = [](const CVector& p) {
    float dx = p.x - 5.2f, dy = p.y - 4.9f, dz = p.z - 5.1f;
    return 3.3f - std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  m.Run(10);
  EXPECT_EQ(m.TriangleCount(), 964);
  EXPECT_EQ(m.VertexCount(), 552);
  std::set<Key> distinct;
  for (const CVector& v : m.vertices) distinct.insert(KeyOf(v));
  EXPECT_EQ(distinct.size(), 484u);
  int wrongWay, unpaired;
  Check(m, wrongWay, unpaired);
  EXPECT_EQ(wrongWay, 0);
  EXPECT_EQ(unpaired, 0);
}

// The lists grow past one entry per cell: a fine sphere in few cells.
TEST(Polygoniser, ListsGrowPastOneEntryPerCellAndWindingFollowsTheField) {
  for (float sign : {1.0f, -1.0f}) {
    FieldMesher m;
    m.L = 0;
    m.step = 1;
    m.f = [sign](const CVector& p) {
      float dx = p.x - 2.4f, dy = p.y - 2.45f, dz = p.z - 2.55f;
      return sign * (1.9f - std::sqrt(dx * dx + dy * dy + dz * dz));
    };
    m.Run(5);
    EXPECT_GT(m.TriangleCount(), 125);
    int wrongWay, unpaired;
    Check(m, wrongWay, unpaired);
    EXPECT_EQ(wrongWay, 0) << "sign " << sign;
    EXPECT_EQ(unpaired, 0) << "sign " << sign;
  }
}

TEST(Polygoniser, MirroringOfNeighbouringCubes) {
  FieldMesher m;
  struct Case {
    int i, j, k, mirror, corner0;  // corner 0's initial corner after mirroring
  };
  for (Case c : {Case{0, 0, 0, 0, 0}, Case{1, 0, 0, 1, 4}, Case{1, 1, 0, 0, 6}, Case{-3, 0, 1, 0, 5}}) {
    m.MirrorCorners(c.i, c.j, c.k);
    EXPECT_EQ(m.mirror, c.mirror);
    EXPECT_EQ(4 * m.X[0] + 2 * m.Y[0] + m.Z[0], c.corner0);
  }
}

// One corner above the level gives one triangle; two give two sharing their
// first vertex; a corner exactly at the level counts as above it, its
// crossings lying on the corner itself.
TEST(Polygoniser, TetrahedronCases) {
  FieldMesher m;
  m.f = [](const CVector&) { return 0.0f; };
  m.L = 0.5f;
  for (int c = 0; c < 8; c++) m.pos[c].Init((float)(c >> 2), (float)((c >> 1) & 1), (float)(c & 1));
  auto run = [&](std::initializer_list<float> v) {
    int c = 0;
    for (float x : v) m.value[c++] = x;
    m.vertices.clear(), m.tags.clear(), m.triangles.clear(), m.window = 0;
    memset(m.cache, -1, sizeof m.cache);
    m.CalcTetrahedron(0, 1, 4, 2);
  };
  run({1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(m.TriangleCount(), 1);
  run({1, 1, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(m.TriangleCount(), 2);
  EXPECT_EQ(m.triangles[0], m.triangles[3]);
  run({1, 0.5f, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(m.TriangleCount(), 2);
  EXPECT_EQ(m.triangles[0], m.triangles[3]);
  ASSERT_EQ(m.VertexCount(), 3);  // both crossings of the corner weld into one
  int atCorner = 0;
  for (const CVector& v : m.vertices) atCorner += v.x == m.pos[1].x && v.y == m.pos[1].y && v.z == m.pos[1].z;
  EXPECT_EQ(atCorner, 1);
}

// A mesher whose field may claim to depend on the point alone, and whose
// check drops some triangles, so both paths of the walk are seen.
struct PolyCaseMesher : FieldMesher {
  bool pure = false;
  bool PureField() const override { return pure; }
  bool ValidateQuad(int corner, int p0, int p1, int) override { return (corner + p0 + 2 * p1) % 3 != 0; }
  using CPolygoniser::Tetrahedron;
};

// The walk decides each cube's cases from its corners' sides at once: on a
// one-cube grid, for every pattern of corners and both mirrorings, with
// and without the triangle check, it gives the vertices and triangles that
// the tetrahedra worked one by one give.
TEST(Polygoniser, CubeCasesMatchTheTetrahedraOneByOne) {
  static const int tetrahedra[5][4] = {{4, 1, 7, 2}, {0, 1, 4, 2}, {5, 7, 4, 1}, {3, 1, 2, 7}, {6, 2, 4, 7}};
  int checked = 0;
  for (int s : {0, 1})
    for (bool validate : {false, true})
      for (int pattern = 1; pattern < 255; pattern++) {
        PolyCaseMesher a, b;
        float corner[8];
        for (int c = 0; c < 8; c++) corner[c] = (pattern >> c) & 1 ? 0.4f + 0.1f * (float)c : -0.3f - 0.07f * (float)c;
        // The trilinear field of the corner values over the cube [s, s + 1]^3.
        auto field = [&, s](const CVector& p) {
          float fx = p.x - (float)s, fy = p.y, fz = p.z;
          auto v = [&](int x, int y, int z) { return corner[4 * x + 2 * y + z]; };
          auto lx = [&](int y, int z) { return v(0, y, z) + fx * (v(1, y, z) - v(0, y, z)); };
          float y0 = lx(0, 0) + fy * (lx(1, 0) - lx(0, 0)), y1 = lx(0, 1) + fy * (lx(1, 1) - lx(0, 1));
          return y0 + fz * (y1 - y0);
        };
        a.f = b.f = field;
        a.L = b.L = 0;
        a.start[0] = b.start[0] = s, a.end[0] = b.end[0] = s + 1;
        a.end[1] = b.end[1] = a.end[2] = b.end[2] = 1;
        a.grid.resize(8);
        for (int x = 0; x < 2; x++)
          for (int y = 0; y < 2; y++)
            for (int z = 0; z < 2; z++) a.grid[(size_t)(x + 2 * (y + 2 * z))] = corner[4 * x + 2 * y + z];
        b.grid = a.grid;
        a.Polygonise(validate);
        b.MirrorCorners(s, 0, 0);
        for (int c = 0; c < 8; c++) {
          int gx = s + b.X[c], gy = b.Y[c], gz = b.Z[c];
          b.pos[c].Init((float)gx, (float)gy, (float)gz);
          b.cornerIndex[c] = (size_t)(gx - s) + 2 * ((size_t)gy + 2 * (size_t)gz);
          b.value[c] = b.grid[b.cornerIndex[c]];
        }
        memset(b.cache, -1, sizeof b.cache);
        for (const int* t : tetrahedra) {
          b.Tetrahedron(t[0], t[1], t[2], t[3], true, validate);
          b.Tetrahedron(t[1], t[2], t[0], t[3], false, validate);
          b.Tetrahedron(t[2], t[3], t[0], t[1], false, validate);
          b.Tetrahedron(t[3], t[0], t[2], t[1], false, validate);
        }
        ASSERT_EQ(a.triangles, b.triangles) << "pattern " << pattern << " start " << s;
        ASSERT_EQ(a.VertexCount(), b.VertexCount());
        for (int v = 0; v < a.VertexCount(); v++)
          ASSERT_TRUE(a.vertices[v].x == b.vertices[v].x && a.vertices[v].y == b.vertices[v].y &&
                      a.vertices[v].z == b.vertices[v].z);
        checked += !validate && a.TriangleCount() > 0;
      }
  EXPECT_EQ(checked, 2 * 254);  // every pattern but all-in and all-out crosses
}

// A field that depends on the point alone is searched once per grid edge,
// and a crossing far from its segment's ends welds among its own
// segment's vertices alone: the mesh is the one a search and a weld in
// every cube give. Fields with corners exactly at the level, crossings
// just inside and just outside twice the welding distance of a corner
// (about 0.0063), a curved field, and steps too fine for the shortcut.
TEST(Polygoniser, OneSearchPerEdgeKeepsTheMesh) {
  struct Case {
    const char* name;
    std::function<float(const CVector&)> f;
    float level, step;
    int cells;
  };
  auto plane = [](const CVector& p) { return p.x + 2 * p.y - p.z; };
  auto curved = [](const CVector& p) {
    float dx = p.x - 6, dy = p.y - 6.5f, dz = p.z - 6;
    return dx * dx + dy * dy + dz * dz + 2 * std::sin(p.x) * std::cos(0.7f * p.z);
  };
  auto small = [](const CVector& p) {
    float dx = p.x - 0.09f, dy = p.y - 0.085f, dz = p.z - 0.09f;
    return dx * dx + dy * dy + dz * dz + 0.001f * std::sin(40 * p.x);
  };
  const Case cases[] = {
      {"curved", curved, 16, 1, 13},           {"plane at corners", plane, 5, 1, 8},
      {"plane 0.0005 off", plane, 5.0005f, 1, 8}, {"plane 0.003 off", plane, 5.003f, 1, 8},
      {"plane 0.0064 off", plane, 5.0064f, 1, 8}, {"plane 0.02 off", plane, 5.02f, 1, 8},
      {"curved, fine step", small, 0.004f, 0.02f, 9}, {"plane, fine step", plane, 0.1f, 0.02f, 8},
  };
  for (const Case& c : cases)
    for (bool validate : {false, true}) {
      PolyCaseMesher searched, cached;
      cached.pure = true;
      for (PolyCaseMesher* m : {&searched, &cached}) {
        m->f = c.f;
        m->L = c.level;
        m->step = c.step;
        m->Run(c.cells);
        m->Polygonise(validate);
      }
      ASSERT_GT(searched.TriangleCount(), 20) << c.name;
      EXPECT_EQ(searched.triangles, cached.triangles) << c.name;
      ASSERT_EQ(searched.VertexCount(), cached.VertexCount()) << c.name;
      for (int v = 0; v < searched.VertexCount(); v++)
        ASSERT_TRUE(searched.vertices[v].x == cached.vertices[v].x && searched.vertices[v].y == cached.vertices[v].y &&
                    searched.vertices[v].z == cached.vertices[v].z)
            << c.name << " vertex " << v;
      // Which crossings took the shortcut: none at a fine step; on the
      // planes near corners some (the diagonals' crossings lie mid-way)
      // but not all.
      size_t isolated = 0;
      for (uint8_t b : cached.crossingIsolated) isolated += b;
      const size_t all = cached.crossingIsolated.size();
      if (c.step < 0.1f) {
        EXPECT_EQ(isolated, 0u) << c.name;
      } else {
        EXPECT_GT(isolated, 0u) << c.name;
      }
      if (c.level == 5 || c.level == 5.0005f || c.level == 5.003f) {
        EXPECT_LT(isolated, all) << c.name;
      }
    }
}

// A range empty or inverted on any axis walks no cube (and reads no grid).
TEST(Polygoniser, EmptyAndInvertedRangesWalkNothing) {
  for (int axis = 0; axis < 3; axis++)
    for (int e : {0, -3}) {
      FieldMesher m;
      m.f = [](const CVector&) { return 1.0f; };
      for (int a = 0; a < 3; a++) m.start[a] = 0, m.end[a] = 4;
      m.end[axis] = e;
      m.Polygonise();
      EXPECT_EQ(m.TriangleCount(), 0);
      EXPECT_EQ(m.VertexCount(), 0);
    }
}

TEST(Polygoniser, CellCountRefusesInvertedAndHugeRanges) {
  FieldMesher m;
  struct Case {
    int s, e;
    int64_t cells;
  };
  for (Case c : {Case{0, 10, 1000}, Case{5, 5, -1}, Case{5, 0, -1}, Case{0, 4097, -1}, Case{0, 4096, -1},
                 Case{-200, 200, 64000000}}) {
    for (int a = 0; a < 3; a++) m.start[a] = c.s, m.end[a] = c.e;
    EXPECT_EQ(m.CheckedCellCount(), c.cells) << c.s << ".." << c.e;
  }
}

}  // namespace

namespace {

// A field meshed over cubes [lo, lo + cells) per axis, the grid holding the
// corner values from lo on.
struct PolySlotMesher : CPolygoniser {
  std::function<float(const CVector&)> f;
  bool pure = false;
  float Sample(const CVector& p) override { return f(p); }
  bool PureField() const override { return pure; }
  void Run(const int lo[3], const int cells[3], bool validate) {
    for (int a = 0; a < 3; a++) start[a] = lo[a], end[a] = lo[a] + cells[a];
    const size_t nx1 = (size_t)cells[0] + 1, ny1 = (size_t)cells[1] + 1;
    grid.resize(nx1 * ny1 * ((size_t)cells[2] + 1));
    for (int z = 0; z <= cells[2]; z++)
      for (int y = 0; y <= cells[1]; y++)
        for (int x = 0; x <= cells[0]; x++) {
          CVector p;
          p.Init((float)(lo[0] + x) * step, (float)(lo[1] + y) * step, (float)(lo[2] + z) * step);
          grid[(size_t)x + nx1 * ((size_t)y + ny1 * (size_t)z)] = f(p);
        }
    Polygonise(validate);
  }
};

}  // namespace

// The edge entries found by place give the entries, in the same order,
// and so the mesh that the hash of corner pairs gives: ranges starting
// off the origin with unequal sides, crossings at grid corners, pure and
// sampled fields, with and without the triangle check.
TEST(Polygoniser, EdgeSlotsGiveTheHashedEntries) {
  struct Case {
    const char* name;
    std::function<float(const CVector&)> f;
    float level, step;
    int lo[3], cells[3];
  };
  auto curved = [](const CVector& p) {
    float dx = p.x - 6, dy = p.y - 6.5f, dz = p.z - 6;
    return dx * dx + dy * dy + dz * dz + 2 * std::sin(p.x) * std::cos(0.7f * p.z);
  };
  auto waves = [](const CVector& p) { return std::sin(0.9f * p.x) + std::cos(1.3f * p.y) + std::sin(0.7f * p.z); };
  auto plane = [](const CVector& p) { return p.x + p.y - p.z; };
  const Case cases[] = {
      {"curved", curved, 16, 1, {0, 0, 0}, {13, 13, 13}},
      {"waves, offset range", waves, 0.3f, 0.8f, {-3, 2, 5}, {11, 7, 16}},
      {"plane at corners", plane, 2, 1, {-4, -1, 3}, {9, 12, 6}},
      {"waves, one slab", waves, 0.1f, 0.5f, {2, -5, 0}, {1, 20, 9}},
  };
  for (const Case& c : cases)
    for (bool pure : {false, true})
      for (bool validate : {false, true}) {
        PolySlotMesher placed, hashed;
        hashed.useEdgeSlots = false;
        placed.keepWorkLists = hashed.keepWorkLists = true;  // slots even on small grids
        for (PolySlotMesher* m : {&placed, &hashed}) {
          m->f = c.f, m->pure = pure, m->L = c.level, m->step = c.step;
          m->Run(c.lo, c.cells, validate);
        }
        const std::string what = std::string(c.name) + (pure ? ", pure" : "") + (validate ? ", checked" : "");
        ASSERT_TRUE(placed.edgeSlotsOn) << what;
        ASSERT_FALSE(hashed.edgeSlotsOn) << what;
        ASSERT_GT(placed.TriangleCount(), 20) << what;
        EXPECT_EQ(placed.crossingKeyOf, hashed.crossingKeyOf) << what;
        EXPECT_EQ(placed.crossingVertex, hashed.crossingVertex) << what;
        EXPECT_EQ(placed.triangles, hashed.triangles) << what;
        ASSERT_EQ(placed.VertexCount(), hashed.VertexCount()) << what;
        for (int v = 0; v < placed.VertexCount(); v++)
          ASSERT_EQ(0, memcmp(&placed.vertices[v], &hashed.vertices[v], sizeof(CVector))) << what << " vertex " << v;
      }
}
