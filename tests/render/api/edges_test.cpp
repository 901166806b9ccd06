// Edge buffers for shadow volumes: edge counts of closed meshes against
// admesh's, the layout of one open triangle, silhouettes against a
// brute-force facing test, pairing past 32,767 faces, and the morph streams.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api_fixture.h"
#include "mesh/object3d.h"
#include "tests/mesh/bsp/solids.h"
#include "tests/support/admesh.h"

namespace {

using Edges = ApiTest;

struct Built {
  CVertexBuffer vb;
  ~Built() { vb.Release(); }
};

CVector normal_at(const CVertexBuffer& vb, int v) {
  return {vb.Normals[3 * v], vb.Normals[3 * v + 1], vb.Normals[3 * v + 2]};
}
CVector position_at(const float* p, int v) { return {p[3 * v], p[3 * v + 1], p[3 * v + 2]}; }

bool runs(const CFace& f, int a, int b) {
  return (f.n0 == a && f.n1 == b) || (f.n1 == a && f.n2 == b) || (f.n2 == a && f.n0 == b);
}

TEST_F(Edges, ClosedCubeEdgeCountsMatchAdmeshAndTheCoplanarRule) {
  CObject3D* cube = solids::ToMesh(solids::WeldedCube());
  struct Case {
    const char* name;
    void (CVertexBuffer::*build)(CObject3D*, int);
    int edges;
    int vertices;  // edge vertices plus caps
  } cases[] = {
      {"plain", &CVertexBuffer::CreateDegeneratedEdges, 18, 72},
      {"dynamic drops the six diagonals", &CVertexBuffer::CreateDegeneratedEdgesDynamic, 12, 48},
      {"facing, caps in the companion", &CVertexBuffer::CreateDegeneratedEdgesDynamicFacing, 18, 72},
      {"merged, caps after the edges", &CVertexBuffer::CreateDegeneratedEdgesDynamicMerged, 18, 72 + 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Built b;
    (b.vb.*c.build)(cube, 0x100D);
    EXPECT_EQ(b.vb.EdgeVertices, 4 * c.edges);
    EXPECT_EQ(b.vb.EdgeTriangles, 2 * c.edges);
    EXPECT_EQ(b.vb.nVertices, c.vertices);
  }
  Built facing;
  facing.vb.CreateDegeneratedEdgesDynamicFacing(cube, 0x100D);
  ASSERT_NE(facing.vb.Companion, nullptr);
  EXPECT_EQ(facing.vb.Companion->nVertices, 36);
  Built nocaps;
  nocaps.vb.CreateDegeneratedEdgesDynamicMerged(cube, 0x100D | VB_NO_CAPS);
  EXPECT_EQ(nocaps.vb.nVertices, 72);
  EXPECT_EQ(nocaps.vb.nIndices, 108);

  if (!admesh_installed()) QOR_SKIP_OR_FAIL("admesh is not installed");
  const AdmeshReport r = admesh_report(cube, std::string(QOR_BINARY_DIR) + "/edges_cube.stl");
  ASSERT_EQ(r.disconnected, 0);
  EXPECT_EQ(nocaps.vb.EdgeVertices / 4, r.facets * 3 / 2);  // closed: each edge shared by two facets
  solids::Release(cube);
}

TEST_F(Edges, OpenTriangleGetsNegatedNormalsFacingFlagsAndSourceMaps) {
  solids::Soup s;
  s.p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.idx = {0, 1, 2};
  CObject3D* tri = solids::ToMesh(s);
  Built b;
  b.vb.CreateDegeneratedEdgesDynamicMerged(tri, 0x100D | 0x2000);
  ASSERT_EQ(b.vb.EdgeVertices, 12);
  ASSERT_EQ(b.vb.nVertices, 15);
  const CVector n = tri->Faces[0].Norm;
  for (int e = 0; e < 3; e++) {
    for (int k = 0; k < 4; k++) {
      const int v = 4 * e + k;
      const float sign = k < 2 ? 1.0f : -1.0f;
      EXPECT_NEAR(dot(normal_at(b.vb, v), n), sign, 1e-6f) << v;
      EXPECT_EQ(b.vb.TexCoo[0][2 * v], k < 2 ? 1.0f : 0.0f) << v;  // s = 0: no second face
      EXPECT_EQ(b.vb.NormalSource[v], k < 2 ? 0 : -1) << v;
    }
    // Vertices 0 and 3 on the first end point, 1 and 2 on the second.
    EXPECT_EQ(b.vb.VertexSource[4 * e], b.vb.VertexSource[4 * e + 3]);
    EXPECT_EQ(b.vb.VertexSource[4 * e + 1], b.vb.VertexSource[4 * e + 2]);
    EXPECT_TRUE(runs(tri->Faces[0], b.vb.VertexSource[4 * e], b.vb.VertexSource[4 * e + 1]));
    EXPECT_EQ(b.vb.Indices[6 * e + 1], uint32_t(4 * e + 2));  // (a, a+2, a+1)
  }
  for (int v = 12; v < 15; v++) {
    EXPECT_NEAR(dot(normal_at(b.vb, v), n), -1.0f, 1e-6f);
    EXPECT_EQ(b.vb.TexCoo[0][2 * v], 1.0f);
    EXPECT_EQ(b.vb.TexCoo[0][2 * v + 1], 1.0f);
    EXPECT_EQ(b.vb.NormalSource[v], -1);
  }
  solids::Release(tri);
}

// The facing builder keeps its caps apart, in a companion buffer: each
// face's corners with the face's own normal, texture coordinates (1, 1),
// sequential indices and source maps; 0x100000 leaves them out.
TEST_F(Edges, FacingBuilderPutsItsCapsInACompanionBuffer) {
  CObject3D* cube = solids::ToMesh(solids::Box({0, 0, 0}, {1, 2, 3}));
  {
    Built b;
    b.vb.CreateDegeneratedEdgesDynamicFacing(cube, 0x100D);
    ASSERT_NE(b.vb.Companion, nullptr);
    const CVertexBuffer& caps = *b.vb.Companion;
    ASSERT_EQ(caps.nVertices, 3 * cube->nFaces);
    ASSERT_EQ(caps.nIndices, 3 * cube->nFaces);
    for (int k = 0; k < cube->nFaces; k++) {
      const CFace& f = cube->Faces[k];
      const int corner[3] = {f.n0, f.n1, f.n2};
      for (int c = 0; c < 3; c++) {
        const int v = 3 * k + c;
        EXPECT_NEAR((position_at(caps.Positions, v) - cube->Vertices[corner[c]].Stok).Norme(), 0, 1e-6f) << v;
        EXPECT_NEAR(dot(normal_at(caps, v), f.Norm), 1.0f, 1e-5f) << v;
        EXPECT_EQ(caps.TexCoo[0][2 * v], 1.0f);
        EXPECT_EQ(caps.TexCoo[0][2 * v + 1], 1.0f);
        EXPECT_EQ(caps.Indices[v], uint32_t(v));
        ASSERT_NE(caps.VertexSource, nullptr);
        EXPECT_EQ(caps.VertexSource[v], corner[c]);
        EXPECT_EQ(caps.NormalSource[v], k);
      }
    }
    // Both source maps of the edge buffer are filled, whatever the mask.
    ASSERT_NE(b.vb.VertexSource, nullptr);
    ASSERT_NE(b.vb.NormalSource, nullptr);
    EXPECT_EQ(b.vb.nVertices, b.vb.EdgeVertices) << "the caps are not in the edge buffer";
  }
  {
    Built b;
    b.vb.CreateDegeneratedEdgesDynamicFacing(cube, 0x100D | 0x100000);
    EXPECT_EQ(b.vb.Companion, nullptr) << "no caps";
    EXPECT_EQ(b.vb.Type & 0x100000, 0) << "the mask is stored without the no-caps bit";
  }
  solids::Release(cube);
}

TEST_F(Edges, SilhouetteEdgesEqualABruteForceFacingTest) {
  CObject3D* m = solids::ToMesh(solids::Torus({0, 0, 0}, 2, 0.7f, 14, 9));
  Built b;
  b.vb.CreateDegeneratedEdgesDynamicMerged(m, 0x100D | 0x2000 | VB_NO_CAPS);
  for (CVector d : {CVector{0.3f, 1, 0.2f}, CVector{1, -0.4f, 0.7f}}) {
    std::set<std::pair<int, int>> from_buffer, brute;
    for (int e = 0; e < b.vb.EdgeVertices / 4; e++) {
      const bool lit1 = dot(normal_at(b.vb, 4 * e), d) > 0, lit2 = dot(normal_at(b.vb, 4 * e + 2), d) > 0;
      const int a = b.vb.VertexSource[4 * e], c = b.vb.VertexSource[4 * e + 1];
      if (lit1 != lit2) from_buffer.insert({std::min(a, c), std::max(a, c)});
    }
    for (int f = 0; f < m->nFaces; f++)
      for (int g = 0; g < m->nFaces; g++) {
        const CFace &F = m->Faces[f], &G = m->Faces[g];
        const int c[3] = {F.n0, F.n1, F.n2};
        for (int k = 0; k < 3; k++) {
          const int a = c[k], e = c[(k + 1) % 3];
          if (runs(G, e, a) && (dot(F.Norm, d) > 0) != (dot(G.Norm, d) > 0))
            brute.insert({std::min(a, e), std::max(a, e)});
        }
      }
    EXPECT_FALSE(brute.empty());
    EXPECT_EQ(from_buffer, brute);
  }
  solids::Release(m);
}

TEST_F(Edges, MeshesPastThirtyTwoThousandFacesPairEveryEdge) {
  // A 130 x 130 grid: 33,800 faces, so face numbers pass 16 bits.
  solids::Soup s;
  const int n = 130;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) s.p.push_back({float(i), 0, float(j)});
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i;
      solids::Quad(s, a, a + 1, a + n + 2, a + n + 1);
    }
  CObject3D* m = solids::ToMesh(s);
  ASSERT_GT(m->nFaces, 32767);
  Built b;
  b.vb.CreateDegeneratedEdgesDynamicMerged(m, 0x100D | 0x2000 | VB_NO_CAPS);
  const int E = b.vb.EdgeVertices / 4;
  EXPECT_EQ(E, m->nVertices + m->nFaces - 1);  // Euler's formula for a disc
  int open = 0;
  for (int e = 0; e < E; e++) {
    const int a = b.vb.VertexSource[4 * e], c = b.vb.VertexSource[4 * e + 1];
    const int f1 = b.vb.NormalSource[4 * e], f2 = b.vb.NormalSource[4 * e + 2];
    ASSERT_TRUE(runs(m->Faces[f1], a, c)) << e;
    if (f2 < 0) {
      open++;
      EXPECT_EQ(f2, -f1 - 1);
    } else {
      ASSERT_TRUE(runs(m->Faces[f2], c, a)) << e;
    }
  }
  EXPECT_EQ(open, 4 * n);
  solids::Release(m);
}

