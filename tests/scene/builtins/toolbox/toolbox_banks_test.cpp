// Object bank files against a python struct reader of their layout, the
// refusals of the reader, and the preset skeletons' stretch.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "animation/tree.h"
#include "tests/scene/edit/edit_scene.h"
#include "foundation/textbuf.h"
#include "mesh/toolbox/small.h"
#include "scene/builtins/toolbox/toolbox_banks.h"
#include "scene/builtins/toolbox/toolbox_skeletons.h"
#include "scene/current_object.h"
#include "script/runtime/script_paths.h"
#include "tests/support/peer_server.h"
#include "tests/support/support.h"

namespace {

using edit_test::faced_cube;

class NavBanks : public edit_test::FacedScene {
 protected:
  char savedPath[sizeof ExecutablePath];
  std::string dir;
  void SetUp() override {
    FacedScene::SetUp();
    std::memcpy(savedPath, ExecutablePath, sizeof savedPath);
    dir = testing::TempDir() + "qor_banks_" + std::to_string(getpid());
    ASSERT_TRUE(qor_test::run("mkdir -p " + dir));
    qor::str_copy(ExecutablePath, dir.c_str());
    for (CObject3D*& b : Bank_Object) b = nullptr;
  }
  void TearDown() override {
    for (CObject3D*& b : Bank_Object) DisposeObject(b), b = nullptr;
    qor_test::run("rm -rf " + dir);
    std::memcpy(ExecutablePath, savedPath, sizeof savedPath);
    FacedScene::TearDown();
  }
  std::string bank_file(int slot) { return dir + "/bank" + std::to_string(slot) + ".tmp"; }
  long file_size(const std::string& p) {
    FILE* f = fopen(p.c_str(), "rb");
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fclose(f);
    return n;
  }
};

TEST_F(NavBanks, CubeRoundTripAgainstAStructReader) {
  CObject3D* cube = faced_cube({5, 6, 7});
  for (int f = 0; f < 12; f++) cube->Faces[f].nT = short(f), cube->Faces[f].tag = 100 + f;
  cube->Vertices[0].Map = {0.25f, 0.5f};
  Bank_Object[2] = cube;
  SaveBank(2);
  EXPECT_EQ(file_size(bank_file(2)), 576);
  std::istringstream py(
      qor_peer::Run(QOR_SOURCE_DIR "/tests/scene/builtins/toolbox/toolbox_nav_reference.py", "bank " + bank_file(2)).out);
  std::string head, text, vertex, faces;
  std::getline(py, head), std::getline(py, text), std::getline(py, vertex), std::getline(py, faces);
  EXPECT_EQ(head, "8 12 0 0 2 1 0 0");
  EXPECT_EQ(text, "-");
  EXPECT_EQ(vertex, "0 0 0 0.25 0.5");
  std::ostringstream want;
  for (int f = 0; f < 12; f++)
    want << (f ? " " : "") << cube->Faces[f].n0 << "," << cube->Faces[f].n1 << "," << cube->Faces[f].n2 << "," << f
         << "," << 100 + f;
  EXPECT_EQ(faces, want.str());
  CObject3D* back = LoadBank(2);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nVertices, 8);
  for (int f = 0; f < 12; f++) {
    EXPECT_EQ(back->Faces[f].n1, cube->Faces[f].n1);
    EXPECT_EQ(back->Faces[f].nT, f);
    EXPECT_EQ(back->Faces[f].tag, 100 + f);
    EXPECT_NEAR(back->Faces[f].Norm.Norme(), 1.0f, 1e-5);
  }
  EXPECT_EQ(back->Vertices[7].Stok.z, 1.0f);
  EXPECT_EQ(back->Coo.x, 0.0f);  // placement is not stored
  DisposeObject(back);
}

TEST_F(NavBanks, KeysAndTextRoundTrip) {
  CObject3D* cube = faced_cube({0, 0, 0});
  ASSERT_TRUE(cube->AllocKeys(2));
  for (int i = 0; i < 8; i++) cube->Keys[1][i].Stok = {float(i), 2, 3};
  const char text[] = "first\0second";
  cube->AnimString = static_cast<char*>(calloc(sizeof text, 1));
  std::memcpy(cube->AnimString, text, sizeof text);
  cube->Status = 88;
  Bank_Object[0] = cube;
  SaveBank(0);
  EXPECT_EQ(file_size(bank_file(0)), 576 + 192 + 12);
  CObject3D* back = LoadBank(0);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->nKeys, 2);
  EXPECT_EQ(back->Keys[1][5].Stok.x, 5.0f);
  EXPECT_EQ(back->Status, 88);
  EXPECT_EQ(std::memcmp(back->AnimString, text, sizeof text), 0);
  DisposeObject(back);
  // Slots outside 0..3 and empty ones write nothing.
  SaveBank(4), SaveBank(-1), SaveBank(1);
  EXPECT_EQ(file_size(bank_file(1)), -1);
  EXPECT_EQ(file_size(bank_file(4)), -1);
  EXPECT_EQ(LoadBank(1), nullptr);
}

