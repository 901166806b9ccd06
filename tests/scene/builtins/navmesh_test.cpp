// Navigation-mesh built-ins through their registry rows: the face under a
// position against shapely's point-in-triangle on the xz projection, the
// segment forms, the next point from a face, and walks of the bounded
// search that step only to neighbouring faces (scipy's csgraph of the
// faces) and never onto avoided ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "script/compiler/fault.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

// An n x n grid of unit cells on y = 0, two faces a cell, the inner
// corners moved a little so the triangles differ.
CObject3D* grid(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
  std::vector<CVector> p;
  std::vector<int> idx;
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= n; j++) {
      const bool inner = i > 0 && j > 0 && i < n && j < n;
      p.push_back(fx::V(i + (inner ? jitter(rng) : 0), 0, j + (inner ? jitter(rng) : 0)));
    }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int a = i * (n + 1) + j, b = a + n + 1;
      idx.insert(idx.end(), {a, b, b + 1, a, b + 1, a + 1});
    }
  CObject3D* o = fx::Make(p, idx);
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].Calc = o->Vertices[i].Stok;
  for (int f = 0; f < o->nFaces; f++) {
    CFace& F = o->Faces[f];
    CVector nrm = cross(F.v2->Calc - F.v0->Calc, F.v1->Calc - F.v0->Calc);
    nrm.Normalise();
    F.NormCalc = nrm;
  }
  return o;
}

class NavMesh : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    fn = program->CreateFAnnexes("walker", 0);
    fn->program = program.get();
    function_in_execution = fn;
  }
  void TearDown() override {
    function_in_execution = nullptr;
    OwnScene::TearDown();
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
};

TEST_F(NavMesh, FaceUnderAPositionMatchesShapely) {
  CObject3D* o = grid(10, 142);
  const int wo = add_world(o);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> xz(-1, 11), h(-50, 50);
  const int np = 3000;
  std::vector<float> pts;
  for (int k = 0; k < np; k++) pts.insert(pts.end(), {xz(rng), h(rng), xz(rng)});
  const std::string path = testing::TempDir() + "navmesh_points.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const int32_t head[3] = {o->nVertices, o->nFaces, np};
  fwrite(head, 4, 3, f);
  for (int i = 0; i < o->nVertices; i++) fwrite(&o->Vertices[i].Calc, 4, 3, f);
  for (int i = 0; i < o->nFaces; i++) fwrite(&o->Faces[i].n0, 4, 3, f);
  fwrite(pts.data(), 4, pts.size(), f);
  fclose(f);
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/builtins/navmesh_reference.py '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-shapely missing");
  std::istringstream in(out);
  int inside = 0;
  for (int k = 0; k < np; k++) {
    int want;
    float edge;
    ASSERT_TRUE(in >> want >> edge);
    float p[3] = {pts[3 * k], pts[3 * k + 1], pts[3 * k + 2]};
    const int got = call("getWorldNavMeshFace", Args().i(wo).s(p, 3));
    const int found = call("intersectedNavMeshFace", Args());
    // The prism test is widened by a small tolerance: points that close
    // to an edge may fall either way.
    if (edge < 2e-3f) continue;
    if (want >= 0) {
      inside++;
      EXPECT_EQ(found, 1) << k;
      EXPECT_EQ(got, want) << k;
    } else {
      EXPECT_EQ(found, 0) << k;
      EXPECT_GE(got, 0) << k;  // the nearest face centre
    }
  }
  EXPECT_GT(inside, np / 2);
}

