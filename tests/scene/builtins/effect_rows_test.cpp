// The second batch of effect rows through their registry rows: field
// grids, sprites, fire and ribbons, probes and packing, clouds, grass and
// the lattice generator; every bad number, missing or short array and
// unusable map answers its failure value with nothing changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "effects/field_grid.h"
#include "effects/particles.h"
#include "effects/sprites.h"
#include "foundation/random.h"
#include "mesh/bsp/bsplight.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/probe_map.h"
#include "scene/classQOR.h"
#include "script/compiler/fault.h"
#include "script/compiler/program.h"
#include "tests/support/peer_server.h"
#include "tests/mesh/bsp/shadow_scene.h"
#include "tests/mesh/fixtures.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

// A floor of two faces of texture 5, 20.48 units square, and a NAVMESH twin.
CObject3D* floor_object(const char* name) {
  auto* o = new CObject3D;
  o->Init(4, 2);
  const CVector c[4] = {{0, 0, 0}, {20.48f, 0, 0}, {20.48f, 0, 20.48f}, {0, 0, 20.48f}};
  for (int i = 0; i < 4; i++) o->Vertices[i].Calc = o->Vertices[i].Stok = c[i];
  o->Faces[0].Init(0, 1, 2);
  o->Faces[1].Init(0, 2, 3);
  o->Faces[0].nT = o->Faces[1].nT = 5;
  o->SetFaces();
  o->XMin = o->ZMin = 0;
  o->XMax = o->ZMax = 20.48f;
  o->M.Id();
  o->MR.Id();
  std::strncpy(o->Name, name, sizeof o->Name - 1);
  return o;
}

class EffectRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    function_in_execution = fn;
    saved = ActualScene;
    ActualScene = scene.get();
    ParticlesFreeAll();
    ParticlesSwitchBank(0);
  }
  void TearDown() override {
    function_in_execution = nullptr;
    for (int i = 0; i < scene->nbWorldObjects; i++) fx::Release(scene->WorldObjects[i]);
    scene->nbWorldObjects = 0;
    ActualScene = saved;
    ParticlesFreeAll();
    IblissReset();
    call("freeProbe", Args());
  }
  // A float array variable of n floats.
  float* floats(const char* name, int n) {
    Variable* v = fn->NewVar1(name, VAR_FLOAT_ARRAY, n, 1);
    return v ? v->data_float : nullptr;
  }
  // A text variable of n bytes (a buffer).
  char* buffer(const char* name, int n) {
    Variable* v = fn->NextLocal(name);
    v->type = VAR_TEXT;
    v->text = static_cast<char*>(std::calloc(size_t(n) + 1, 1));
    v->length = n;
    return v->text;
  }
  int add_floor() {
    const int n = scene->nbWorldObjects++;
    scene->WorldObjects[n] = floor_object("floor");
    scene->WorldVisible[n] = 1;
    return n;
  }
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* saved = nullptr;
};

// ---- field grids ----

