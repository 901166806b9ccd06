// The volume rows: the store's edits and refusals, banks, the blend table
// and both blends against numpy, the smoothing filter against scipy,
// volume files, and meshing against skimage and CGAL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "mesh/procedural/volum.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/shapes/shape_rows.h"
#include "scene/builtins/shapes/volume_store.h"
#include "scene/scene_run.h"
#include "script/runtime/script_paths.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/builtins/own_scene.h"
#include "tests/scene/builtins/shape_check.h"

namespace volumes_test {

using builtin_test::Args;
using builtin_test::call;

class Volumes : public builtin_test::OwnScene {
 protected:
  void SetUp() override {
    OwnScene::SetUp();
    call("volumInit", Args());
  }
  void TearDown() override {
    call("volumInit", Args());
    for (auto& b : ::Volumes().banks) b.reset();
    OwnScene::TearDown();
  }
  static ErlVolume& V(int n) { return ::Volumes().erls[n]; }
  // Volumes 0 and 1 of side s, every voxel a and b.
  static void Pair(int s, int a, int b) {
    ASSERT_EQ(call("volumNew", Args().i(0).i(s)), 0);
    ASSERT_EQ(call("volumNew", Args().i(1).i(s)), 0);
    std::fill(V(0).data.begin(), V(0).data.end(), uint8_t(a));
    std::fill(V(1).data.begin(), V(1).data.end(), uint8_t(b));
  }
};

float* Vec3(std::vector<float>& keep, float x, float y, float z) {
  keep = {x, y, z};
  return keep.data();
}

}  // namespace volumes_test

using namespace volumes_test;

TEST_F(Volumes, NewPeekPokeAndTheWorkingSide) {
  EXPECT_FLOAT_EQ(::Volumes().VOLUM_EQ, 15.1f);
  call("volumEqui", Args().i(15));
  EXPECT_FLOAT_EQ(::Volumes().VOLUM_EQ, 15.1f);
  ASSERT_EQ(call("volumNew", Args().i(0).i(32)), 0);
  EXPECT_EQ(V(0).side, 32);
  EXPECT_FLOAT_EQ(V(0).min.x, -1);
  EXPECT_FLOAT_EQ(V(0).max.z, 1);
  for (uint8_t b : V(0).data) ASSERT_EQ(b, 0);
  EXPECT_EQ(call("volumNew", Args().i(1).i(16)), -1) << "another working side";
  EXPECT_EQ(V(1).side, 0);
  EXPECT_EQ(call("volumGetDimension", Args().i(0)), 32);
  call("volumPoke", Args().i(0).i(1).i(2).i(3).i(300));
  EXPECT_EQ(call("volumPeek", Args().i(0).i(1).i(2).i(3)), 44);
  call("volumPatch", Args().i(0).i(31).i(31).i(31).i(7));
  EXPECT_EQ(call("volumPeek", Args().i(0).i(31).i(31).i(31)), 7);
  EXPECT_EQ(call("volumPeek", Args().i(0).i(32).i(0).i(0)), 0);
  EXPECT_EQ(call("volumPoke", Args().i(0).i(-1).i(0).i(0).i(9)), 0);
  std::vector<float> p;
  call("volumPokeV", Args().i(0).s(Vec3(p, 4.9f, 5.2f, 6.7f), 3).i(99));
  EXPECT_EQ(V(0).at(4, 5, 6), 99);
  EXPECT_EQ(call("volumPeekV", Args().i(0).s(Vec3(p, 4.1f, 5.9f, 6.0f), 3)), 99);
  // Corners.
  call("volumSetMin", Args().i(0).f(-2).f(-3).f(-4));
  call("volumSetMax", Args().i(0).f(2).f(3).f(4));
  std::vector<float> m(3);
  call("volumGetMin", Args().i(0).s(m.data(), 3));
  EXPECT_EQ(m, (std::vector<float>{-2, -3, -4}));
  call("volumGetMax", Args().i(0).s(m.data(), 3));
  EXPECT_EQ(m, (std::vector<float>{2, 3, 4}));
  call("volumClear", Args().i(0));
  EXPECT_EQ(V(0).at(4, 5, 6), 0);
  // volumCreate does not touch the working volume.
  std::vector<float> lo = {0, 0, 0}, hi = {5, 5, 5};
  ASSERT_EQ(call("volumCreate", Args().i(3).i(8).s(lo.data(), 3).s(hi.data(), 3)), 0);
  EXPECT_EQ(V(3).side, 8);
  EXPECT_EQ(::Volumes().volum_start, 32);
}