TEST_F(Edges, OneStreamPerMorphKeyAndTheModelIsLeftAsItWas) {
  CObject3D* cube = solids::ToMesh(solids::WeldedCube());
  ASSERT_TRUE(cube->AllocKeys(3));
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < cube->nVertices; i++) {
      cube->Keys[k][i].Stok = cube->Vertices[i].Stok * float(k + 2);
      cube->Keys[k][i].Norm = cube->Vertices[i].Norm;
    }
  const CVector before = cube->Vertices[6].Stok;
  const CVector face_before = cube->Faces[3].Norm;
  Built b;
  b.vb.CreateDegeneratedEdgesDynamicMerged(cube, 0x128000D | 0x2000);
  ASSERT_EQ(b.vb.nStreams, 3);
  for (int k = 0; k < 3; k++)
    for (int v = 0; v < b.vb.nVertices; v++) {
      const CVector p = position_at(b.vb.MorphPositions[k], v);
      const CVector want = cube->Vertices[b.vb.VertexSource[v]].Stok * float(k + 2);
      ASSERT_NEAR((p - want).Norme(), 0, 1e-5f) << "key " << k << " vertex " << v;
    }
  EXPECT_EQ(cube->Vertices[6].Stok.x, before.x);
  EXPECT_EQ(cube->Vertices[6].Stok.z, before.z);
  EXPECT_EQ(cube->Faces[3].Norm.y, face_before.y);
  solids::Release(cube);
}