TEST_F(EffectRows, FieldGrids) {
  EXPECT_EQ(call("iblissNew", Args().i(0)), 0);
  EXPECT_EQ(call("iblissNew", Args().i(0)), -1);
  EXPECT_EQ(call("iblissNewWith", Args().i(2).i(10).f(4.0f)), 0);
  EXPECT_EQ(call("iblissGetK", Args().i(2)), 10);
  EXPECT_FLOAT_EQ(callf("iblissGetD", Args().i(2)), 4.0f);
  float p[3] = {0, 0, 0};
  for (int x : {0, 19})
    for (int z : {0, 7, 19}) {
      ASSERT_EQ(call("iblissGet", Args().i(2).i(x).i(3).i(z).s(p, 3)), 0);
      for (float c : p) EXPECT_TRUE(c >= -60.0f && c < 60.0f) << c;
    }
  // Bad numbers: slot, K, cell; an empty slot answers 0 and does nothing.
  const struct {
    const char* row;
    Args a;
    int want;
  } cases[] = {
      {"iblissNew", Args().i(8), -1},
      {"iblissNew", Args().i(-1), -1},
      {"iblissNewWith", Args().i(3).i(0).f(1.0f), -1},
      {"iblissNewWith", Args().i(3).i(65).f(1.0f), -1},
      {"iblissSetKD", Args().i(2).i(100).f(1.0f), -1},
      {"iblissGet", Args().i(2).i(20).i(0).i(0).s(p, 3), -1},
      {"iblissSet", Args().i(2).i(0).i(-1).i(0).s(p, 3), -1},
      {"iblissGet", Args().i(2).i(0).i(0).i(0).i(5), -1},  // not a vector
      {"iblissGetK", Args().i(5), 0},
      {"iblissCalc", Args().i(5).i(1).i(1).f(1.0f), 0},
      {"iblissAdd", Args().i(9).f(0).f(0).f(0).f(1), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.row, c.a), c.want) << c.row;
  EXPECT_EQ(Ibliss[3], nullptr);
  EXPECT_EQ(call("iblissGetK", Args().i(2)), 10);
  for (int i = 0; i < 64; i++) EXPECT_EQ(call("iblissAdd", Args().i(2).f(float(i)).f(0).f(0).f(1)), 0);
  EXPECT_EQ(call("iblissAdd", Args().i(2).f(0).f(0).f(0).f(1)), -1);
  EXPECT_EQ(Ibliss[2]->count, 64);
  float q[3] = {1, 299, 2};
  EXPECT_EQ(call("iblissSet", Args().i(2).i(1).i(2).i(3).s(q, 3)), 0);
  EXPECT_FLOAT_EQ(Ibliss[2]->points[size_t(Ibliss[2]->cell(1, 2, 3))].y, 299.0f);
  EXPECT_EQ(call("iblissNewCia", Args().i(4)), 0);
  EXPECT_FLOAT_EQ(Ibliss[4]->centres[0].x, 150.0f);
  EXPECT_EQ(call("iblissReset", Args()), 0);
  for (FieldGrid* g : Ibliss) EXPECT_EQ(g, nullptr);
}

// ---- sprites ----

TEST_F(EffectRows, SpritesByNameAndId) {
  call("spriteReset", Args());
  EXPECT_EQ(call("spriteAdd", Args().t("needle").i(3).f(0.25f).f(0.5f).f(0.75f).f(1.0f)), 0);
  EXPECT_EQ(call("spriteAdd", Args().t("needle").i(4).f(0).f(0).f(1).f(1)), 1);
  EXPECT_EQ(call("spriteId", Args().t("needle")), 0);
  EXPECT_EQ(call("spriteId", Args().t("nope")), -1);
  EXPECT_FLOAT_EQ(callf("spriteGetWidth", Args().t("needle")), 0.5f);
  EXPECT_FLOAT_EQ(callf("spriteGetHeight", Args().t("needle")), 0.5f);
  EXPECT_FLOAT_EQ(callf("spriteGetWidth", Args().t("nope")), 0.0f);
  EXPECT_FLOAT_EQ(callf("spriteGetWidthById", Args().i(1)), 1.0f);
  for (int id : {-1, 2, 5000}) {
    EXPECT_FLOAT_EQ(callf("spriteGetHeightById", Args().i(id)), 0.0f) << id;
    EXPECT_EQ(call("spriteDrawId", Args().i(id).i(0).i(0).i(8).i(8).f(1).f(1).f(1).f(1)), -1) << id;
    EXPECT_EQ(call("spriteDrawRotId", Args().i(id).i(0).i(0).i(8).i(8).f(9).f(1).f(1).f(1).f(1)), -1) << id;
  }
  EXPECT_EQ(call("spriteDraw", Args().t("nope").i(0).i(0).i(8).i(8).f(1).f(1).f(1).f(1)), -1);
  EXPECT_EQ(call("spriteDrawBend", Args().t("nope").i(0).i(0).i(4).f(9).f(2).f(90).f(1).f(1).f(1).f(1)), -1);
  EXPECT_EQ(call("spriteDrawBend", Args().t("needle").i(0).i(0).i(0).f(9).f(2).f(90).f(1).f(1).f(1).f(1)), 0);
  EXPECT_EQ(call("spriteReset", Args()), 0);
  EXPECT_EQ(call("spriteId", Args().t("needle")), -1);
}

