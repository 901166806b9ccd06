// Pose keys from matrices: the key positions against the blend written out
// in double precision (numpy's arithmetic, checked by pose_keys_reference.py),
// the refused key counts, and the frame's skips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "foundation/matrix.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/pose_keys.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

// Two flat patches: a 1 x 2 quad facing z, y from 0 (base) to -2 (top),
// and a 1 x 1 quad facing x.
CObject3D* pose_strip() {
  auto* o = new CObject3D();
  o->Init(8, 4);
  const CVector p[8] = {{0, 0, 0}, {1, 0, 0}, {1, -2, 0}, {0, -2, 0}, {2, 0, 0}, {2, 0, 1}, {2, -1, 1}, {2, -1, 0}};
  for (int i = 0; i < 8; i++) o->Vertices[i].Stok = p[i], o->Vertices[i].Map = {0.2f, 0.7f};
  o->Faces[0].Init(0, 1, 2);
  o->Faces[1].Init(0, 2, 3);
  o->Faces[2].Init(4, 5, 6);
  o->Faces[3].Init(4, 6, 7);
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

CMatrix pose_matrix(float angle, const CVector& t) {
  CMatrix M;
  M.Id();
  M.RotationDegre(angle, 10, 5);
  M.Translation(t);
  return M;
}

struct PoseKeys : testing::Test {
  CObject3D* o = pose_strip();
  CMatrix M[2] = {pose_matrix(20, {0.5f, 0, 0}), pose_matrix(-35, {0, 0.25f, -1})};
  void TearDown() override {
    o->Free();
    delete o;
  }
};

TEST_F(PoseKeys, WindKeysBlendTheMatrixByTheSquaredHeight) {
  CalculatePosesWind(o, M, 2, 0);
  ASSERT_EQ(o->nKeys, 2);
  // numpy reference: every key position is w (P M) + (1 - w) P with w the
  // squared height ramp over y in [-2, 0].
  std::ostringstream in;
  for (int k = 0; k < 2; k++) {
    for (int i = 0; i < 16; i++) in << M[k].m[i] << " ";
    in << "\n";
  }
  for (int i = 0; i < o->nVertices; i++) {
    const CVector& P = o->Vertices[i].Stok;
    in << P.x << " " << P.y << " " << P.z << "\n";
  }
  const std::string path = testing::TempDir() + "qor_pose_keys.txt";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  fputs(in.str().c_str(), f);
  fclose(f);
  const std::string out =
      qor_peer::Output("/usr/bin/python3 " QOR_SOURCE_DIR "/tests/mesh/toolbox/pose_keys_reference.py " + path);
  remove(path.c_str());
  std::istringstream got(out);
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < o->nVertices; i++) {
      double x, y, z;
      ASSERT_TRUE(got >> x >> y >> z) << out;
      EXPECT_NEAR(o->Keys[k][i].Stok.x, x, 1e-5) << k << " " << i;
      EXPECT_NEAR(o->Keys[k][i].Stok.y, y, 1e-5) << k << " " << i;
      EXPECT_NEAR(o->Keys[k][i].Stok.z, z, 1e-5) << k << " " << i;
    }
  EXPECT_EQ(o->Key1, 0);
  EXPECT_EQ(o->Interpolant, 0.0f);
}

TEST_F(PoseKeys, WindWithSelectionModeAndNothingSelectedKeepsRest) {
  CalculatePosesWind2(o, M, 2, 1);
  ASSERT_EQ(o->nKeys, 2);
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < o->nVertices; i++) {
      EXPECT_EQ(o->Keys[k][i].Stok.x, o->Vertices[i].Stok.x);
      EXPECT_EQ(o->Keys[k][i].Stok.y, o->Vertices[i].Stok.y);
    }
}

TEST_F(PoseKeys, KeyCountsOutsideTheSlotsAreRefused) {
  o->Key1 = 3, o->Interpolant = 0.5f;
  CalculatePosesWind(o, M, POSE_KEYS_MAX + 1, 0);
  EXPECT_EQ(o->nKeys, 0);
  CalculatePosesHazard(o, M, -1);
  EXPECT_EQ(o->nKeys, 0);
  EXPECT_EQ(o->Vertices[0].Map.x, 0.2f);  // nothing was done
  EXPECT_EQ(o->Key1, 0);
  // K = 0: no key, but the hazard builder still snaps and writes patches.
  CalculatePosesHazard(o, M, 0);
  EXPECT_EQ(o->nKeys, 0);
  EXPECT_EQ(o->Vertices[0].Map.x, SMALLF3);
  EXPECT_EQ(o->Vertices[0].Map.y, 1.0f - SMALLF3);
  EXPECT_EQ(o->Faces[0].tag2, 1);
  EXPECT_EQ(o->Faces[1].tag2, 1);
  EXPECT_EQ(o->Faces[2].tag2, 2);
  for (int i = 0; i < o->nVertices; i++) EXPECT_EQ(o->Vertices[i].tag, 1);
  EXPECT_EQ(o->Vertices[6].Mass, 1.0f);
}

TEST_F(PoseKeys, HazardTurnsEachPatchAboutItsBottomCentre) {
  CalculatePosesHazard(o, M, 2);
  ASSERT_EQ(o->nKeys, 2);
  // Patch 1 spans y 0..-2, centre x 0.5, z 0: its pivot is (0.5, 0, 0).
  EXPECT_NEAR(o->Vertices[2].Calc2.x, 0.5f, 1e-6);
  EXPECT_EQ(o->Vertices[2].Calc2.y, 0.0f);
  // A base vertex (weight 0) stays; the top one follows P + D R + T - D.
  EXPECT_NEAR(o->Keys[0][0].Stok.x, 0.0f, 1e-6);
  const CVector P = o->Vertices[3].Stok, D = P - o->Vertices[3].Calc2;
  const CVector want = P + (D * M[0].Transform() + M[0].getTranslation() - D);
  EXPECT_NEAR(o->Keys[0][3].Stok.x, want.x, 1e-5);
  EXPECT_NEAR(o->Keys[0][3].Stok.y, want.y, 1e-5);
  EXPECT_NEAR(o->Keys[0][3].Stok.z, want.z, 1e-5);
  // A second call changes nothing but the blend state.
  const CVector before = o->Keys[1][3].Stok;
  o->Key2 = 1;
  CalculatePosesHazard(o, M, 1);
  EXPECT_EQ(o->nKeys, 2);
  EXPECT_EQ(o->Keys[1][3].Stok.x, before.x);
  EXPECT_EQ(o->Key2, 0);
}

TEST_F(PoseKeys, UnkeyingPutsKeyZeroBackAndDoesNothingWithoutKeys) {
  const CVector rest = o->Vertices[3].Stok;
  Unkeying(o);
  EXPECT_EQ(o->Vertices[3].Stok.y, rest.y);
  CalculatePosesWind(o, M, 1, 0);
  const CVector k0 = o->Keys[0][3].Stok;
  Unkeying(o);
  EXPECT_EQ(o->nKeys, 0);
  EXPECT_EQ(o->Vertices[3].Stok.x, k0.x);
  EXPECT_EQ(o->Vertices[3].Stok.y, k0.y);
  // An instance only gets its blend reset.
  o->Impostor = 2;
  CalculatePosesWind(o, M, 1, 0);
  EXPECT_EQ(o->nKeys, 0);
}

}  // namespace
