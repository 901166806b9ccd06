// Ray built-ins through their registry rows: the nearest face of a torus, a
// terrain and a city block against numpy's brute-force Moller-Trumbore
// pass, the edge cases of the face loop, the texel lookup, the inside
// tests and the refusal of bad object numbers and rays of no direction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/spatial_builtins.h"
#include "scene/classQOR.h"
#include "scene/collision_record.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// The calculated positions and normals the ray tests read, as the frame's
// Calculate leaves them for an object placed at the origin.
CObject3D* placed(const std::vector<CVector>& p, const std::vector<int>& idx) {
  CObject3D* o = fx::Make(p, idx);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc = o->Vertices[i].Stok;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    CVector n = cross(F.v1->Calc - F.v0->Calc, F.v2->Calc - F.v0->Calc);
    n.Normalise();
    F.NormCalc = n;
    F.nT = (short)(f % 7);
  }
  return o;
}

CObject3D* torus(int nu, int nv, float R, float r) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nv; j++) {
      const float a = 6.2831853f * i / nu, b = 6.2831853f * j / nv;
      p.push_back(fx::V((R + r * std::cos(b)) * std::cos(a), r * std::sin(b), (R + r * std::cos(b)) * std::sin(a)));
    }
  for (int i = 0; i < nu; i++)
    for (int j = 0; j < nv; j++) {
      const int a = i * nv + j, b = ((i + 1) % nu) * nv + j, c = ((i + 1) % nu) * nv + (j + 1) % nv,
                d = i * nv + (j + 1) % nv;
      idx.insert(idx.end(), {a, b, c, a, c, d});
    }
  return placed(p, idx);
}

CObject3D* terrain(int n, float size) {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      const float x = size * i / n - size / 2, z = size * j / n - size / 2;
      p.push_back(fx::V(x, 0.6f * std::sin(x * 0.7f) * std::cos(z * 0.9f) + 0.1f * std::sin(3 * x + z), z));
    }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int a = i * (n + 1) + j, b = a + n + 1;
      idx.insert(idx.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  return placed(p, idx);
}

// Boxes of several heights on a 4 x 4 block, each with its own corners.
CObject3D* city() {
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      const float x0 = i * 3.0f - 6, z0 = j * 3.0f - 6, h = 1.0f + (float)((i * 7 + j * 3) % 5);
      const int base = (int)p.size();
      for (int c = 0; c < 8; c++) p.push_back(fx::V(x0 + (c & 1) * 2.0f, (c & 2) ? h : 0.0f, z0 + ((c & 4) ? 2.0f : 0.0f)));
      const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
      for (const auto& q : quads)
        idx.insert(idx.end(), {base + q[0], base + q[1], base + q[2], base + q[0], base + q[2], base + q[3]});
    }
  return placed(p, idx);
}

class Rays : public builtin_test::OwnScene {};

// A floor of two faces at height y over [-5, 5]^2, its normal up.
CObject3D* floor_at(float y) {
  return placed({fx::V(-5, y, -5), fx::V(-5, y, 5), fx::V(5, y, 5), fx::V(5, y, -5)}, {0, 1, 2, 0, 2, 3});
}

