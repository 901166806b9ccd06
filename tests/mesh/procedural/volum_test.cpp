// Voxel iso-surfaces: cell counts, the one-voxel reference, the corner-vector
// test, the refusals and a comparison with skimage on a voxel ball.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
  // The work memory stays for the next calculation, emptied, until Free.
  EXPECT_EQ(v.VertexCount(), 0);
  EXPECT_GT(v.vertices.capacity(), 0u);
  EXPECT_GT(v.grid.capacity(), 0u);
  v.Free();
  EXPECT_EQ(v.n, 0);
  EXPECT_EQ(v.mesh.nVertices, 0);
  EXPECT_EQ(v.vertices.capacity() + v.triangles.capacity() + v.grid.capacity() + v.crossingAt.capacity() +
                v.straddleBits.capacity(),
            0u);
}

// Every byte of the mesh's records (corner links as indices), for
// comparing two meshes.
std::vector<unsigned char> MeshBytes(const CObject3D& m) {
  std::vector<unsigned char> out;
  auto add = [&](const void* p, size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    out.insert(out.end(), c, c + n);
  };
  add(&m.nVertices, sizeof m.nVertices);
  add(&m.nFaces, sizeof m.nFaces);
  add(m.Vertices, sizeof(CVertex) * (size_t)m.nVertices);
  for (int i = 0; i < m.nFaces; i++) {
    CFace f = m.Faces[i];
    const long at[3] = {f.v0 - m.Vertices, f.v1 - m.Vertices, f.v2 - m.Vertices};
    f.v0 = f.v1 = f.v2 = nullptr;
    add(&f, sizeof f);
    add(at, sizeof at);
  }
  return out;
}

// A calculation reuses the arrays of the last one when the mesh has not
// changed since; whether it does or not (the caller freed the mesh,
// touched it, or the sizes differ too much) the mesh is the one a fresh
// object gives, byte for byte, untouched fields zero.
TEST(Volum, RepeatedCalculationsGiveTheFreshMesh) {
  Volume vol(24);
  for (int z = 0; z < 24; z++)
    for (int y = 0; y < 24; y++)
      for (int x = 0; x < 24; x++) {
        const float d = std::sqrt((float)((x - 11) * (x - 11) + (y - 12) * (y - 12) + (z - 12) * (z - 12)));
        vol.at(x, y, z) = (unsigned char)std::max(0.0f, 255.0f - 30.0f * d);
      }
  auto fresh = [&](float step) {
    CVolum f;
    Mesh(f, vol, 60.1f, step);
    return MeshBytes(f.mesh);
  };
  const std::vector<unsigned char> one = fresh(1), near = fresh(1.1f), coarse = fresh(3);
  CVolum v;
  Mesh(v, vol, 60.1f, 1);
  ASSERT_GT(v.mesh.nFaces, 100);
  // The caller writes over every field; the next mesh still starts clear.
  for (int i = 0; i < v.mesh.nVertices; i++) memset((void*)&v.mesh.Vertices[i], 0x5a, sizeof(CVertex));
  for (int i = 0; i < v.mesh.nFaces; i++) memset((void*)&v.mesh.Faces[i], 0x5a, sizeof(CFace));
  const CVertex* before = v.mesh.Vertices;
  Mesh(v, vol, 60.1f, 1);
  EXPECT_EQ(v.mesh.Vertices, before);  // the dirty arrays were taken again
  EXPECT_EQ(MeshBytes(v.mesh), one);
  Mesh(v, vol, 60.1f, 1.1f);  // a little smaller: the same arrays
  EXPECT_EQ(MeshBytes(v.mesh), near);
  Mesh(v, vol, 60.1f, 1);  // larger than they hold: new arrays
  EXPECT_EQ(MeshBytes(v.mesh), one);
  Mesh(v, vol, 60.1f, 3);  // far smaller: new arrays
  EXPECT_EQ(MeshBytes(v.mesh), coarse);
  v.mesh.Modified.Touch();  // changed by its caller: not taken again
  Mesh(v, vol, 60.1f, 3);
  EXPECT_EQ(MeshBytes(v.mesh), coarse);
  v.mesh.Free();  // freed by its caller, built left set
  Mesh(v, vol, 60.1f, 1);
  EXPECT_EQ(MeshBytes(v.mesh), one);
  v.mesh.Free();
  v.built = 0;
  Mesh(v, vol, 60.1f, 1.1f);
  EXPECT_EQ(MeshBytes(v.mesh), near);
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

namespace {

// A ball of falling values centred near the volume's far corner, so
// surfaces reach the last voxels the samples may read.
Volume VolumFarBall(int side) {
  Volume vol(side);
  for (int z = 0; z < side; z++)
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        const float dx = (float)x - (float)side + 3.3f, dy = (float)y - 9.6f, dz = (float)z - (float)side + 2.1f;
        vol.at(x, y, z) = (unsigned char)std::max(0.0f, 250.0f - 21.0f * std::sqrt(dx * dx + dy * dy + dz * dz));
      }
  return vol;
}

bool SameBits(const CVector& a, const CVector& b) { return memcmp(&a, &b, sizeof(CVector)) == 0; }

}  // namespace

