// Voxel iso-surfaces: cell counts, the one-voxel reference, the corner-vector
// test, the refusals and a comparison with skimage on a voxel ball.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "foundation/log.h"
#include "mesh/procedural/volum.h"
#include "tests/mesh/procedural/iso_check.h"

namespace {

struct Volume {
  int n;
  std::vector<unsigned char> bytes;
  std::vector<CVector> vectors;
  explicit Volume(int side) : n(side), bytes((size_t)side * side * side, 0) {}
  unsigned char& at(int x, int y, int z) { return bytes[(size_t)x + (size_t)n * ((size_t)y + (size_t)n * (size_t)z)]; }
  void AllVectors(float x, float y, float z) {
    CVector v;
    v.Init(x, y, z);
    vectors.assign(bytes.size(), v);
  }
};

int Mesh(CVolum& v, Volume& vol, float level, float step, bool withVectors = false) {
  if (withVectors)
    v.SetVolum(vol.bytes.data(), vol.vectors.data(), vol.n);
  else
    v.SetVolum(vol.bytes.data(), vol.n);
  v.SetEquipotentielle(level, 0);
  v.step = step;
  v.Init();
  return v.Calculate();
}

TEST(Volum, CellCountsAndBounds) {
  struct Case {
    int n;
    float step;
    int cells;
  };
  for (Case c : {Case{10, 1, 512}, Case{10, 3, 8}, Case{10, 9, 0}, Case{3, 1, 1}}) {
    Volume vol(c.n);
    for (int z = 0; z < c.n; z++)
      for (int y = 0; y < c.n; y++)
        for (int x = 0; x < c.n; x++) vol.at(x, y, z) = (unsigned char)(x * 20);
    CVolum v;
    EXPECT_EQ(Mesh(v, vol, 30.1f, c.step), c.cells) << c.n << " " << c.step;
    EXPECT_STREQ(v.mesh.Name, "Volum");
    for (int i = 0; i < v.mesh.nVertices; i++) {
      const CVector& p = v.mesh.Vertices[i].Stok;
      for (float q : {p.x, p.y, p.z}) {
        EXPECT_GE(q, 0);
        EXPECT_LE(q, (float)(c.n - 2));
      }
    }
  }
  Volume zeros(10);
  CVolum v;
  EXPECT_EQ(Mesh(v, zeros, 15.1f, 1), 512);
  EXPECT_EQ(v.mesh.nVertices, 0);
  EXPECT_EQ(v.mesh.nFaces, 0);
}

TEST(Volum, OneVoxelIsWrappedInThirtyTwoTriangles) {
  Volume vol(12);
  vol.at(5, 5, 5) = 255;
  CVolum v;
  ASSERT_EQ(Mesh(v, vol, 15.1f, 1), 1000);
  EXPECT_EQ(v.mesh.nFaces, 32);
  EXPECT_EQ(v.mesh.nVertices, 20);
  std::set<std::tuple<float, float, float>> distinct;
  for (int i = 0; i < v.mesh.nVertices; i++)
    distinct.insert({v.mesh.Vertices[i].Stok.x, v.mesh.Vertices[i].Stok.y, v.mesh.Vertices[i].Stok.z});
  EXPECT_EQ(distinct.size(), 18u);
  std::map<std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>, int> uses;
  for (int f = 0; f < v.mesh.nFaces; f++) {
    const CFace& face = v.mesh.Faces[f];
    const CVector* p[3] = {&v.mesh.Vertices[face.n0].Stok, &v.mesh.Vertices[face.n1].Stok, &v.mesh.Vertices[face.n2].Stok};
    float ux = p[1]->x - p[0]->x, uy = p[1]->y - p[0]->y, uz = p[1]->z - p[0]->z;
    float wx = p[2]->x - p[0]->x, wy = p[2]->y - p[0]->y, wz = p[2]->z - p[0]->z;
    float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
    float cx = (p[0]->x + p[1]->x + p[2]->x) / 3 - 5, cy = (p[0]->y + p[1]->y + p[2]->y) / 3 - 5,
          cz = (p[0]->z + p[1]->z + p[2]->z) / 3 - 5;
    EXPECT_LT(nx * cx + ny * cy + nz * cz, 0) << "face " << f << " faces away from the voxel";
    for (int c = 0; c < 3; c++)
      uses[{{p[c]->x, p[c]->y, p[c]->z}, {p[(c + 1) % 3]->x, p[(c + 1) % 3]->y, p[(c + 1) % 3]->z}}]++;
  }
  for (const auto& [e, k] : uses) {
    EXPECT_EQ(k, 1);
    EXPECT_EQ(uses.count({e.second, e.first}), 1u);
  }
}

TEST(Volum, CornerVectorsDropDisagreeingTriangles) {
  Volume ball(12);
  ball.at(5, 5, 5) = 255;
  ball.AllVectors(0, 0, 0);
  CVolum v;
  Mesh(v, ball, 15.1f, 1, true);
  EXPECT_GT(v.mesh.nVertices, 0);
  EXPECT_EQ(v.mesh.nFaces, 0);

  Volume layer(10);
  for (int z = 0; z < 10; z++)
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) layer.at(x, y, z) = (unsigned char)(z * 25);
  CVolum plain;
  Mesh(plain, layer, 100.1f, 1);
  ASSERT_GT(plain.mesh.nFaces, 0);
  layer.AllVectors(0, 0, -1);
  CVolum down;
  Mesh(down, layer, 100.1f, 1, true);
  EXPECT_EQ(down.mesh.nFaces, plain.mesh.nFaces);
  layer.AllVectors(0, 0, 1);
  CVolum up;
  Mesh(up, layer, 100.1f, 1, true);
  EXPECT_EQ(up.mesh.nFaces, 0);
}