TEST_F(Rays, NearestFacesMatchNumpyBruteForce) {
  struct Mesh {
    const char* name;
    CObject3D* o;
    float extent;
  } meshes[] = {{"torus", torus(32, 20, 3, 1), 4.5f}, {"terrain", terrain(30, 12), 7}, {"city", city(), 7}};
  std::mt19937 rng(107);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (Mesh& m : meshes) {
    add_world(m.o);
    const int nr = 1000;
    std::vector<float> rays;
    for (int k = 0; k < nr; k++) {
      const float a[3] = {unit(rng) * m.extent * 2, unit(rng) * m.extent * 2, unit(rng) * m.extent * 2};
      const float t[3] = {unit(rng) * m.extent * 0.8f, unit(rng) * 1.5f, unit(rng) * m.extent * 0.8f};
      // Rays through B short of the target: the half-line goes on past B.
      rays.insert(rays.end(), {a[0], a[1], a[2], (t[0] - a[0]) * 0.25f, (t[1] - a[1]) * 0.25f, (t[2] - a[2]) * 0.25f});
    }
    const std::string path = testing::TempDir() + "rays_" + m.name + ".bin";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const int32_t head[3] = {m.o->nVertices, m.o->nFaces, nr};
    fwrite(head, 4, 3, f);
    for (int i = 0; i < m.o->nVertices; i++) fwrite(&m.o->Vertices[i].Calc, 4, 3, f);
    for (int i = 0; i < m.o->nFaces; i++) fwrite(&m.o->Faces[i].n0, 4, 3, f);
    fwrite(rays.data(), 4, rays.size(), f);
    fclose(f);
    const std::string out =
        qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/rays_reference.py", "'" + path + "'").out;
    std::remove(path.c_str());
    if (out.empty()) QOR_SKIP_OR_FAIL("python3-numpy missing");
    std::istringstream in(out);
    int hits = 0, edge_ties = 0;
    for (int k = 0; k < nr; k++) {
      int face;
      float px, py, pz;
      std::string t1, t2;
      ASSERT_TRUE(in >> face >> px >> py >> pz >> t1 >> t2) << m.name << " ray " << k;
      const float* r = &rays[6 * k];
      float p[3] = {r[0], r[1], r[2]}, d[3] = {r[3], r[4], r[5]}, got[3] = {-7, -7, -7};
      const int hit = call("intersectionWO", Args().i(0).s(p, 3).s(d, 3).s(got, 3));
      ASSERT_EQ(hit, face >= 0 ? 1 : 0) << m.name << " ray " << k;
      if (face < 0) continue;
      hits++;
      if (m.o->hitFace != face) {
        // Only a ray through an edge shared by two faces may pick the other.
        ASSERT_LT(std::fabs(std::stof(t1) - std::stof(t2)), 1e-4f) << m.name << " ray " << k;
        edge_ties++;
      }
      EXPECT_NEAR(got[0], px, 1e-4f * std::max(1.0f, std::fabs(px))) << m.name << " ray " << k;
      EXPECT_NEAR(got[1], py, 1e-4f * std::max(1.0f, std::fabs(py))) << m.name << " ray " << k;
      EXPECT_NEAR(got[2], pz, 1e-4f * std::max(1.0f, std::fabs(pz))) << m.name << " ray " << k;
    }
    EXPECT_GT(hits, nr / 5) << m.name;
    EXPECT_LT(edge_ties, nr / 100 + 1) << m.name;
    fx::Release(m.o);
    scene->WorldObjects[0] = nullptr;
    scene->nbWorldObjects = 0;
  }
}

TEST_F(Rays, FaceLoopEdgeCases) {
  const int floor = add_world(floor_at(0));
  scene->WorldObjects[floor]->Faces[0].nT = 12;
  scene->WorldObjects[floor]->Faces[1].nT = 12;
  // The end point lies before the floor: the half-line still meets it.
  EXPECT_EQ(call("textureBetween", Args().i(floor).f(0.5f).f(10).f(-0.5f).f(0).f(-1).f(0)), 12);
  EXPECT_EQ(call("isColliding", Args().i(floor).f(0.5f).f(10).f(-0.5f).f(0).f(-1).f(0)), 12);
  // Pointing away from it: nothing.
  EXPECT_EQ(call("textureBetween", Args().i(floor).f(0.5f).f(10).f(-0.5f).f(0).f(1).f(0)), -1);

  // The diagonal edge (0,0,0)-(5,0,5) is shared by faces 0 and 1: the lower wins.
  float p[3] = {1, 3, 1}, d[3] = {0, -1, 0}, i[3];
  EXPECT_EQ(call("intersectionWO", Args().i(floor).s(p, 3).s(d, 3).s(i, 3)), 1);
  EXPECT_EQ(scene->WorldObjects[floor]->hitFace, 0);
  EXPECT_FLOAT_EQ(i[1], 0.0f);

  // Two floors in one mesh, the farther one first in the face array.
  CObject3D* two = placed({fx::V(-5, 0, -5), fx::V(-5, 0, 5), fx::V(5, 0, 5), fx::V(-5, 2, -5), fx::V(-5, 2, 5),
                           fx::V(5, 2, 5)},
                          {0, 1, 2, 3, 4, 5});
  two->Faces[0].NormCalc = fx::V(0, 1, 0);
  two->Faces[1].NormCalc = fx::V(0, -1, 0);
  const int t = add_world(two);
  float q[3] = {-3, 5, 2}, down[3] = {0, -1, 0}, hit[3], n[3];
  EXPECT_EQ(call("intersectionWO", Args().i(t).s(q, 3).s(down, 3).s(hit, 3)), 1);
  EXPECT_EQ(two->hitFace, 1);
  EXPECT_FLOAT_EQ(hit[1], 2.0f);
  EXPECT_EQ(call("getNormalI", Args().i(t).s(n, 3)), 0);
  EXPECT_FLOAT_EQ(n[1], -1.0f);
  EXPECT_FLOAT_EQ(callf("getIY", Args().i(t)), 2.0f);
  EXPECT_NEAR(two->hitRatio, 3.0f, 1e-6f);

  // A hit at the start point itself counts (t = 0).
  float on[3] = {-3, 2, 2};
  EXPECT_EQ(call("intersectionWO", Args().i(t).s(on, 3).s(down, 3).s(hit, 3)), 1);
  EXPECT_FLOAT_EQ(hit[1], 2.0f);
}