// The volume's own crossing search skips Potentiel's clamps inside the
// volume; it must give the search over Sample bit for bit, inside, on the
// last voxel planes, and for ends outside the volume.
TEST(Volum, VolumCrossingsMatchTheSampledSearch) {
  Volume vol = VolumFarBall(16);
  CVolum v;
  Mesh(v, vol, 60.1f, 1);
  ASSERT_GT(v.mesh.nFaces, 50);
  const float hi = 14.0f;  // n - 2
  const float ends[][6] = {
      {10, 9, 13, 11, 10, 14},          {13, 9, 14, 14, 10, 14},          {hi, 9, hi, hi, 10, hi},
      {12.5f, 8.25f, 13, 14.75f, 9, 15}, {-0.0f, 0, 0, 3, 2, 1},           {11, 8, 12, 16.5f, 9.5f, 17},
      {-2, 9, 13, 12, 9, 13},           {10.1f, 9.3f, 12.7f, 11.9f, 10.2f, 13.6f},
      {13.999f, 9, 13.999f, 14.0001f, 10, 14.0001f},
      // Grid edges and face diagonals at whole voxel coordinates, each
      // way, one on the last voxel plane and one from -0.
      {10, 9, 13, 11, 9, 13},           {11, 10, 12, 11, 9, 12},          {12, 10, 11, 12, 10, 12},
      {10, 9, 12, 11, 10, 12},          {12, 11, 13, 11, 11, 12},         {11, 9, 13, 11, 10, 12},
      {hi, 10, 12, hi, 11, 13},         {-0.0f, 12, 12, 1, 12, 12},
  };
  int searched = 0;
  for (const auto& e : ends) {
    CVector a, b;
    a.Init(e[0], e[1], e[2]);
    b.Init(e[3], e[4], e[5]);
    const float fa = v.Sample(a), fb = v.Sample(b);
    // Levels between the ends' values (searched), at one end, and past both.
    for (float level : {fa + 0.3f * (fb - fa), 0.5f * (fa + fb), fa + 0.77f * (fb - fa), fa, 255.5f}) {
      v.SetEquipotentielle(level, 0);
      searched += (fa > level && level > fb) || (fa < level && level < fb);
      const CVector inline_search = v.Crossing(a, b, fa, fb);
      const CVector sampled = v.CPolygoniser::Crossing(a, b, fa, fb);
      EXPECT_TRUE(SameBits(inline_search, sampled))
          << e[0] << "," << e[1] << "," << e[2] << " level " << level << ": " << inline_search.x << ","
          << inline_search.y << "," << inline_search.z << " against " << sampled.x << "," << sampled.y << ","
          << sampled.z;
    }
  }
  EXPECT_GE(searched, 35);  // most pairs are searched
}

// The mesh's normals are filled with the mesh: they must be those
// CalculateNormalsQuick gives, bit for bit.
TEST(Volum, FilledNormalsAreTheQuickNormals) {
  Volume vol = VolumFarBall(20);
  for (float step : {1.0f, 1.3f}) {
    CVolum v;
    Mesh(v, vol, 60.1f, step);
    ASSERT_GT(v.mesh.nFaces, 50);
    std::vector<CVector> faces, corners;
    for (int f = 0; f < v.mesh.nFaces; f++) faces.push_back(v.mesh.Faces[f].Norm);
    for (int i = 0; i < v.mesh.nVertices; i++) corners.push_back(v.mesh.Vertices[i].Norm);
    v.mesh.CalculateNormalsQuick();
    int differ = 0;
    for (int f = 0; f < v.mesh.nFaces; f++) differ += !SameBits(faces[(size_t)f], v.mesh.Faces[f].Norm);
    for (int i = 0; i < v.mesh.nVertices; i++) differ += !SameBits(corners[(size_t)i], v.mesh.Vertices[i].Norm);
    EXPECT_EQ(differ, 0) << "step " << step;
  }
}