TEST_F(NavBanks, CutHugeAndBadFilesAreRefused) {
  CObject3D* cube = faced_cube({0, 0, 0});
  cube->AnimString = static_cast<char*>(calloc(4, 1));
  std::memcpy(cube->AnimString, "abc", 3);
  const std::vector<uint8_t> bytes = BankBytes(*cube);
  DisposeObject(cube);
  ASSERT_EQ(bytes.size(), 579u);
  for (size_t cut = 0; cut < bytes.size(); cut++) EXPECT_EQ(ReadBank(bytes.data(), cut), nullptr) << cut;
  CObject3D* whole = ReadBank(bytes.data(), bytes.size());
  EXPECT_TRUE(whole);
  DisposeObject(whole);
  const auto patched = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = bytes;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    size_t at;
    int32_t v;
  } cases[] = {{"vertices", 0, INT_MAX}, {"faces", 4, INT_MAX}, {"keys", 8, INT_MAX}, {"text", 28, INT_MAX},
               {"negative", 4, -1},      {"index", 32 + 3 + 160, 8}, {"index below", 32 + 3 + 160 + 36, -2},
               {"keys past slots", 8, 1025}};
  // Two keys want two strings: "abc" alone is one.
  {
    CObject3D* keyed = faced_cube({0, 0, 0});
    keyed->AllocKeys(2);
    keyed->AnimString = static_cast<char*>(calloc(8, 1));
    std::memcpy(keyed->AnimString, "abc\0de", 7);
    std::vector<uint8_t> b = BankBytes(*keyed);
    DisposeObject(keyed);
    CObject3D* fine = ReadBank(b.data(), b.size());
    EXPECT_TRUE(fine);
    DisposeObject(fine);
    b[32 + 3] = 'x';  // the NUL between the two strings
    EXPECT_EQ(ReadBank(b.data(), b.size()), nullptr);
  }
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = patched(c.at, c.v);
    EXPECT_EQ(ReadBank(b.data(), b.size()), nullptr) << c.what;
  }
}

TEST_F(NavBanks, TextureSearchLooksAtBothTables) {
  world(2)->Faces[3].nT = 7;
  added(1)->Faces[0].nT2 = 9;
  EXPECT_TRUE(isThereAnObjectWithNT(*scene, 7));
  EXPECT_TRUE(isThereAnObjectWithNT(*scene, 9));
  added(1)->FullStream = 0;
  EXPECT_FALSE(isThereAnObjectWithNT(*scene, 9));
  EXPECT_FALSE(isThereAnObjectWithNT(*scene, 5));
}

// ---- skeletons ----

struct TreeBox {
  CVector lo{10000000, 10000000, 10000000}, hi{-10000000, -10000000, -10000000};
};
TreeBox tree_box(CTree* t) {
  TreeBox b;
  t->GetMin_x(t->root, &b.lo.x), t->GetMin_y(t->root, &b.lo.y), t->GetMin_z(t->root, &b.lo.z);
  t->GetMax_x(t->root, &b.hi.x), t->GetMax_y(t->root, &b.hi.y), t->GetMax_z(t->root, &b.hi.z);
  return b;
}

using NavSkeletons = NavBanks;

TEST_F(NavSkeletons, BipedReachesTheClosedFormExtremes) {
  // An object twice as long in x as in z, centred on 0.
  CObject3D* o = world(1);
  for (int i = 0; i < o->nVertices; i++) {
    CVector& p = o->Vertices[i].Stok;
    p = {(p.x - 0.5f) * 4, (p.y - 0.5f) * 3, (p.z - 0.5f) * 2};
  }
  NewBiped(*scene);
  CTree* t = scene->WorldTrees[1];
  ASSERT_TRUE(t);
  EXPECT_EQ(t->position.x, 3.0f);
  const TreeBox b = tree_box(t);
  EXPECT_NEAR(b.hi.x, 2 * 0.95f, 1e-4);
  EXPECT_NEAR(b.lo.x, -2 * 0.95f, 1e-4);
  EXPECT_NEAR(b.hi.z, 1 * 0.11875f, 1e-4);
  EXPECT_NEAR(b.lo.z, -1 * 0.11875f, 1e-4);
  EXPECT_NEAR(b.hi.y, 1.5f * 0.95f, 1e-4);
  EXPECT_NEAR(b.lo.y, -1.5f * 0.475f, 1e-4);
  NewBiped(*scene);  // a second call does nothing
  EXPECT_EQ(scene->WorldTrees[1], t);
  EXPECT_NEAR(tree_box(t).hi.x, 2 * 0.95f, 1e-4);
}

TEST_F(NavSkeletons, QuadrupedAndRefusals) {
  scene->SelectedObject = 2;
  NewQuadriped(*scene);
  CTree* t = scene->WorldTrees[2];
  ASSERT_TRUE(t);
  const TreeBox b = tree_box(t);
  EXPECT_NEAR(b.hi.x - b.lo.x, 0.95f, 1e-4);
  EXPECT_NEAR(b.hi.z - b.lo.z, 0.95f, 1e-4);
  for (int n : {4, -1, 9000}) {
    scene->SelectedObject = n;
    NewBiped(*scene);
    NewQuadriped(*scene);
  }
  for (int i = 4; i < 8; i++) EXPECT_EQ(scene->WorldTrees[i], nullptr);
  scene->SelectedObject = 3;
  world(3)->Free();
  world(3)->Init(0, 0);
  NewBiped(*scene);  // no vertices
  EXPECT_EQ(scene->WorldTrees[3], nullptr);
}

}  // namespace