// Bad object numbers and rays without a direction answer the failure value
// and leave the records and the result vector as they were.
TEST_F(Rays, RefusedQueriesChangeNothing) {
  const int floor = add_world(floor_at(0));
  add_added(floor_at(1));
  CObject3D* o = scene->WorldObjects[floor];
  float p[3] = {1, 3, 2}, d[3] = {0, -1, 0}, i[3];
  ASSERT_EQ(call("intersectionWO", Args().i(floor).s(p, 3).s(d, 3).s(i, 3)), 1);
  const int face = o->hitFace;
  const float ratio = o->hitRatio;
  const float nan = std::nanf("");
  float zero[3] = {0, 0, 0}, bad[3] = {nan, 0, 0}, kept[3] = {7, 7, 7};
  struct Case {
    const char* name;
    Args args;
    int result;
  } cases[] = {
      {"intersectionWO", Args().i(floor).s(p, 3).s(zero, 3).s(kept, 3), 0},
      {"intersectionWO", Args().i(floor).s(p, 3).s(bad, 3).s(kept, 3), 0},
      {"intersectionWO", Args().i(1).s(p, 3).s(d, 3).s(kept, 3), 0},
      {"intersectionWO", Args().i(-1).s(p, 3).s(d, 3).s(kept, 3), 0},
      {"intersectionWOADD", Args().i(1).s(p, 3).s(d, 3).s(kept, 3), 0},
      {"intersection", Args().s(p, 3).s(zero, 3).s(kept, 3), -1},
      {"intersectionAdditionnals", Args().s(p, 3).s(bad, 3).s(kept, 3), -1},
      {"textureBetween", Args().i(floor).f(1).f(3).f(2).f(0).f(0).f(0), -1},
      {"textureBetween", Args().i(5).f(1).f(3).f(2).f(0).f(-1).f(0), -1},
      {"getI", Args().i(3).s(kept, 3), -1},
      {"getNormalIAdded", Args().i(-2).s(kept, 3), -1},
  };
  for (Case& c : cases) {
    EXPECT_EQ(call(c.name, c.args), c.result) << c.name;
    EXPECT_EQ(o->hitFace, face) << c.name;
    EXPECT_EQ(o->hitRatio, ratio) << c.name;
    EXPECT_EQ(kept[0], 7.0f) << c.name;
  }
  EXPECT_EQ(callf("getIX", Args().i(9)), -1.0f);
  EXPECT_EQ(call("getMappingInfos", Args().i(9)), 0);
}