// Numbers outside the tables and sides out of range: -1, nothing changed.
TEST_F(Volumes, BadNumbersAreRefused) {
  std::vector<float> a = {0, 0, 0}, b = {1, 1, 1};
  for (int n : {-1, 32, 1000}) {
    EXPECT_EQ(call("volumNew", Args().i(n).i(8)), -1) << n;
    EXPECT_EQ(call("volumPoke", Args().i(n).i(0).i(0).i(0).i(1)), -1);
    EXPECT_EQ(call("volumPeek", Args().i(n).i(0).i(0).i(0)), -1);
    EXPECT_EQ(call("volumLine", Args().i(n).s(a.data(), 3).s(b.data(), 3).i(1)), -1);
    EXPECT_EQ(call("volumCube", Args().i(n).s(a.data(), 3).s(b.data(), 3).i(1)), -1);
    EXPECT_EQ(call("volumSphere", Args().i(n).s(a.data(), 3).i(2).i(1)), -1);
    EXPECT_EQ(call("volumGetDimension", Args().i(n)), -1);
    EXPECT_EQ(call("volumSetMin", Args().i(n).f(0).f(0).f(0)), -1);
    EXPECT_EQ(call("volumSmooth", Args().i(n)), -1);
    EXPECT_EQ(call("volumBoolAdd", Args().i(0).i(n).i(0)), -1);
  }
  for (int bank : {-1, 64}) {
    EXPECT_EQ(call("volumBankStore", Args().i(bank)), -1);
    EXPECT_EQ(call("volumBankRead", Args().i(bank)), -1);
  }
  EXPECT_EQ(call("volumBankRead", Args().i(5)), -1) << "a bank never stored";
  EXPECT_EQ(call("volumIter", Args().i(-1)), -1);
  EXPECT_EQ(call("volumIter", Args().i(1 << 30)), -1);
  EXPECT_EQ(VOLUM_K_ITERATIONS, 3);
  EXPECT_EQ(call("volumIter", Args().i(3)), 0);
  for (int side : {0, -3, 513}) EXPECT_EQ(call("volumNew", Args().i(0).i(side)), -1) << side;
  EXPECT_EQ(::Volumes().volum_start, -1);
  // Booleans over volumes of other sides.
  std::vector<float> lo = {0, 0, 0};
  call("volumCreate", Args().i(0).i(4).s(lo.data(), 3).s(lo.data(), 3));
  call("volumCreate", Args().i(1).i(5).s(lo.data(), 3).s(lo.data(), 3));
  V(0).data.assign(64, 9);
  V(1).data.assign(125, 3);
  EXPECT_EQ(call("volumBoolAdd", Args().i(0).i(0).i(1)), -1);
  EXPECT_EQ(V(0).data[0], 9);
}