// Edge pairing over random soups (repeated and out-of-range corners, edges
// run by three or more faces, both directions inside one face) against a
// plain map of directed edges: the same edges in the order faces first run
// them, each with the first face of either direction. The merged builder
// leaves out faces with a repeated corner, the plain one keeps them.
struct PairedEdge {
  int a, b, face1, face2;
  bool operator==(const PairedEdge& o) const { return a == o.a && b == o.b && face1 == o.face1 && face2 == o.face2; }
};

std::vector<PairedEdge> reference_pairs(const CObject3D* m, bool skip_degenerate) {
  std::map<std::pair<int, int>, int> first_face;
  std::vector<std::pair<int, int>> order;
  const unsigned n = unsigned(m->nVertices);
  for (int f = 0; f < m->nFaces; f++) {
    const CFace& F = m->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    if (unsigned(c[0]) >= n || unsigned(c[1]) >= n || unsigned(c[2]) >= n) continue;
    if (skip_degenerate && (c[0] == c[1] || c[1] == c[2] || c[2] == c[0])) continue;
    for (int k = 0; k < 3; k++) {
      const int a = c[k], b = c[(k + 1) % 3];
      if (a == b) continue;
      if (!first_face.count({a, b}) && !first_face.count({b, a})) order.push_back({a, b});
      first_face.insert({{a, b}, f});
    }
  }
  std::vector<PairedEdge> out;
  for (auto [a, b] : order) {
    auto back = first_face.find({b, a});
    out.push_back({a, b, first_face.at({a, b}), back == first_face.end() ? -1 : back->second});
  }
  return out;
}