TEST_F(Rays, NearestObjectOfATable) {
  add_world(floor_at(0));
  add_world(floor_at(2));
  add_world(floor_at(2));  // the same distance as object 1: the lower number stays
  scene->WorldObjects[3] = nullptr;
  scene->nbWorldObjects = 4;  // an empty slot is passed over
  float p[3] = {1, 5, 2}, d[3] = {0, -1, 0}, i[3];
  EXPECT_EQ(call("intersection", Args().s(p, 3).s(d, 3).s(i, 3)), 1);
  EXPECT_FLOAT_EQ(i[1], 2.0f);
  float up[3] = {0, 1, 0}, kept[3] = {7, 7, 7};
  EXPECT_EQ(call("intersection", Args().s(p, 3).s(up, 3).s(kept, 3)), -1);
  EXPECT_EQ(kept[0], 7.0f);
  scene->nbWorldObjects = 3;

  add_added(floor_at(-1));
  add_added(floor_at(1));
  EXPECT_EQ(call("intersectionAdditionnals", Args().s(p, 3).s(d, 3).s(i, 3)), 1);
  EXPECT_EQ(call("getIAdded", Args().i(1).s(i, 3)), 0);
  EXPECT_FLOAT_EQ(i[1], 1.0f);
  EXPECT_FLOAT_EQ(callf("getIYAdded", Args().i(0)), -1.0f);
}

TEST_F(Rays, TexelUnderTheHit) {
  // A floor mapped u = x / 10, v = z / 10 over [0, 10]^2 at y = 1, a 4 x 2 texture.
  CObject3D* o = placed({fx::V(0, 1, 0), fx::V(0, 1, 10), fx::V(10, 1, 10), fx::V(10, 1, 0)}, {0, 1, 2, 0, 2, 3});
  for (int k = 0; k < 4; k++) o->Vertices[k].Map = {o->Vertices[k].Stok.x / 10, o->Vertices[k].Stok.z / 10};
  o->Faces[0].nT = o->Faces[1].nT = 3;
  const int wo = add_world(o);
  InfoTexture& t = scene->Textures[3];
  uint8_t px[4 * 2 * 4];
  for (int k = 0; k < 8; k++) px[4 * k] = (uint8_t)(10 * k), px[4 * k + 1] = 1, px[4 * k + 2] = 2, px[4 * k + 3] = 255;
  t.used = 1;
  t.pixels = px;
  t.width = 4;
  t.height = 2;
  auto probe = [&](float u, float v) {
    o->hitFace = u * 10 > v * 10 ? 1 : 0;
    o->hitPoint = fx::V(u * 10, 1, v * 10);
    return call("getMappingInfos", Args().i(wo));
  };
  // The hit point's own face; its coordinates back through the corners.
  float p[3] = {2.5f, 5, 6}, d[3] = {0, -1, 0}, i[3], map[3];
  ASSERT_EQ(call("intersectionWO", Args().i(wo).s(p, 3).s(d, 3).s(i, 3)), 1);
  ASSERT_EQ(call("getMappingInfos", Args().i(wo)), 1);
  ASSERT_EQ(call("getValueMICoord", Args().s(map, 3)), 0);
  EXPECT_NEAR(map[0], 0.25f, 1e-6f);
  EXPECT_NEAR(map[1], 0.6f, 1e-6f);
  EXPECT_EQ(call("getValueMIR", Args()), 10 * (1 * 4 + 1));
  EXPECT_NEAR(callf("getValueMIAlpha", Args()), 1.0f, 1e-6f);
  // u = 0 reads the last column, u = 1 the first.
  ASSERT_EQ(probe(0, 0.25f), 1);
  EXPECT_EQ(call("getValueMIR", Args()), 10 * 3);
  ASSERT_EQ(probe(1, 0.25f), 1);
  EXPECT_EQ(call("getValueMIR", Args()), 0);
  float rgb[3];
  ASSERT_EQ(call("getValueMIColor", Args().s(rgb, 3)), 0);
  EXPECT_NEAR(rgb[2], 2 * 0.003921569f, 1e-7f);
  // A slot not in use keeps the texel; a face naming no slot reads nothing.
  t.used = 0;
  ASSERT_EQ(probe(0, 0.25f), 1);
  EXPECT_EQ(call("getValueMIR", Args()), 0);
  t.used = 1;
  o->Faces[0].nT = o->Faces[1].nT = 448;
  EXPECT_EQ(probe(0, 0.25f), 0);
  EXPECT_EQ(call("getValueMIR", Args()), 0);
  o->hitFace = -1;
  EXPECT_EQ(call("getMappingInfos", Args().i(wo)), 0);
  t.pixels = nullptr;
  t.used = 0;
}