TEST_F(Volumes, LinesBoxesBallsAndBooleans) {
  ASSERT_EQ(call("volumNew", Args().i(0).i(16)), 0);
  std::vector<float> a = {0, 0, 0}, b = {4, 2, 0};
  call("volumLine", Args().i(0).s(a.data(), 3).s(b.data(), 3).i(1));
  int set = 0;
  for (uint8_t v : V(0).data) set += v;
  EXPECT_EQ(set, 4);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 1}}) EXPECT_EQ(V(0).at(x, y, 0), 1) << x;
  EXPECT_EQ(V(0).at(4, 2, 0), 0) << "the end point is not set";

  call("volumClear", Args().i(0));
  std::vector<float> p = {2, 2, 2}, q = {2, 5, 5};
  call("volumCube", Args().i(0).s(p.data(), 3).s(q.data(), 3).i(5));
  for (uint8_t v : V(0).data) ASSERT_EQ(v, 0) << "an empty x range";
  std::vector<float> z = {0, 0, 0}, far = {26, 26, 26};
  call("volumCube", Args().i(0).s(far.data(), 3).s(z.data(), 3).i(5));
  int filled = 0;
  for (uint8_t v : V(0).data) filled += v == 5;
  EXPECT_EQ(filled, 15 * 15 * 15) << "0 to side - 2 on each axis";
  EXPECT_EQ(V(0).at(14, 14, 14), 5);
  EXPECT_EQ(V(0).at(15, 0, 0), 0);

  call("volumClear", Args().i(0));
  std::vector<float> c = {7.5f, 7.2f, 7.9f};
  call("volumSphere", Args().i(0).s(c.data(), 3).i(1).i(200));
  filled = 0;
  for (uint8_t v : V(0).data) filled += v != 0;
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(V(0).at(7, 7, 7), 200);
  call("volumSphere", Args().i(0).s(c.data(), 3).i(3).i(200));
  filled = 0;
  for (uint8_t v : V(0).data) filled += v != 0;
  int expected = 0;  // cells within the clamped ranges (upper end excluded) under the radius
  for (int x = 4; x < 10; x++)
    for (int y = 4; y < 10; y++)
      for (int zz = 4; zz < 10; zz++)
        expected += std::sqrt(float((x - 7) * (x - 7) + (y - 7) * (y - 7) + (zz - 7) * (zz - 7))) < 3.0f;
  EXPECT_EQ(filled, expected);

  // The booleans, one voxel each; a source may be the destination.
  ASSERT_EQ(call("volumNew", Args().i(1).i(16)), 0);
  ASSERT_EQ(call("volumNew", Args().i(2).i(16)), 0);
  struct Case {
    const char* row;
    int a, b, out;
  } cases[] = {{"volumBoolAdd", 200, 100, 255}, {"volumBoolSub", 100, 200, 0},   {"volumBoolSub", 200, 100, 100},
               {"volumBoolAddStrict", 255, 0, 127}, {"volumBoolSubStrict", 7, 1, 0}, {"volumBoolSubStrict", 7, 0, 7}};
  for (const Case& k : cases) {
    V(1).data[0] = uint8_t(k.a);
    V(2).data[0] = uint8_t(k.b);
    EXPECT_EQ(call(k.row, Args().i(2).i(1).i(2)), 0);
    EXPECT_EQ(V(2).data[0], k.out) << k.row << " " << k.a << " " << k.b;
  }
}

TEST_F(Volumes, BanksHoldCopies) {
  Pair(8, 10, 20);
  ::Volumes().VOLUM_EQ = 40.1f;
  ASSERT_EQ(call("volumBankStore", Args().i(3)), 0);
  V(0).data[0] = 99;
  call("volumFree", Args());
  EXPECT_EQ(V(0).side, 0);
  ::Volumes().VOLUM_EQ = 1;
  ASSERT_EQ(call("volumBankRead", Args().i(3)), 0);
  EXPECT_EQ(V(0).side, 8);
  EXPECT_EQ(V(0).data[0], 10) << "the bank kept its own copy";
  EXPECT_EQ(V(1).data[5], 20);
  EXPECT_EQ(::Volumes().volum_start, 8);
  EXPECT_FLOAT_EQ(::Volumes().VOLUM_EQ, 40.1f);
}