TEST(Volum, RefusedStepsAndSides) {
  const qor::ScopedLogSink quiet([](const char*, qor::LogLevel, const char*) {});
  struct Case {
    int n;
    float step;
  };
  for (Case c : {Case{10, 0}, Case{10, -1}, Case{10, NAN}, Case{10, INFINITY}, Case{2, 1}, Case{0, 1},
                 Case{-5, 1}, Case{10, 1e-4f}}) {
    Volume vol(std::max(c.n, 1));
    vol.at(0, 0, 0) = 255;
    CVolum v;
    v.SetVolum(vol.bytes.data(), c.n);
    v.SetEquipotentielle(15.1f, 0);
    v.step = c.step;
    EXPECT_EQ(v.Calculate(), -1) << c.n << " " << c.step;
    EXPECT_EQ(v.mesh.nVertices, 0);
  }
  CVolum unbound;
  EXPECT_EQ(unbound.Calculate(), -1);
}

TEST(Volum, FreeForgetsTheVolumeAndCalculateRepeats) {
  Volume vol(12);
  vol.at(5, 5, 5) = 255;
  CVolum v;
  Mesh(v, vol, 15.1f, 1);
  Mesh(v, vol, 15.1f, 1);  // frees the previous mesh
  EXPECT_EQ(v.mesh.nFaces, 32);
  v.Free();
  EXPECT_EQ(v.n, 0);
  EXPECT_EQ(v.mesh.nVertices, 0);
}

TEST(Volum, AgreesWithSkimageOnAVoxelBall) {
  if (!iso_check::Available()) QOR_SKIP_OR_FAIL("python3-skimage or python3-scipy not available");
  const int n = 26;
  Volume vol(n);
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        float d = std::sqrt((x - 11.3f) * (x - 11.3f) + (y - 12.1f) * (y - 12.1f) + (z - 11.7f) * (z - 11.7f));
        vol.at(x, y, z) = (unsigned char)std::clamp(255.0f * (1.2f - d / 8), 0.0f, 255.0f);
      }
  CVolum v;
  ASSERT_EQ(Mesh(v, vol, 100.1f, 1), 24 * 24 * 24);
  auto field = [&](float x, float y, float z) {
    CVector p;
    p.Init(x, y, z);
    return v.Potentiel(p);
  };
  iso_check::ExpectAgrees(iso_check::Compare(field, n - 1, 0, 1, 100.1f, v.mesh, 1));
}

}  // namespace