TEST_F(Edges, PairingOfRandomSoupsMatchesAMapOfDirectedEdges) {
  std::mt19937 rng(174);
  for (int round = 0; round < 300; round++) {
    const int V = 3 + int(rng() % 25), F = 1 + int(rng() % 60);
    solids::Soup s;
    for (int i = 0; i < V; i++) s.p.push_back({float(i), float(i * i % 7), 0});
    for (int i = 0; i < 3 * F; i++) s.idx.push_back(int(rng() % unsigned(V)));
    CObject3D* m = solids::ToMesh(s);
    // Unique face normals name the faces in the buffer; a few corners point
    // outside the mesh.
    for (int f = 0; f < F; f++) {
      m->Faces[f].Norm = {float(f + 1), 0.5f, 0};
      if (rng() % 16 == 0) m->Faces[f].n1 = rng() % 2 ? -1 : V + int(rng() % 3);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    {
      Built b;
      b.vb.CreateDegeneratedEdgesDynamicMerged(m, 0x100D | 0x2000 | VB_NO_CAPS);
      std::vector<PairedEdge> got;
      for (int e = 0; e < b.vb.EdgeVertices / 4; e++) {
        const int f2 = b.vb.NormalSource[4 * e + 2];
        got.push_back({b.vb.VertexSource[4 * e], b.vb.VertexSource[4 * e + 1], b.vb.NormalSource[4 * e], f2 < 0 ? -1 : f2});
      }
      ASSERT_EQ(got, reference_pairs(m, true));
    }
    {
      Built b;
      b.vb.CreateDegeneratedEdges(m, 0x100D);
      std::vector<PairedEdge> got;
      for (int e = 0; e < b.vb.EdgeVertices / 4; e++) {
        const float n2 = b.vb.Normals[12 * e + 6];
        got.push_back({int(b.vb.Positions[12 * e]), int(b.vb.Positions[12 * e + 3]), int(b.vb.Normals[12 * e]) - 1,
                       n2 < 0 ? -1 : int(n2) - 1});
      }
      ASSERT_EQ(got, reference_pairs(m, false));
    }
    solids::Release(m);
  }
}

}  // namespace