// ---- fire and ribbons ----

TEST_F(EffectRows, FireRowsWriteTheScriptsVectors) {
  float p[3] = {1, 0.25f, 2}, v[3] = {0.5f, 1, -1};
  EXPECT_FLOAT_EQ(callf("fireCalculate", Args().s(p, 3).s(v, 3).f(0).f(0.5f).f(2)), -0.005f);
  EXPECT_FLOAT_EQ(p[0], 2.0f);
  float w[3] = {0, 1, 0}, q[3] = {0, 0, 0};
  callf("fireCalculateBasic", Args().s(q, 3).s(w, 3).f(1).f(0.5f).f(2));
  EXPECT_FLOAT_EQ(w[1], 0.99f);
  float nan_p[3] = {NAN, 0, 0};
  EXPECT_FLOAT_EQ(callf("fireCalculate", Args().s(nan_p, 3).s(v, 3).f(3).f(0.5f).f(2)), 3.0f);
  EXPECT_TRUE(std::isnan(nan_p[0]));
}

TEST_F(EffectRows, RibbonArgumentsAreChecked) {
  floats("pts", 3 * 4);
  floats("nrm", 3 * 4);
  floats("scl", 3);
  float c[3] = {0, 0, 0}, s[3] = {1, 1, 1}, r[3] = {0, 0, 0};
  auto draw = [&](const char* pos, const char* nor, int nb) {
    return call("ribbonDraw", Args().t(pos).t(nor).i(nb).s(c, 3).s(s, 3).s(r, 3).f(1).i(0));
  };
  EXPECT_EQ(draw("pts", "nrm", 0), -1);
  EXPECT_EQ(draw("pts", "nrm", 65), -1);
  EXPECT_EQ(draw("pts", "nrm", 5), -1);    // arrays hold 4 points
  EXPECT_EQ(draw("none", "nrm", 2), -1);   // no such variable
  EXPECT_EQ(draw("pts", "none", 2), -1);
  EXPECT_EQ(call("ribbonScaleDraw", Args().t("pts").t("nrm").t("scl").i(4).s(c, 3).s(s, 3).s(r, 3).f(1).i(0)), -1);
  EXPECT_EQ(call("ribbonScaleDraw", Args().t("pts").t("nrm").t("none").i(2).s(c, 3).s(s, 3).s(r, 3).f(1).i(0)), -1);
}

// ---- probes and packing ----

TEST_F(EffectRows, ProbeImageAndMaps) {
  EXPECT_EQ(call("initProbe", Args().i(64)), 0);
  EXPECT_EQ(probic.width, 192);
  EXPECT_EQ(probic.height, 256);
  EXPECT_EQ(size_probic, 64);
  for (int bad : {0, -3, 5000}) EXPECT_EQ(call("initProbe", Args().i(bad)), -1) << bad;
  EXPECT_EQ(probic.width, 192);
  char* map = buffer("map", 16 * 16 * 4);
  buffer("small", 16 * 16 * 4 - 1);
  std::memset(map, 7, 16 * 16 * 4);
  EXPECT_EQ(call("createEnvMapFromProbe", Args().i(16).t("map")), 16);
  for (int i = 0; i < 16 * 16; i++) {
    ASSERT_EQ(map[4 * i], 0) << i;
    ASSERT_EQ(uint8_t(map[4 * i + 3]), 255) << i;
  }
  EXPECT_EQ(call("createEnvMapFromProbe", Args().i(16).t("small")), 0);
  EXPECT_EQ(call("createEnvMapFromProbeFlip", Args().i(16).t("none")), 0);
  EXPECT_EQ(call("createEnvMapFromProbe", Args().i(1).t("map")), -1);
  EXPECT_EQ(call("setDataSecondaryToProbe", Args().i(50037).i(0).i(0).i(0).i(0)), 0);
  EXPECT_EQ(call("setDataSecondaryToProbe", Args().i(50062).i(0).i(0).i(0).i(0)), 0);
  EXPECT_EQ(call("getDataSecondary", Args().i(7).t("map")), 0);
  EXPECT_EQ(call("freeProbe", Args()), 0);
  EXPECT_EQ(probic.width, 0);
  EXPECT_EQ(call("createEnvMapFromProbe", Args().i(16).t("map")), 0);
  EXPECT_EQ(call("isReflection", Args()), 0);
  scene->SetInverseCulling(true);
  EXPECT_EQ(call("isReflection", Args()), 1);
}

