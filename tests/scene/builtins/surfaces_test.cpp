// Implicit surfaces: a field expression compiled against the formula table,
// sampled and meshed; the sphere against skimage's marching cubes; the
// refusals; and createSurfaceAdded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mesh/object3d.h"
#include "mesh/procedural/surfaces.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/procedural_table.h"
#include "scene/procedural_texture.h"
#include "script/codegen/bytecode.h"
#include "script/compiler/fault.h"
#include "script/runtime/script_session.h"
#include "tests/mesh/procedural/iso_check.h"
#include "tests/support/support.h"

namespace {

class Surfaces : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    saved = ActualScene;
    ActualScene = scene.get();
  }
  void TearDown() override {
    ActualScene = saved;
    scene->Clean();
  }
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* saved = nullptr;
};

}  // namespace

TEST_F(Surfaces, TheSphereMatchesMarchingCubes) {
  CSurfaces s;
  ASSERT_TRUE(s.Init("x*x+y*y+z*z", ""));
  const CVector at{1, 2, 3};
  EXPECT_FLOAT_EQ(s.Potentiel(&at), 14);
  s.step = 1;
  s.SetEquipotentielle(24.5f, 0.0001f);
  ASSERT_EQ(s.Calculate(), 32 * 32 * 32);
  ASSERT_GT(s.mesh.nVertices, 100);
  EXPECT_STREQ(s.mesh.Name, "Surfaces");
  EXPECT_LT(s.centre.Norme(), 1e-3f);
  for (int i = 0; i < s.mesh.nVertices; i++) {
    const CVector p = s.mesh.Vertices[i].Stok + s.centre;
    EXPECT_NEAR(p.Norme(), std::sqrt(24.5f), 0.1f) << i;
    const CVector2& uv = s.mesh.Vertices[i].Map;
    EXPECT_NEAR(uv.x, 0.5f + 0.5f * s.mesh.Vertices[i].Norm.x, 1e-6f);
  }
  if (iso_check::Available()) {
    CObject3D placed;
    placed.Init(s.mesh.nVertices, s.mesh.nFaces);
    for (int i = 0; i < s.mesh.nVertices; i++) placed.Vertices[i].Stok = s.mesh.Vertices[i].Stok + s.centre;
    for (int f = 0; f < s.mesh.nFaces; f++) placed.Faces[f].Init(s.mesh.Faces[f].n0, s.mesh.Faces[f].n1, s.mesh.Faces[f].n2);
    // Within a cell of skimage's surface of the same samples (the volume
    // of a sphere five cells across is not compared).
    const iso_check::Result r = iso_check::Compare(
        [](float x, float y, float z) { return x * x + y * y + z * z; }, 33, -16, 1, 24.5f, placed, 1);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_LT(r.hausdorff, 1.0) << r.text;
    placed.Free();
  }
  // A second run without Free rebuilds the mesh.
  const int nv = s.mesh.nVertices;
  ASSERT_EQ(s.Calculate(), 32 * 32 * 32);
  EXPECT_EQ(s.mesh.nVertices, nv);
  s.Free();
}

TEST_F(Surfaces, DeclarationsStepsAndRefusals) {
  CSurfaces s;
  ASSERT_TRUE(s.Init("g(x)+g(y)+g(z)-PI", "float g(float a)\n{\n  return a*a;\n}\n"));
  s.step = 3;  // start -5, end 5
  s.SetEquipotentielle(40, 0.01f);
  EXPECT_EQ(s.Calculate(), 1000);
  EXPECT_GT(s.mesh.nVertices, 0);
  s.step = 0.05f;  // 640^3 cells
  EXPECT_EQ(s.Calculate(), -1);
  s.step = NAN;
  EXPECT_EQ(s.Calculate(), -1);
  s.Free();
  // A field that never ends stops at its statement budget.
  CSurfaces endless;
  ASSERT_TRUE(endless.Init("g(x)", "float g(float a)\n{\n  while(a<1000000000)\n  {\n    a=a*1;\n  }\n  return a;\n}\n"));
  const CVector one{1, 1, 1};
  endless.Potentiel(&one);
  CSurfaces bad;
  EXPECT_FALSE(bad.Init("nothere(x)", ""));
  EXPECT_EQ(bad.Calculate(), -1);
  EXPECT_FALSE(bad.Init(nullptr, ""));
}