TEST_F(NavMesh, SegmentFormsAndNextPoint) {
  CObject3D* o = grid(2, 1);
  const int wo = add_world(o);
  // A shared edge: the lower face.
  const CVector mid = (o->Faces[0].v0->Calc + o->Faces[0].v2->Calc) * 0.5f;
  float on[3] = {mid.x, 5, mid.z};
  EXPECT_EQ(call("getWorldNavMeshFace", Args().i(wo).s(on, 3)), 0);
  // The segment must cross the face.
  const CVector c = (o->Faces[3].v0->Calc + o->Faces[3].v1->Calc + o->Faces[3].v2->Calc) * 0.33333334f;
  float above[3] = {c.x, 1, c.z}, n[3] = {0, -2, 0};
  EXPECT_EQ(call("getWorldNavMeshFace3D", Args().i(wo).s(above, 3).f(-0.5f)), -1);
  EXPECT_EQ(call("getWorldNavMeshFace3D", Args().i(wo).s(above, 3).f(-2)), 3);
  EXPECT_EQ(call("getWorldNavMeshFace3DVector", Args().i(wo).s(above, 3).s(n, 3)), 3);
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(call("getWorldNavMeshFace3DVector", Args().i(wo).s(above, 3).s(zero, 3)), -1);

  // Towards a far destination: a midpoint of a shared edge of face 0.
  float pos[3] = {c.x, 0, c.z}, dest[3] = {2, 0, 2}, res[3] = {7, 7, 7};
  EXPECT_EQ(call("getWorldNavMeshNextFromVector", Args().i(wo).i(0).s(pos, 3).s(dest, 3).s(res, 3)), 0);
  EXPECT_NE(res[0], 7.0f);
  // A face without neighbours gives its centre.
  CObject3D* lone = grid(1, 1);
  lone->nFaces = 1;
  const int lw = add_world(lone);
  EXPECT_EQ(call("getWorldNavMeshNextFromVector", Args().i(lw).i(0).s(pos, 3).s(dest, 3).s(res, 3)), 0);
  EXPECT_NEAR(res[0], 2.0f / 3, 1e-6f);
  lone->nFaces = 2;

  // Bad object and face numbers write nothing.
  float kept[3] = {7, 7, 7};
  EXPECT_EQ(call("getWorldNavMeshNextFromVector", Args().i(wo).i(8).s(pos, 3).s(dest, 3).s(kept, 3)), -1);
  EXPECT_EQ(call("getWorldNavMeshNextFromVector", Args().i(9).i(0).s(pos, 3).s(dest, 3).s(kept, 3)), -1);
  EXPECT_EQ(call("getWorldRecNavMeshNextFromVector", Args().i(wo).i(0).i(8).s(pos, 3).s(dest, 3).i(4).s(kept, 3)),
            -1);
  EXPECT_EQ(call("getAddedNavMeshFace", Args().i(0).s(pos, 3)), -1);
  EXPECT_EQ(kept[0], 7.0f);
}