TEST_F(EffectRows, FloatPacking) {
  EXPECT_FLOAT_EQ(callf("RGBToValue", Args().f(0).f(0).f(0.5f).f(0)), 0.001953125f);
  EXPECT_FLOAT_EQ(callf("RGBToValue16", Args().f(128).f(1)), 1.5f);
  float out[4] = {9, 9, 9, 9};
  ASSERT_EQ(call("ValueToRGB", Args().f(0.5f).s(out, 4)), 0);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 0.5f);
  EXPECT_FLOAT_EQ(callf("RGBToValue", Args().f(out[0]).f(out[1]).f(out[2]).f(out[3])), 0.5f);
  ASSERT_EQ(call("ValueToRGB", Args().f(0.0f).s(out, 4)), 0);
  EXPECT_FLOAT_EQ(out[0], 1.0f);  // fract(0) is 1
  float o3[3];
  ASSERT_EQ(call("Value16ToRGB", Args().f(1.25f).s(o3, 3)), 0);
  EXPECT_FLOAT_EQ(o3[0], 0.0f);
  EXPECT_FLOAT_EQ(o3[1], 320.0f / 256.0f);
  float two[2];
  EXPECT_EQ(call("ValueToRGB", Args().f(0.5f).s(two, 2)), -1);
  EXPECT_EQ(call("Value16ToRGB", Args().f(0.5f).i(1)), -1);
}

std::string reference(const char* kind, const std::string& input) {
  const std::string path = testing::TempDir() + "rows_" + kind + std::to_string(getpid()) + ".txt";
  std::ofstream(path) << input;
  // Through the process's one session of the peer: numpy imported once.
  std::string out = qor_peer::Run(QOR_SOURCE_DIR "/tests/effects/effects_reference.py", kind, path).out;
  std::remove(path.c_str());
  return out;
}

// Each probe pixel holds its own coordinates: the map's pixels tell which
// probe pixel each direction met, against numpy's direction-to-face mapping.
TEST_F(EffectRows, EnvironmentMapMatchesNumpyFaces) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const int S = 16, n = 48;
  ASSERT_EQ(call("initProbe", Args().i(S)), 0);
  for (int y = 0; y < 4 * S; y++)
    for (int x = 0; x < 3 * S; x++) {
      unsigned char* p = probic.data + (size_t(y) * 3 * S + x) * 4;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 9;
      p[3] = 0;
    }
  char* map = buffer("map", n * n * 4);
  char* flip = buffer("flip", n * n * 4);
  ASSERT_EQ(call("createEnvMapFromProbe", Args().i(n).t("map")), n);
  ASSERT_EQ(call("createEnvMapFromProbeFlip", Args().i(n).t("flip")), n);
  std::istringstream ref(reference("envmap", std::to_string(S) + " " + std::to_string(n) + "\n"));
  int off = 0;
  for (int i = 0; i < n * n; i++) {
    int px, py;
    ASSERT_TRUE(ref >> px >> py) << i;
    const uint8_t* m = reinterpret_cast<const uint8_t*>(map) + 4 * i;
    EXPECT_LE(std::abs(int(m[0]) - px), 1) << i;
    EXPECT_LE(std::abs(int(m[1]) - py), 1) << i;
    off += (m[0] != px || m[1] != py) ? 1 : 0;
    EXPECT_EQ(m[3], 255);
    const int row = i / n, col = i % n;
    EXPECT_EQ(std::memcmp(flip + (size_t(col) * n + row) * 4, m, 4), 0) << i;
  }
  // The engine picks the face in float, numpy in double: a direction whose
  // u S or v S falls on a whole number may land one pixel over.
  EXPECT_LT(off, n * n / 20);
  // Row 0 looks straight up: cell (0, 1), near its centre.
  for (int k = 0; k < n; k++) {
    const uint8_t* m = reinterpret_cast<const uint8_t*>(map) + 4 * k;
    EXPECT_TRUE(m[0] >= S / 2 - 1 && m[0] <= S / 2 && m[1] >= S + S / 2 - 1 && m[1] <= S + S / 2) << k;
  }
}