// Sampling as one series gives what separate calls give, value for value:
// a plain field, one calling a declared function, one keeping state in a
// global, and one that runs out of its statement budget (its program then
// stops and every later sample keeps the last value).
TEST_F(Surfaces, SamplesInOneSeriesMatchSeparateCalls) {
  struct Case {
    const char* expression;
    const char* declarations;
  };
  const Case cases[] = {
      {"x*x+y*y+z*z", ""},
      {"g(x)+g(y)*z-PI", "float g(float a)\n{\n  return a*a+1;\n}\n"},
      {"h(x)+y", "int n;\nfloat h(float a)\n{\n  n=n+1;\n  return a*n;\n}\n"},
      {"g(x)", "float g(float a)\n{\n  while(a<1000000000)\n  {\n    a=a*1;\n  }\n  return a;\n}\n"},
  };
  const CVector points[] = {{1, 2, 3}, {0.5f, -1, 2}, {-3, 0.25f, 1}, {7, 7, -7}, {0, 0, 0}};
  // The fields compiled for the tree evaluator (the form a series runs
  // statement by statement) and with the back ends as installed.
  for (const bool trees : {true, false})
  for (const Case& c : cases) {
    auto samples = [&](bool series) {
      ScriptFaultReset();
      CSurfaces s;
      const int use = SCRIPT_PROG_USE_BYTECODE;
      auto* const native = script_backend.native_assign;
      if (trees) SCRIPT_PROG_USE_BYTECODE = 0, script_backend.native_assign = nullptr;
      EXPECT_TRUE(s.Init(c.expression, c.declarations));
      SCRIPT_PROG_USE_BYTECODE = use;
      script_backend.native_assign = native;
      std::vector<float> out;
      if (!s.field) return out;
      if (series) s.field->BeginSeries();
      for (const CVector& p : points) out.push_back(s.Potentiel(&p));
      if (series) s.field->EndSeries();
      out.push_back(ScriptFaultPending() ? 1.0f : 0.0f);
      return out;
    };
    const std::vector<float> separate = samples(false), together = samples(true);
    ASSERT_EQ(separate.size(), std::size(points) + 1) << c.expression;
    for (size_t i = 0; i < separate.size(); i++)
      EXPECT_EQ(std::memcmp(&separate[i], &together[i], sizeof(float)), 0)
          << c.expression << " sample " << i << ": " << separate[i] << " against " << together[i];
  }
  ScriptFaultReset();
  // A series leaves no call open: a script runs after it as before.
  CSurfaces s;
  ASSERT_TRUE(s.Init("x+y+z", ""));
  s.step = 4;
  s.SetEquipotentielle(1, 0.01f);
  EXPECT_GT(s.Calculate(), 0);
  const CVector at{1, 2, 3};
  EXPECT_FLOAT_EQ(s.Potentiel(&at), 6);
}

// A field of plain arithmetic searches each grid edge once; its mesh is
// byte for byte the one searched in every cube (the same expression with
// a declaration, which takes that path). Names, calls, exponents and
// declarations keep the search in every cube.
TEST_F(Surfaces, PlainArithmeticSearchesEachEdgeOnce) {
  struct Case {
    const char* expression;
    const char* declarations;
    bool plain;
  };
  const Case cases[] = {
      {"x*x+y*y+z*z", "", true},          {"(x-1.5)*(x+PI)+y*y/2+ z*z", "", true},
      {"x*x+y*y+z*z", "int n;\n", false}, {"g(x)", "float g(float a)\n{\n  return a;\n}\n", false},
      {"sup(x,y)+z", "", false},           {"x*1e2+y", "", false},
      {"xy+z", "", false},                 {"PIx+y", "", false},
  };
  for (const Case& c : cases) {
    CSurfaces s;
    s.Init(c.expression, c.declarations);
    EXPECT_EQ(s.PureField(), c.plain) << c.expression;
  }
  auto mesh = [](const char* declarations) {
    CSurfaces s;
    EXPECT_TRUE(s.Init("(x-0.3)*(x-0.3)+y*y*1.5+z*z-x*y*0.25", declarations));
    s.step = 0.7f;
    s.SetEquipotentielle(40.5f, 0.0001f);
    EXPECT_GT(s.Calculate(), 0);
    std::vector<float> out;
    for (int i = 0; i < s.mesh.nVertices; i++) {
      const CVertex& v = s.mesh.Vertices[i];
      for (float f : {v.Stok.x, v.Stok.y, v.Stok.z, v.Norm.x, v.Norm.y, v.Norm.z, v.Map.x, v.Map.y}) out.push_back(f);
    }
    for (int i = 0; i < s.mesh.nFaces; i++)
      for (int k : {s.mesh.Faces[i].n0, s.mesh.Faces[i].n1, s.mesh.Faces[i].n2}) out.push_back((float)k);
    out.push_back((float)s.mesh.nVertices);
    return out;
  };
  const std::vector<float> once = mesh(""), every = mesh("int unused;\n");
  ASSERT_GT(once.size(), 1000u);
  ASSERT_EQ(once.size(), every.size());
  EXPECT_EQ(std::memcmp(once.data(), every.data(), once.size() * sizeof(float)), 0);
}