TEST_F(Volumes, BlendsAgainstTheTableAndNumpy) {
  Pair(8, 100, 200);
  struct Case {
    bool fourth;
    int t, out;
  } cases[] = {{false, 0, 100}, {false, 128, 125}, {false, 255, 200}, {true, 128, 106}, {true, 255, 200}};
  for (const Case& k : cases) {
    call(k.fourth ? "volumInitAdequation" : "volumInit", Args());
    Pair(8, 100, 200);
    std::vector<uint8_t> out;
    BlendVolumes(V(0), V(1), k.t, ::Volumes().interpol, out);
    EXPECT_EQ(out[0], k.out) << k.t;
    BlendVolumes(V(1), V(0), 255 - k.t, ::Volumes().interpol, out);
    EXPECT_EQ(out[0], k.out) << "the other way round " << k.t;
    BlendVolumes(V(0), V(0), k.t, ::Volumes().interpol, out);
    EXPECT_EQ(out[0], 100) << "equal voxels";
  }
  // Blending equal voxels gives the voxel at any t; the row meshes a
  // volume with a ball and succeeds.
  call("volumInit", Args());
  Pair(16, 0, 0);
  std::vector<float> c = {8, 8, 8};
  call("volumSphere", Args().i(0).s(c.data(), 3).i(5).i(255));
  call("volumSphere", Args().i(1).s(c.data(), 3).i(5).i(255));
  EXPECT_EQ(call("volumInterpol", Args().i(77).i(0).i(1).f(1).i(3)), 0);
  ASSERT_NE(VolumeVertexBuffer(), nullptr);
  EXPECT_GT(VolumeVertexBuffer()->nIndices, 0);
  EXPECT_TRUE(::Volumes().working.empty()) << "released after meshing";

  if (!shape_check::Available()) QOR_SKIP_OR_FAIL("scipy, skimage and shapely are not installed for /usr/bin/python3");
  // The whole blend against numpy, both tables, on random volumes.
  std::mt19937 rng(7);
  for (int power : {2, 4}) {
    call(power == 2 ? "volumInit" : "volumInitAdequation", Args());
    Pair(12, 0, 0);
    for (auto& b : V(0).data) b = uint8_t(rng());
    for (auto& b : V(1).data) b = uint8_t(rng());
    const std::string a = shape_check::Temp("a"), b = shape_check::Temp("b"), out = shape_check::Temp("out");
    ASSERT_TRUE(shape_check::WriteBytes(a, V(0).data));
    ASSERT_TRUE(shape_check::WriteBytes(b, V(1).data));
    // One peer run blends at every t, the volumes one after another.
    const int ts[] = {0, 1, 77, 128, 254, 255};
    ASSERT_TRUE(shape_check::PeerOk("blend " + a + " " + b + " 12 0,1,77,128,254,255 " +
                              std::to_string(power) + " " + out));
    const std::vector<uint8_t> peer = shape_check::ReadBytes(out);
    const size_t size = V(0).data.size();
    ASSERT_EQ(peer.size(), std::size(ts) * size);
    for (size_t k = 0; k < std::size(ts); k++) {
      std::vector<uint8_t> mine;
      BlendVolumes(V(0), V(1), ts[k], ::Volumes().interpol, mine);
      ASSERT_EQ(mine.size(), size);
      int wrong = 0;
      for (size_t i = 0; i < size; i++) wrong += mine[i] != peer[k * size + i];
      EXPECT_EQ(wrong, 0) << "t " << ts[k] << " power " << power;
    }
    remove(a.c_str()), remove(b.c_str()), remove(out.c_str());
  }
}

TEST_F(Volumes, TheSteppedBlend) {
  Pair(8, 10, 20);
  EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(4).i(0).i(1).f(1).i(0)), -1) << "before step 0";
  EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(0).i(0).i(1).f(1).i(0)), 1);
  EXPECT_EQ(::Volumes().working[0], 10);
  for (int expect : {14, 18, 20}) {
    EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(4).i(0).i(1).f(1).i(0)), 1);
    EXPECT_EQ(::Volumes().working[0], expect);
  }
  EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(4).i(0).i(1).f(1).i(0)), 0);
  EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(255).i(0).i(1).f(1).i(0)), 0);
  // Refusals: t outside 0..255, equal volumes (0 / 0), sides that differ,
  // no working side; nothing changes.
  const std::vector<uint8_t> before = ::Volumes().working;
  EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(256).i(0).i(1).f(1).i(0)), -1);
  EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(-1).i(0).i(1).f(1).i(0)), -1);
  EXPECT_EQ(call("volumInterpol", Args().i(256).i(0).i(1).f(1).i(0)), -1);
  EXPECT_EQ(call("volumInterpol", Args().i(-2).i(0).i(1).f(1).i(0)), -1);
  EXPECT_EQ(call("volumIncrementDecrementOne", Args().i(0).i(0).i(0).f(1).i(0)), -1) << "equal volumes";
  EXPECT_EQ(call("volumInterpol", Args().i(3).i(0).i(1).f(0).i(0)), -1) << "no cell size";
  EXPECT_EQ(::Volumes().working, before);
  std::vector<float> lo = {0, 0, 0};
  call("volumCreate", Args().i(2).i(4).s(lo.data(), 3).s(lo.data(), 3));
  EXPECT_EQ(call("volumInterpol", Args().i(3).i(0).i(2).f(1).i(0)), -1) << "sides differ";
  EXPECT_EQ(call("volumInterpol", Args().i(3).i(0).i(9).f(1).i(0)), -1) << "no store";
  call("volumFree", Args());
  EXPECT_EQ(call("volumInterpol", Args().i(3).i(0).i(1).f(1).i(0)), -1) << "no working side";
}