TEST_F(EffectRows, FloatPackingRoundTripMatchesNumpyFloat32) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::vector<float> xs = {0.0f, 0.5f, 0.25f, 1.0f, 0.999f, 0.123456f, 3.75f, 1e-7f, 0.0039215f};
  pos_RAND = 1;
  for (int i = 0; i < 200; i++) xs.push_back(float(DudedIzov::alea()) / 32768.0f);
  std::ostringstream in;
  in.precision(9);
  for (float x : xs) in << x << "\n";
  std::istringstream ref(reference("pack", in.str()));
  for (float x : xs) {
    float out[4];
    ASSERT_EQ(call("ValueToRGB", Args().f(x).s(out, 4)), 0);
    const float back = callf("RGBToValue", Args().f(out[0]).f(out[1]).f(out[2]).f(out[3]));
    float want[5];
    for (float& w : want) ASSERT_TRUE(ref >> w) << x;
    for (int k = 0; k < 4; k++) EXPECT_EQ(out[k], want[k]) << x << " channel " << k;
    EXPECT_EQ(back, want[4]) << x;
  }
}

// ---- clouds, grass and the lattice ----

TEST_F(EffectRows, CloudMapsThatCannotServeLeaveTheSlot) {
  ParticleSystemInit(3, 10);
  particules* before = ParticleSystem(3);
  EXPECT_EQ(call("petalsCreateClouds", Args().i(3).t("missing.png").i(1).f(1).f(0)), 0);
  EXPECT_EQ(call("petalsCreateClouds", Args().i(200).t("missing.png").i(1).f(1).f(0)), 0);
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick is not installed");
  const std::string small = testing::TempDir() + "small_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(qor_test::run("convert -size 100x100 xc:white PNG24:" + small));
  const std::vector<uint8_t> bytes = qor_test::read_bytes(small);
  std::remove(small.c_str());
  ASSERT_NE(scene->SavingInsideFile("small.png", bytes.data(), int(bytes.size())), nullptr);
  EXPECT_EQ(call("petalsCreateClouds", Args().i(3).t("small.png").i(1).f(1).f(0)), 0);  // 40,000 bytes
  EXPECT_EQ(ParticleSystem(3), before);
  EXPECT_EQ(before->nbparts, 0);
}