TEST_F(NavMesh, WalksStepToNeighboursAndAvoidMarkedFaces) {
  const int n = 12;
  CObject3D* o = grid(n, 9);
  const int wo = add_world(o);
  // A wall of avoided faces across column 6, open at the far end.
  Variable* avoid = fn->NewVar1("avoid", VAR_INT_ARRAY, o->nFaces, 1);
  ASSERT_NE(avoid, nullptr);
  ASSERT_NE(avoid->data_int, nullptr);
  for (int f = 0; f < o->nFaces; f++) avoid->data_int[f] = (f / 2) / n == 6 && (f / 2) % n < n - 2 ? 1 : 0;
  std::vector<int32_t> walked;  // from, to, avoiding
  for (bool avoiding : {false, true}) {
    int face = 2 * (1 * n + 1), end = 2 * (10 * n + 1);
    const CVector ec = (o->Faces[end].v0->Calc + o->Faces[end].v1->Calc + o->Faces[end].v2->Calc) * 0.33333334f;
    float pos[3] = {1.5f, 0, 1.5f}, dest[3] = {ec.x, ec.y, ec.z}, res[3];
    int steps = 0, result = 0;
    for (; steps < 400 && result != 1; steps++) {
      // One step ahead the search is greedy and arrives; deeper, the first
      // depth-first path to the goal decides, which may circle.
      Args a = Args().i(wo).i(face).i(end).s(pos, 3).s(dest, 3).i(avoiding ? 6 : 1);
      result = avoiding ? call("getWorldRecNavMeshNextFromVectorAvoid", a.t("avoid").s(res, 3))
                        : call("getWorldRecNavMeshNextFromVector", a.s(res, 3));
      ASSERT_GE(result, 0);
      std::memcpy(pos, res, sizeof pos);
      const int next = call("getWorldNavMeshFace", Args().i(wo).s(pos, 3));
      ASSERT_GE(next, 0);
      walked.insert(walked.end(), {face, next, avoiding ? 1 : 0});
      face = next;
    }
    // The search answers 1 once it starts in the goal face.
    if (!avoiding) {
      EXPECT_EQ(result, 1);
    }
    EXPECT_GT(steps, 10);
  }
  // Every step stays on its face or moves to a neighbour in scipy's graph
  // of the faces, and never onto an avoided face.
  const std::string path = testing::TempDir() + "navmesh_walk.bin";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(&o->nFaces, 4, 1, f);
  for (int i = 0; i < o->nFaces; i++) fwrite(&o->Faces[i].n0, 4, 3, f);
  fwrite(avoid->data_int, 4, (size_t)o->nFaces, f);
  const int32_t ns = (int32_t)walked.size() / 3;
  fwrite(&ns, 4, 1, f);
  fwrite(walked.data(), 4, walked.size(), f);
  fclose(f);
  const std::string out =
      qor_test::run_output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/builtins/walk_reference.py '" + path + "'");
  std::remove(path.c_str());
  if (out.empty()) QOR_SKIP_OR_FAIL("python3-scipy missing");
  std::istringstream in(out);
  int moves = 0;
  for (int k = 0; k < ns; k++) {
    int hops, onto_avoided;
    ASSERT_TRUE(in >> hops >> onto_avoided) << k;
    moves += hops == 1;
    EXPECT_TRUE(hops == 0 || hops == 1) << "step " << k << ": " << walked[3 * k] << " -> " << walked[3 * k + 1];
    EXPECT_EQ(onto_avoided, 0) << "step " << k << " onto avoided face " << walked[3 * k + 1];
  }
  EXPECT_GT(moves, 20);
  // Unknown, mistyped or short avoid arrays answer 1 without writing.
  Variable* shorter = fn->NewVar1("shorter", VAR_INT_ARRAY, o->nFaces - 1, 1);
  ASSERT_NE(shorter, nullptr);
  fn->NewVar("count", VAR_INT);
  float pos[3] = {1.5f, 0, 1.5f}, dest[3] = {9, 0, 9}, kept[3] = {7, 7, 7};
  for (const char* name : {"nothing", "shorter", "count"})
    EXPECT_EQ(call("getWorldRecNavMeshNextFromVectorAvoid",
                   Args().i(wo).i(0).i(5).s(pos, 3).s(dest, 3).i(4).t(name).s(kept, 3)),
              1)
        << name;
  EXPECT_EQ(kept[0], 7.0f);
}

TEST_F(NavMesh, SearchEdgeCases) {
  CObject3D* o = grid(4, 3);
  const int wo = add_world(o);
  float pos[3] = {0.3f, 0, 0.6f}, dest[3] = {3.5f, 0, 3.5f}, res[3];
  // start = end: found at once, the next point as from the face alone.
  EXPECT_EQ(call("getWorldRecNavMeshNextFromVector", Args().i(wo).i(5).i(5).s(pos, 3).s(dest, 3).i(3).s(res, 3)), 1);
  float alone[3];
  EXPECT_EQ(call("getWorldNavMeshNextFromVector", Args().i(wo).i(5).s(pos, 3).s(dest, 3).s(alone, 3)), 0);
  EXPECT_EQ(std::memcmp(res, alone, sizeof res), 0);
  // A step bound far above the face count runs without exhausting the stack.
  EXPECT_EQ(
      call("getWorldRecNavMeshNextFromVector", Args().i(wo).i(0).i(31).s(pos, 3).s(dest, 3).i(1000000).s(res, 3)), 0);
  // isNavMesh reads the name's prefix.
  CObject3D* a = grid(1, 1);
  std::strcpy(a->Name, "NAVADD_floor");
  scene->AddedObjects[0] = a;
  scene->nbAddedObjects = 1;
  EXPECT_EQ(call("isNavMesh", Args().i(0)), 1);
  std::strcpy(a->Name, "NAVAD");
  EXPECT_EQ(call("isNavMesh", Args().i(0)), 0);
  EXPECT_EQ(call("isNavMesh", Args().i(3)), 0);
}

}  // namespace