TEST_F(Volumes, SmoothingEqualsScipy) {
  ASSERT_EQ(call("volumNew", Args().i(0).i(9)), 0);
  V(0).at(4, 4, 4) = 255;
  ASSERT_EQ(call("volumSmooth", Args().i(0)), 0);
  EXPECT_EQ(V(0).at(4, 4, 4), 24) << "255 x 5 / W";
  EXPECT_NEAR(SmoothWeight(), 52.55, 0.01);
  EXPECT_GT(V(0).at(5, 4, 4), 0);
  EXPECT_LT(V(0).at(5, 4, 4), 24);
  if (!shape_check::Available()) QOR_SKIP_OR_FAIL("scipy is not installed for /usr/bin/python3");
  // The three sides' volumes filtered in one peer run.
  std::mt19937 rng(3);
  const int sides[] = {1, 5, 23};
  std::vector<std::vector<uint8_t>> volumes;
  std::string cmd = "smooth";
  for (int n : sides) {
    std::vector<uint8_t> v(size_t(n) * n * n);
    for (size_t i = 0; i < v.size(); i++) v[i] = rng() % 3 == 0 ? 255 : uint8_t(rng());
    const std::string tag = std::to_string(n);
    const std::string in = shape_check::Temp(("in" + tag).c_str()), out = shape_check::Temp(("sm" + tag).c_str());
    ASSERT_TRUE(shape_check::WriteBytes(in, v));
    cmd += " " + in + " " + tag + " " + out;
    volumes.push_back(std::move(v));
  }
  ASSERT_TRUE(shape_check::PeerOk(cmd));
  for (size_t k = 0; k < std::size(sides); k++) {
    const int n = sides[k];
    const std::string tag = std::to_string(n);
    const std::string in = shape_check::Temp(("in" + tag).c_str()), out = shape_check::Temp(("sm" + tag).c_str());
    // numpy's array is (x, y, z) with z fastest: the store's z is numpy's
    // first axis, which the symmetric window does not mind.
    EXPECT_EQ(SmoothVolum(n, volumes[k].data()), shape_check::ReadBytes(out)) << n;
    remove(in.c_str()), remove(out.c_str());
  }
}