TEST_F(EffectRows, CloudsLieOnBrightBytesOfAPlasmaMap) {
  if (!qor_test::have_tool("convert")) QOR_SKIP_OR_FAIL("ImageMagick is not installed");
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const std::string base = testing::TempDir() + "plasma_" + std::to_string(getpid());
  ASSERT_TRUE(qor_test::run("convert -seed 11 -size 256x256 plasma: PNG24:" + base + ".png"));
  ASSERT_TRUE(qor_test::run("convert " + base + ".png -depth 8 rgba:" + base + ".raw"));
  const std::vector<uint8_t> png = qor_test::read_bytes(base + ".png");
  ASSERT_NE(scene->SavingInsideFile("clouds.png", png.data(), int(png.size())), nullptr);
  pos_RAND = 0;
  const int placed = call("petalsCreateClouds", Args().i(4).t("clouds.png").i(12).f(10.0f).f(-80.0f));
  EXPECT_GT(placed, 0);
  particules* s = ParticleSystem(4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nbparts, placed);
  EXPECT_EQ(s->latepass, 1);
  EXPECT_NE(s->vbstatic, nullptr);
  std::ostringstream pts;
  pts.precision(9);
  for (int i = 0; i < s->nbparts; i++) pts << s->parts[size_t(i)].pos.x << " " << s->parts[size_t(i)].pos.z << " "
                                           << s->parts[size_t(i)].color.x << "\n";
  std::ofstream(base + ".txt") << pts.str();
  // Each cloud's (e, f) back from its position, the map byte at
  // (int(e 0.0256), int(f 0.0256)) of the raw bytes, above 230, and the grey
  // m / 256.
  const std::string check =
      "import numpy as np\n"
      "raw = np.fromfile('" + base + ".raw', dtype=np.uint8)\n"
      "p = np.loadtxt('" + base + ".txt', ndmin=2)\n"
      "dim = 10.0\n"
      "e = np.rint((8 * dim - p[:, 0]) / (0.0016 * dim)).astype(int)\n"
      "f = np.rint((8 * dim - p[:, 1]) / (0.0016 * dim)).astype(int)\n"
      "m = raw[(e * 0.0256).astype(np.float32).astype(int) + 256 * (f * 0.0256).astype(np.float32).astype(int)]\n"
      "assert (m > 230).all(), 'a cloud on a dark byte'\n"
      "assert np.allclose(p[:, 2], m / 256.0), 'grey'\n"
      "print(len(p))\n";
  std::ofstream(base + ".py") << check;
  EXPECT_EQ(qor_test::run_output_line("/usr/bin/python3 " + base + ".py"), std::to_string(placed));
  for (const char* ext : {".png", ".raw", ".txt", ".py"}) std::remove((base + ext).c_str());
}

TEST_F(EffectRows, GrassPointsLieInsideTheirFaces) {
  const int n = add_floor();
  EXPECT_EQ(call("petalsCreateFurOrGrass", Args().i(6).i(n + 1).i(5).i(2)), 0);  // no such object
  EXPECT_EQ(ParticleSystem(6), nullptr);
  EXPECT_EQ(call("petalsCreateFurOrGrass", Args().i(6).i(n).i(5).i(2)), 0);
  particules* s = ParticleSystem(6);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nbparts, 2 * 20);  // 20 a face for 20.48 units
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  std::ostringstream pts;
  pts.precision(9);
  for (int i = 0; i < s->nbparts; i++) pts << s->parts[size_t(i)].pos.x << " " << s->parts[size_t(i)].pos.z << "\n";
  const std::string base = testing::TempDir() + "grass_" + std::to_string(getpid());
  std::ofstream(base + ".txt") << pts.str();
  // Barycentric coordinates in face 0 for the first 20 points, face 1 for
  // the rest: all strictly inside.
  std::ofstream(base + ".py") <<
      "import numpy as np\n"
      "p = np.loadtxt('" + base + ".txt')\n"
      "faces = [np.array([[0, 0], [20.48, 0], [20.48, 20.48]]), np.array([[0, 0], [20.48, 20.48], [0, 20.48]])]\n"
      "for k, F in enumerate(faces):\n"
      "    q = p[20 * k:20 * k + 20]\n"
      "    T = np.column_stack([F[1] - F[0], F[2] - F[0]])\n"
      "    ab = np.linalg.solve(T, (q - F[0]).T).T\n"
      "    w = np.column_stack([1 - ab.sum(axis=1), ab])\n"
      "    assert (w > 0).all(), (k, w.min())\n"
      "print('inside')\n";
  EXPECT_EQ(qor_test::run_output_line("/usr/bin/python3 " + base + ".py"), "inside");
  std::remove((base + ".txt").c_str());
  std::remove((base + ".py").c_str());
}