// A field of plain float arithmetic runs over lanes: one point and rows
// (longer than one batch) give the tree evaluator's bits, overflow, zero
// divisors and signed zeros included. Fields with calls or declared
// functions take no rows.
TEST_F(Surfaces, LaneRowsGiveTheScriptsValues) {
  ScriptCodegenInstall();
  const char* const plain[] = {"x*x+y*y+z*z", "(x-1.5)*(x+PI)+y*y/2+ z*z", "x/y", "1/2+x", "x-y-z-1",
                               "-x+y*3", "x/(y-y)", "2*3*x-7/y", "((x))", "3", "x*100+y*0.25-z/0.5", "z-(x-(y-z))/3"};
  const char* const called[][2] = {{"g(x)", "float g(float a)\n{\n  return a*a;\n}\n"}, {"sup(x,y)+z", ""}};
  std::vector<float> xs;
  for (int i = 0; i < 300; i++) xs.push_back((float)(i - 150) * 0.37f);
  for (float v : {0.0f, -0.0f, 1e-38f, 1e-45f, 3e38f, -3e38f, 1e20f}) xs.push_back(v);
  const float yz[] = {0.0f, -0.0f, 2.5f, -1e20f, 1e-30f, 7};
  auto same = [](float a, float b) { return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0; };
  for (const char* e : plain) {
    CSurfaces lanes, trees;
    ASSERT_TRUE(lanes.Init(e, "")) << e;
    const int use = SCRIPT_PROG_USE_BYTECODE;
    auto* const native = script_backend.native_assign;
    SCRIPT_PROG_USE_BYTECODE = 0, script_backend.native_assign = nullptr;
    ASSERT_TRUE(trees.Init(e, "")) << e;
    SCRIPT_PROG_USE_BYTECODE = use, script_backend.native_assign = native;
    std::vector<float> row(xs.size());
    EXPECT_FALSE(trees.field->EvalRow(xs.data(), 1, 2, (int)xs.size(), row.data())) << e;
    int differ = 0;
    for (float y : yz)
      for (float z : yz) {
        ASSERT_TRUE(lanes.field->EvalRow(xs.data(), y, z, (int)xs.size(), row.data())) << e;
        for (size_t i = 0; i < xs.size(); i++) {
          const float want = trees.field->Eval(xs[i], y, z);
          differ += !same(row[i], want) + !same(lanes.field->Eval(xs[i], y, z), want);
        }
      }
    EXPECT_EQ(differ, 0) << e;
  }
  for (const auto& c : called) {
    CSurfaces s;
    ASSERT_TRUE(s.Init(c[0], c[1])) << c[0];
    float out[4];
    EXPECT_FALSE(s.field->EvalRow(xs.data(), 1, 2, 4, out)) << c[0];
  }
}