TEST_F(Volumes, LoadsFilesFromTheSceneFolder) {
  const std::string dir = testing::TempDir() + "qor_volumes_" + std::to_string(getpid());
  ASSERT_TRUE(qor_test::run("mkdir -p " + dir));
  char savedFolder[sizeof str_directory_qor];
  std::memcpy(savedFolder, str_directory_qor, sizeof savedFolder);
  const std::string savedRoot = ScriptSceneRoot();
  ASSERT_TRUE(ScriptSetSceneRoot(dir.c_str()));
  std::snprintf(str_directory_qor, sizeof str_directory_qor, "%s", dir.c_str());
  // Side 8, compact layout, one run (2, 5) in column (1, 2).
  auto file = [](int side, bool cut) {
    std::vector<uint8_t> b(13, 'x');
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    int32_t s = side;
    put(&s, 4);
    const float box[6] = {-1, -1, -1, 3, 3, 3};
    put(box, sizeof box);
    for (int x = 0; x < side; x++)
      for (int y = 0; y < side; y++) {
        const uint16_t run[3] = {2, 2, 5};
        const uint16_t none = 0;
        if (x == 1 && y == 2)
          put(run, 6);
        else
          put(&none, 2);
      }
    if (cut) b.resize(b.size() - 3);
    return b;
  };
  ASSERT_TRUE(shape_check::WriteBytes(dir + "/v.erl", file(8, false)));
  ASSERT_TRUE(shape_check::WriteBytes(dir + "/short.erl", file(8, true)));
  ASSERT_TRUE(shape_check::WriteBytes(dir + "/big.erl", file(16, false)));
  EXPECT_EQ(call("volumLoad", Args().i(4).t("short.erl")), -1);
  EXPECT_EQ(V(4).side, 0);
  EXPECT_EQ(::Volumes().volum_start, -1) << "nothing changed";
  EXPECT_EQ(call("volumLoad", Args().i(4).t("missing.erl")), -1);
  EXPECT_EQ(call("volumLoad", Args().i(4).t("../v.erl")), -1);
  EXPECT_EQ(call("volumLoad", Args().i(40).t("v.erl")), -1);
  ASSERT_EQ(call("volumLoad", Args().i(4).t("v.erl")), 0);
  EXPECT_EQ(V(4).side, 8);
  EXPECT_FLOAT_EQ(V(4).max.y, 3);
  EXPECT_EQ(::Volumes().volum_start, 8);
  std::vector<uint8_t> grid(512, 0);
  for (int z = 2; z < 5; z++) grid[size_t(1 + 8 * (2 + 8 * z))] = 255;
  EXPECT_EQ(V(4).data, SmoothVolum(8, grid.data())) << "the filtered runs";
  EXPECT_EQ(call("volumLoad", Args().i(5).t("big.erl")), -1) << "another working side";
  EXPECT_EQ(V(5).side, 0);
  std::memcpy(str_directory_qor, savedFolder, sizeof savedFolder);
  ScriptSetSceneRoot(savedRoot.c_str());
  qor_test::run("rm -rf " + dir);
}

TEST_F(Volumes, MeshesAgreeWithMarchingCubes) {
  EXPECT_EQ(call("volumDraw", Args().i(0)), 0) << "nothing meshed yet";
  EXPECT_EQ(call("volumUploadAdded", Args().i(1).i(2)), 0);
  EXPECT_EQ(scene->nbAddedObjects, 0);
  const int n = 32;
  Pair(n, 0, 0);
  call("volumEqui", Args().i(15));
  // A ball of radius 10 voxels, soft at its border.
  for (int z = 0; z < n; z++)
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        const float d = std::sqrt(float((x - 15) * (x - 15) + (y - 16) * (y - 16) + (z - 16) * (z - 16)));
        const uint8_t b = uint8_t(std::fmax(0.0f, std::fmin(255.0f, (11.0f - d) * 60.0f)));
        V(0).at(x, y, z) = V(1).at(x, y, z) = b;
      }
  ASSERT_EQ(call("volumInterpol", Args().i(0).i(0).i(1).f(1).i(3)), 0);
  ASSERT_TRUE(VOLUM.built);
  const int added = call("volumUploadAdded", Args().i(3).i(4));
  ASSERT_EQ(added, 0);
  CObject3D* o = scene->AddedObjects[0];
  EXPECT_EQ(o->Faces[0].nT, 3);
  EXPECT_EQ(o->Faces[0].nT2, 4);
  // World positions: the box -1..1 over 32 voxels.
  const CVector coo = o->Coo;
  const shape_check::Solid solid = shape_check::Cgal(*o);
  EXPECT_TRUE(solid.closed);
  EXPECT_TRUE(solid.valid);
  if (!shape_check::Available()) QOR_SKIP_OR_FAIL("skimage is not installed for /usr/bin/python3");
  const float spacing = 2.0f / n;
  const shape_check::Iso r = shape_check::CompareIso(
      [&](float x, float y, float z) {
        return float(V(0).at(int(std::lround((x + 1) / spacing)), int(std::lround((y + 1) / spacing)),
                             int(std::lround((z + 1) / spacing))));
      },
      n - 1, -1, spacing, 15.1f, *o, coo);
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_NEAR(r.area, 1, 0.02) << r.text;
  EXPECT_NEAR(r.volume, 1, 0.02) << r.text;
  EXPECT_LT(r.hausdorff, 1.0) << r.text;
}