// A roof of another texture 1 unit above the floor (y points down: at
// y = -1) covers every grass point, so every point is drawn again until
// each face gives up. The sun's shadow tree decides the shade: a block
// over the floor puts every point in it, a block beside it none.
TEST_F(EffectRows, GrassUnderARoofIsRepickedAndShaded) {
  const int n = add_floor();
  CObject3D* roof = floor_object("roof");
  for (int i = 0; i < 4; i++) roof->Vertices[i].Calc.y = roof->Vertices[i].Stok.y = -1.0f;
  roof->Faces[0].nT = roof->Faces[1].nT = 6;
  roof->XMin = roof->ZMin = -1;
  roof->XMax = roof->ZMax = 21.5f;
  roof->CalculateFaceNormalsCalc();
  const int r = scene->nbWorldObjects++;
  scene->WorldObjects[r] = roof;
  EXPECT_EQ(call("petalsCreateFurOrGrass", Args().i(6).i(n).i(5).i(2)), 0);
  ASSERT_NE(ParticleSystem(6), nullptr);
  EXPECT_EQ(ParticleSystem(6)->nbparts, 0);
  // The roof moved out of the x, z span of the floor no longer covers it.
  roof->XMin = roof->XMax = 100;
  scene->DaylightColor = {0.8f, 0.6f, 0.4f, 1};
  const CVector sun{0, 1, 0};  // shining down (+y)
  struct Case {
    shadow::Box block;
    float want;
  } cases[] = {
      {{{-1, -4, -1}, {22, -3, 22}}, 0.15f * 0.8f},  // over the whole floor
      {{{40, -4, 40}, {50, -3, 50}}, 0.8f},          // far beside it
  };
  for (const Case& c : cases) {
    scene->DaylightBSP = new CBSPLight;
    shadow::BuildLight(*scene->DaylightBSP, {c.block}, sun, true);
    EXPECT_EQ(call("petalsCreateFurOrGrass", Args().i(6).i(n).i(5).i(2)), 0);
    particules* s = ParticleSystem(6);
    ASSERT_EQ(s->nbparts, 40);
    for (int i = 0; i < s->nbparts; i++) ASSERT_FLOAT_EQ(s->parts[i].color.x, c.want) << i;
    delete scene->DaylightBSP;
    scene->DaylightBSP = nullptr;
  }
  // Without a sun tree every point is lit.
  EXPECT_EQ(call("petalsCreateFurOrGrass", Args().i(6).i(n).i(5).i(2)), 0);
  EXPECT_FLOAT_EQ(ParticleSystem(6)->parts[0].color.x, 0.8f);
}

TEST_F(EffectRows, GenerateLaysALatticeOnVisibleObjects) {
  add_floor();
  scene->WorldObjects[scene->nbWorldObjects] = floor_object("NAVMESH");
  scene->WorldVisible[scene->nbWorldObjects++] = 1;
  scene->WorldVisible[0] = 1;
  // An empty slot is refused: nothing is emitted, no face is tagged.
  for (int f = 0; f < 2; f++) scene->WorldObjects[0]->Faces[f].tag = 0;
  EXPECT_EQ(call("petalsGenerate", Args().i(7).f(1).f(0).f(0).f(0.5f).i(0).i(3)), 0);
  EXPECT_EQ(scene->WorldObjects[0]->Faces[0].tag, 0);
  ParticleSystemInit(7, 100000);
  EXPECT_EQ(call("petalsGenerate", Args().i(7).f(1).f(0).f(0).f(0.5f).i(0).i(3)), 0);
  particules* s = ParticleSystem(7);
  // Face 0: |P1 - P0| = 20.48 gives n = 10, 100 points; face 1: |P1 - P0|
  // is the diagonal, 28.96 x 0.5 gives n = 14, 196 points. Nothing on the
  // NAVMESH twin.
  EXPECT_EQ(s->nbparts, 100 + 196);
  EXPECT_FLOAT_EQ(s->parts[0].color.x, 1.0f);
  // Option 4 emits nothing but resets the system.
  EXPECT_EQ(call("petalsGenerate", Args().i(7).f(1).f(0).f(0).f(0.5f).i(4).i(3)), 0);
  EXPECT_EQ(s->nbparts, 0);
  // The export settings are stored only.
  EXPECT_EQ(call("positionFBX", Args().f(1).f(2).f(3)), 0);
  EXPECT_EQ(call("generatingFBX", Args()), 0);
  EXPECT_EQ(call("generateFBX", Args().t("a").t("b").i(1)), 0);
  EXPECT_EQ(call("setVerticesFunctionGenerate", Args().t("NULL")), 0);
}

}  // namespace