TEST_F(Surfaces, InsideTestsAndTheBuiltIn) {
  // A world box of side 8: World(x,y,z,0) is 1 inside it, so the level 0.5
  // surface wraps it; pinned functions compile and give their values.
  CObject3D* box = new CObject3D();
  box->Cube(8, 8, 8);
  box->M.Id();
  box->MR.Id();
  scene->WorldObjects[0] = box;
  scene->nbWorldObjects = 1;
  CSurfaces s;
  ASSERT_TRUE(s.Init("World(x,y,z,0)+World(x,y,z,7)", ""));
  s.step = 1;
  s.SetEquipotentielle(0.5f, 0.01f);
  ASSERT_GT(s.Calculate(), 0);
  ASSERT_GT(s.mesh.nVertices, 0);
  for (int i = 0; i < s.mesh.nVertices; i++) {
    const CVector p = s.mesh.Vertices[i].Stok + s.centre;
    EXPECT_LE(std::fabs(p.x), 5.01f);
    EXPECT_GE(std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))), 3.99f);
  }
  s.Free();
  CSurfaces pinned;
  ASSERT_TRUE(pinned.Init("fact(5)+floor(-1.5)+mod(2.5,0.7)", ""));
  const CVector origin{0, 0, 0};
  EXPECT_FLOAT_EQ(pinned.Potentiel(&origin), 24 - 1 + 0.5f);

  char expr[] = "x*x+y*y+z*z", misc[] = "";
  Variable v[7];
  const int ints[5] = {3, 0, 1600, 2, 0};
  for (int i = 0; i < 5; i++) v[i].value_int = ints[i];
  v[5].text = expr;
  v[6].text = misc;
  EXPECT_EQ(script_create_surface(v), 0);
  ASSERT_NE(scene->AddedObjects[3], nullptr);
  EXPECT_EQ(scene->nbAddedObjects, 4);
  EXPECT_GT(scene->AddedObjects[3]->nFaces, 0);
  EXPECT_EQ(scene->AddedObjects[3]->Faces[0].nT, 2);
  v[0].value_int = -1;
  EXPECT_EQ(script_create_surface(v), -1);
  v[0].value_int = 4;
  char wrong[] = "nothere(x)";
  v[5].text = wrong;
  EXPECT_EQ(script_create_surface(v), -1);
}

TEST_F(Surfaces, ProceduralTextures) {
  Procedural p;
  ASSERT_TRUE(p.Init("int Color()\n{\n  return rgb(255,0,0);\n}\nint Bump()\n{\n  return 7;\n}\n"));
  EXPECT_EQ(p.Eval({0, 0, 0}, {0, 0}), -65536);
  EXPECT_EQ(p.Bump(), 7);
  ASSERT_TRUE(p.Init("int Color()\n{\n  setAlpha(0);\n  return rgb(1,2,3);\n}\nint Bump()\n{\n  return 300;\n}\n"));
  EXPECT_EQ(p.Eval({0, 0, 0}, {0, 0}), 0x010203);
  EXPECT_EQ(p.Bump(), 44);
  // The source texture sampled at (u, v): 2 x 1 pixels, R 10 and 30.
  uint8_t px[8] = {10, 0, 0, 255, 30, 0, 0, 255};
  ASSERT_TRUE(p.Init("int Color()\n{\n  return textureR(u,v);\n}\nint Bump()\n{\n  return bump(u,v);\n}\n"));
  p.SetTexture(px, 2, 1);
  EXPECT_EQ(p.Eval({0, 0, 0}, {0.5f, 0}) & 0xFFFFFF, 30);
  EXPECT_EQ(p.Eval({0, 0, 0}, {0.25f, 0}) & 0xFFFFFF, 20);
  EXPECT_EQ(p.Bump(), 0);  // no bump image
  EXPECT_FALSE(p.Init("int Color()\n{\n  return nothere();\n}\n"));
  EXPECT_EQ(p.Eval({0, 0, 0}, {0, 0}), 0);
  EXPECT_EQ(textureraw, nullptr);
}