TEST_F(Rays, BoxesAndNearestVisibleAdded) {
  auto box = [](float x0, float x1, float y0, float y1, int status) {
    CObject3D* o = floor_at(0);
    o->XMin = x0, o->XMax = x1, o->YMin = y0, o->YMax = y1, o->ZMin = -1, o->ZMax = 1;
    o->Status = status;
    return o;
  };
  add_world(box(-1, 1, -1, 1, 0));
  add_world(box(-2, 2, -5, 0.5f, 2));
  add_world(box(-3, 3, -1, 0.2f, 2));
  EXPECT_EQ(call("insideOf", Args().f(0).f(0).f(0)), 0);    // ordinary before ground
  EXPECT_EQ(call("insideOf", Args().f(0).f(9).f(0)), 2);    // ground by x and z, the last
  EXPECT_EQ(call("insideOf", Args().f(1.5f).f(0).f(0)), 2);
  EXPECT_EQ(call("insideOf", Args().f(1).f(0).f(0)), 2);    // strict: x = 1 is outside object 0
  EXPECT_EQ(call("insideOf", Args().f(5).f(0).f(0)), -1);

  for (int k = 0; k < 3; k++) add_added(floor_at(0));
  scene->AddedObjects[0]->Coo = fx::V(1, 0, 0);
  scene->AddedObjects[1]->Coo = fx::V(-1, 0, 0);
  scene->AddedObjects[2]->Coo = fx::V(0.5f, 0, 0);
  scene->AddedVisible[0] = scene->AddedVisible[1] = 1;
  scene->AddedVisible[2] = 2;
  EXPECT_EQ(call("addedCloserCoo", Args().f(0).f(0).f(0)), 0);
  EXPECT_EQ(call("addedCloserCoo", Args().f(200000).f(0).f(0)), -1);
}

TEST_F(Rays, ScreenProjection) {
  C3DAPIBASE* api = scene->RenderApi;
  ASSERT_NE(api, nullptr);
  const CMatrix view = api->ViewMatrix, proj = api->ProjMatrix, port = api->ViewportMatrix;
  api->ViewMatrix.Id();
  api->ViewMatrix.Translation(0, 0, 5);
  // A projection that divides by depth: x' = x, y' = y, w = z.
  api->ProjMatrix.Diag(1, 1, 1, 0);
  api->ProjMatrix.m[11] = 1;
  api->ViewportMatrix.Id();
  api->ViewportMatrix.Scaling(100, -100, 1);
  api->ViewportMatrix.Translation(320, 240, 0);
  EXPECT_NEAR(callf("xProj", Args().f(5).f(2).f(5)), 320 + 100 * 0.5f, 1e-4f);
  EXPECT_NEAR(callf("yProj", Args().f(5).f(2).f(5)), 240 - 100 * 0.2f, 1e-4f);
  api->ViewMatrix = view, api->ProjMatrix = proj, api->ViewportMatrix = port;
}

TEST_F(Rays, LastCollisionReaders) {
  LastCollision.point = fx::V(1, 2, 3);
  LastCollision.normal = fx::V(0, 1, 0);
  LastCollision.face = 4;
  LastCollision.world = 2;
  LastCollision.added = -1;
  LastCollision.result = fx::V(9, 8, 7);
  float v[3];
  EXPECT_EQ(call("pointI", Args().s(v, 3)), 0);
  EXPECT_EQ(v[2], 3.0f);
  EXPECT_EQ(call("normalI", Args().s(v, 3)), 0);
  EXPECT_EQ(v[1], 1.0f);
  EXPECT_EQ(call("resultI", Args().s(v, 3)), 0);
  EXPECT_EQ(v[0], 9.0f);
  EXPECT_EQ(call("faceI", Args()), 4);
  EXPECT_EQ(call("worldI", Args()), 2);
  EXPECT_EQ(call("addedI", Args()), -1);
  LastCollision = CollisionRecord();
}

}  // namespace