// Eval over a 64 x 64 grid against the same program computed with numpy.
TEST_F(Surfaces, ProceduralTextureGridMatchesNumpy) {
  if (!qor_test::have_python_modules("numpy")) QOR_SKIP_OR_FAIL("python3-numpy is not installed");
  const int w = 8, h = 4;
  std::vector<uint8_t> px(w * h * 4);
  for (size_t k = 0; k < px.size(); k++) px[k] = (uint8_t)((k * 37 + 11) % 256);
  const std::string path = testing::TempDir() + "procedural_grid.rgba";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(px.data(), 1, px.size(), f);
  fclose(f);
  // A volume of 4 slices of 4 x 4 pixels in texture slot 5.
  const int side = 4;
  const size_t bytes = (size_t)side * side * side * 4;
  InfoTexture& slot = scene->Textures[5];
  slot.used = 1;
  slot.width = side;
  slot.height = side * side;
  slot.pixels = (uint8_t*)malloc(bytes);
  for (size_t k = 0; k < bytes; k++) slot.pixels[k] = (uint8_t)((k * 53 + 7) % 256);
  const std::string volume = testing::TempDir() + "procedural_volume.rgba";
  FILE* v = fopen(volume.c_str(), "wb");
  ASSERT_NE(v, nullptr);
  fwrite(slot.pixels, 1, bytes, v);
  fclose(v);
  Procedural p;
  ASSERT_TRUE(p.Init("int Color()\n{\n  return rgb(textureR(u,v),textureG(u*3,v),"
                     "triangular(u+v)*200+texture3DR(5,u,v,u*v)*0.125);\n}\n"
                     "int Bump()\n{\n  return 0;\n}\n"));
  p.SetTexture(px.data(), w, h);
  std::string got;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++)
      got += (got.empty() ? "" : " ") + std::to_string(p.Eval({0, 0, 0}, {(float)j / 32, (float)i / 32}));
  const std::string want = qor_test::run_output_line("/usr/bin/python3 " QOR_SOURCE_DIR
                                                     "/tests/scene/builtins/procedural_reference.py '" +
                                                     path + "' 8 4 '" + volume + "' 4");
  EXPECT_EQ(got, want);
  p.Free();
}

// A fault another program left recorded (here a budget fault, as an endless
// formula or the scene's script leaves it) does not stop the formulas: a
// procedural texture still sets its alpha and a surface still samples its
// field, in bytecode (as they compile once a script compile has installed
// the generator) and as statement trees, and the earlier fault stays the
// recorded one.
TEST_F(Surfaces, AFaultLeftByAnotherProgramDoesNotStopTheFormulas) {
  ScriptCodegenInstall();
  const int form = SCRIPT_PROG_USE_BYTECODE;
  for (int bytecode : {0, 1}) {
    SCOPED_TRACE(bytecode ? "bytecode" : "statement trees");
    SCRIPT_PROG_USE_BYTECODE = bytecode;
    Procedural p;
    ASSERT_TRUE(p.Init("int Color()\n{\n  return rgb(255,0,0);\n}\nint Bump()\n{\n  return 7;\n}\n"));
    CSurfaces s;
    ASSERT_TRUE(s.Init("x*x+y*y+z*z", ""));
    s.step = 1;
    s.SetEquipotentielle(24.5f, 0.0001f);
    ScriptRecordFaultIn(SCRIPT_FAULT_BUDGET, nullptr);
    EXPECT_EQ(p.Eval({0, 0, 0}, {0, 0}), -65536);
    EXPECT_EQ(s.Calculate(), 32 * 32 * 32);
    EXPECT_GT(s.mesh.nVertices, 100);
    EXPECT_EQ(SCRIPT_RUNTIME_ERROR.load(), SCRIPT_FAULT_BUDGET);
    ScriptFaultReset();
    s.Free();
    p.Free();
  }
  SCRIPT_PROG_USE_BYTECODE = form;
}

// The compiler's diagnostics are process-wide: a surface formula compiled
// while a script compiles on another thread (a secondary scene's background
// compile) neither takes the script's error as its own nor clears it.
TEST(SurfaceCompiles, FormulasCompileBesideAScriptOnAnotherThread) {
  ScriptBuiltinsInstall();
  const std::string broken = "int OPEN()\n{\n  n = ;\n}\nint LOOP()\n{\n}\nint CLOSE()\n{\n}\n";
  auto compile_broken = [&] {
    Program p;
    std::vector<std::string> said;
    const bool ok = ScriptCompileInto(broken, &p, &said);
    p.Release();
    return ok ? size_t(0) : said.size();
  };
  const size_t alone = compile_broken();
  ASSERT_GT(alone, 0u);
  std::vector<size_t> told;
  std::thread scripts([&] {
    for (int i = 0; i < 40; i++) told.push_back(compile_broken());
  });
  int good = 0, refused = 0;
  for (int i = 0; i < 40; i++) {
    CSurfaces s, bad;
    good += s.Init("x*x+y*y+z*z", "") ? 1 : 0;
    refused += bad.Init("nothere(x)", "") ? 0 : 1;
    s.Free();
    bad.Free();
  }
  scripts.join();
  EXPECT_EQ(good, 40);
  EXPECT_EQ(refused, 40);
  for (size_t n : told) EXPECT_EQ(n, alone);
}
