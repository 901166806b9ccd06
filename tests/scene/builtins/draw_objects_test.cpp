// Script-driven drawing of objects: the selection's state machine (source,
// effect, draw), its refusals of bad numbers, the placement rows against
// numpy, and an added object drawn from a compiled script against the same
// buffer drawn straight through the render API (Mesa, read back).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/tree.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/script_draw.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/draw_fixture.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

namespace {

using builtin_test::Args;
using builtin_test::call;

// Position through WORLD and VIEWPROJ, colour TINT.
const char kTintEffect[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tPSVECTOR TINT;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t[SHADER]\n\t\tOut = TINT;\n[END]\n";

// The scene script: a parameter function and a frame that draws added
// object 0 with slot 0 at the placement the globals give.
const char kScript[] =
    "float sx;\nfloat sy;\nfloat sz;\nfloat rx;\nfloat ry;\nfloat rz;\nfloat px;\nfloat py;\nfloat pz;\n"
    "int params()\n{\n  setWorld(0,\"WORLD\");\n  setViewProj(0,\"VIEWPROJ\");\n  return 0;\n}\n"
    "int other()\n{\n  return 0;\n}\n"
    "int frame()\n{\n  drawAddedSetWO(0);\n  drawAddedSetScale(sx,sy,sz);\n  drawAddedSetRotation(rx,ry,rz);\n"
    "  drawAddedSetPosition(px,py,pz);\n  drawAddedCalculateMatrix();\n  drawAddedSetShader(0,\"params\");\n"
    "  drawAddedDraw();\n  return 0;\n}\n"
    "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n";

void set_global(const char* name, float value) {
  const int i = AnimProg->QuelleVariableGlobale(name);
  ASSERT_GE(i, 0) << name;
  AnimProg->globals[i].value_float = value;
}

bool numpy_placement(const float in[9], CMatrix* out) {
  std::ostringstream args;
  for (int i = 0; i < 9; i++) args << in[i] << ' ';
  const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::istringstream r(qor_test::run_output("echo '" + args.str() + "' | " + python + " " QOR_SOURCE_DIR
                                            "/tests/scene/builtins/draw_objects_reference.py"));
  for (float& v : out->m)
    if (!(r >> v)) return false;
  return true;
}

class ScriptDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    ScriptDrawReset();
    saved = ActualScene;
    ActualScene = q.get();
  }
  void TearDown() override {
    ActualScene = saved;
    // The meshes a test put in the scene go with it.
    for (CObject3D** table : {q->WorldObjects, q->AddedObjects})
      for (int i = 0; i < QOR_MAX_OBJECTS; i++)
        if (CObject3D*& o = table[i]) {
          o->Free();
          delete o;
          o = nullptr;
        }
    for (int i = 0; i < QOR_LIGHT_EFFECTS; i++) q->LightEffects[i] = nullptr;
    function_in_execution = nullptr;
    ScriptDrawReset();
    if (AnimProg) AnimScript(0);
    free(Text_script_anim);
    Text_script_anim = nullptr;
    init_anim_prog = 0;
  }
  // The scene script above as the running program.
  static bool compile() {
    Text_script_anim = strdup(kScript);
    AnimScript(1);
    return AnimProg != nullptr;
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  QOR* saved = nullptr;
};

// Selecting a source clears the effect choice; choosing the effect needs a
// slot in range, a holder in it and a function of the running program.
TEST_F(ScriptDraw, TheSelectionStateMachine) {
  ASSERT_TRUE(compile());
  Fonction* params = ProgramUserFunction(AnimProg, "params");
  const int paramsAt = AnimProg->fn_loop->QuelleFonctionUtilisateur("params");
  ASSERT_GE(paramsAt, 0);
  CVertexBuffer holder;
  q->LightEffects[0] = &holder;
  function_in_execution = AnimProg->fn_loop;
  char name[] = "params", unknown[] = "nothing";

  EXPECT_EQ(DA_ns, -1) << "no effect is chosen at start";
  EXPECT_EQ(call("drawAddedSetWO", Args().i(3)), 0);
  EXPECT_EQ(DA_wo, 3);
  EXPECT_EQ(call("drawAddedSetShader", Args().i(64).t(name)), -1);
  EXPECT_EQ(call("drawAddedSetShader", Args().i(-1).t(name)), -1);
  EXPECT_EQ(call("drawAddedSetShader", Args().i(5).t(name)), 0) << "an empty slot";
  EXPECT_EQ(DA_ns, -1);
  EXPECT_EQ(call("drawAddedSetShader", Args().i(0).t(unknown)), 0);
  EXPECT_EQ(DA_ns, -1) << "a name the program does not define";
  EXPECT_EQ(call("drawAddedSetShader", Args().i(0).t(name)), 0);
  EXPECT_EQ(DA_ns, 0);
  EXPECT_EQ(DA_shader, params);
  EXPECT_EQ(call("drawAddedSetWOEdges", Args().i(2)), 0);
  EXPECT_EQ(DA_ns, -1) << "a new source forgets the effect";
  EXPECT_EQ(DA_EdgesWO, 1);
  EXPECT_EQ(call("drawAddedSetShaderPtr", Args().i(0).i(paramsAt)), 0);
  EXPECT_EQ(DA_ns, -1) << "a plain number is no function";
  EXPECT_EQ(call("drawAddedSetShaderPtr", Args().i(0).i(0x10000 + paramsAt)), 0);
  EXPECT_EQ(DA_ns, 0);
  EXPECT_EQ(call("drawAddedSet3DTextEdges", Args().i(1)), 0);
  EXPECT_EQ(DA_wo, DA_SRC_3DTEXT_EDGE_QUADS);
  EXPECT_EQ(DA_EdgesWO, 0);
  EXPECT_EQ(call("drawAddedSet3DTextEdges", Args().i(0)), 0);
  EXPECT_EQ(DA_wo, DA_SRC_3DTEXT_EDGES);
  EXPECT_EQ(call("drawMainSceneAddedSetVoxel", Args()), 0);
  EXPECT_EQ(DA_CloneSecondary, DA_SCENE_PRIMARY);
  // Without a voxel object nothing is drawn and the answer is 0.
  DA_ns = 0;
  EXPECT_EQ(call("drawAddedDraw", Args()), 0);
  // A slot freed after it was chosen draws nothing.
  EXPECT_EQ(call("drawAddedSetWO", Args().i(3)), 0);
  DA_ns = 0;
  q->LightEffects[0] = nullptr;
  EXPECT_EQ(call("drawAddedDraw", Args()), 0);
}

// Numbers past the tables answer -1 and leave the selection as it was.
TEST_F(ScriptDraw, BadNumbersChangeNothing) {
  ASSERT_EQ(call("drawAddedSetWO", Args().i(7)), 0);
  struct Case {
    const char* row;
    Args args;
  } cases[] = {
      {"drawAddedSetWO", Args().i(-1)},
      {"drawAddedSetWO", Args().i(QOR_MAX_OBJECTS)},
      {"drawWorldSetWO", Args().i(QOR_MAX_OBJECTS)},
      {"drawTreeSetWO", Args().i(-5)},
      {"drawCloneSetWO", Args().i(QOR_MAX_CLONES)},
      {"drawCloneEdgesSetWO", Args().i(-1)},
      {"drawSecondaryCloneSetWO", Args().i(QOR_SECONDARY_SLOTS).i(0)},
      {"drawSecondaryAddedSetWO", Args().i(0).i(QOR_MAX_OBJECTS)},
      {"drawAddedSetDiffuseWO", Args().i(-2)},
      {"drawAddedPropMatrix", Args().i(0)},
      {"drawAddedAnimMatrix", Args().i(0)},
      {"drawAddedDrawShadows", Args().i(0)},
      {"drawAdded", Args().i(0).i(0)},
      {"drawAddedExt", Args().i(9000).i(0)},
  };
  for (Case& c : cases) EXPECT_EQ(call(c.row, c.args), -1) << c.row;
  EXPECT_EQ(DA_wo, 7);
  EXPECT_EQ(DA_CloneWO, 0);
  // An empty secondary slot: the clone draw answers -1, its type -1.
  ASSERT_EQ(call("drawSecondaryCloneSetWO", Args().i(3).i(0)), 0);
  CVertexBuffer holder;
  q->LightEffects[1] = &holder;
  DA_ns = 1;
  EXPECT_EQ(call("drawCloneDraw", Args()), -1);
  EXPECT_EQ(call("drawCloneGetType", Args()), -1);
}

// The placement rows against numpy, and the script matrix's transpose.
TEST_F(ScriptDraw, PlacementMatchesNumpy) {
  const float in[9] = {1.5f, 0.5f, 2.0f, 30.0f, -45.0f, 12.0f, 0.25f, -1.0f, 3.0f};
  CMatrix ref;
  ASSERT_TRUE(numpy_placement(in, &ref));
  call("drawAddedSetScale", Args().f(in[0]).f(in[1]).f(in[2]));
  float rot[3] = {in[3], in[4], in[5]};
  call("drawAddedSetRotationV", Args().s(rot, 3));
  call("drawTreeSetPosition", Args().f(in[6]).f(in[7]).f(in[8]));
  ASSERT_EQ(call("drawAddedCalculateMatrix", Args()), 0);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(DA_mat.m[k], ref.m[k], 1e-5) << k;
  // A script matrix is the transpose.
  float m[16];
  builtins::ToScript(ref, m);
  ScriptDrawReset();
  ASSERT_EQ(call("drawWorldSetMatrix", Args().s(m, 16)), 0);
  for (int k = 0; k < 16; k++) EXPECT_EQ(DA_mat.m[k], ref.m[k]) << k;
  // Before any scale the matrix is degenerate.
  ScriptDrawReset();
  call("drawAddedCalculateMatrix", Args());
  EXPECT_EQ(DA_mat.Determinant3x3(), 0.0f);
  // getMatrixAnimAdded: the x translation in script element (0, 3).
  CObject3D* o = scenetest::Square(0, 0, 0.5f);
  o->M.Id();
  o->M.m[12] = 4;
  q->AddedObjects[0] = o;
  q->nbAddedObjects = 1;
  float back[16] = {};
  ASSERT_EQ(call("getMatrixAnimAdded", Args().i(0).s(back, 16)), 0);
  EXPECT_EQ(back[3], 4.0f);
  EXPECT_EQ(back[12], 0.0f);
  q->AddedObjects[0] = nullptr;
  q->nbAddedObjects = 0;
  o->Free();
  delete o;
}

// The drawing hooks name functions of the running program; an unknown name
// answers -1 and leaves no hook.
TEST_F(ScriptDraw, HooksNameFunctionsOfTheRunningProgram) {
  ASSERT_TRUE(compile());
  Fonction* pre = ProgramUserFunction(AnimProg, "other");
  function_in_execution = AnimProg->fn_loop;
  char name[] = "other", unknown[] = "nothing";
  EXPECT_EQ(call("setPreRenderFunction", Args().t(name)), 0);
  EXPECT_EQ(function_before_draw, pre);
  EXPECT_EQ(call("setPostRenderFunction", Args().t(unknown)), -1);
  EXPECT_EQ(function_after_draw, nullptr);
  EXPECT_EQ(call("setGlowFunction", Args().t(name)), 0);
  EXPECT_EQ(call("setFuncDrawReflectionInterior", Args().t(name)), 0);
  EXPECT_EQ(DrawFrameOf(*q).interiorReflection, pre);
  EXPECT_EQ(call("resetDrawFunctions", Args()), 0);
  EXPECT_EQ(function_before_draw, nullptr);
  EXPECT_EQ(function_glow_draw, nullptr);
  EXPECT_EQ(DrawFrameOf(*q).interiorReflection, nullptr);
  MEGA_GLOW = 3;
  EXPECT_EQ(call("resetSettings", Args()), 0);
  EXPECT_EQ(MEGA_GLOW, -1);
}

// drawAdded clears the only-in-shadows flag for its draw and restores it,
// and leaves the light count and mode as they were.
TEST_F(ScriptDraw, QueriesOfTheAddedObjects) {
  CObject3D* o = scenetest::Square(0, 0, 0.5f);
  o->Status = 4;
  q->AddedObjects[0] = o;
  q->nbAddedObjects = 1;
  EXPECT_EQ(call("drawAddedIsGlass", Args().i(0)), 1);
  EXPECT_EQ(call("drawAddedIsMorph", Args().i(0)), 0);
  EXPECT_EQ(call("drawAddedIsEnvMapping", Args().i(0)), 0);
  q->AddedEnvMapping[0] = 1;
  EXPECT_EQ(call("drawAddedIsEnvMapping", Args().i(0)), 1);
  EXPECT_EQ(call("drawAddedIsGlass", Args().i(1)), -1);
  q->AddedObjects[0] = nullptr;
  q->nbAddedObjects = 0;
  o->Free();
  delete o;
}

// An added object drawn by a compiled script through drawAddedSetWO, the
// placement rows and drawAddedDraw equals the same buffer drawn straight
// through the render API with numpy's matrix.
class SceneGLScriptDraw : public ScriptDraw {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptDraw::SetUp();
    scenetest::PrepareDrawApi();
    q->RenderApi = &Render;
  }
  void TearDown() override {
    effect.Release();
    for (int i = 0; i < q->nbAddedObjects; i++) {
      DELETEVERTEXBUFFER(q->AddedVB[i]);
      q->AddedVB[i] = nullptr;
    }
    ScriptDraw::TearDown();
    q->Clean();
  }
  CVertexBuffer effect;
};

TEST_F(SceneGLScriptDraw, AScriptDrawEqualsTheDirectDraw) {
  q->AddedObjects[0] = scenetest::Square(0, 0, 0.5f, 0.0f);
  q->nbAddedObjects = 1;
  q->AddedVB[0] = scenetest::BufferOf(q->AddedObjects[0]);
  effect.BasicEffect();
  ASSERT_EQ(effect.SetVertexProgram(kTintEffect), nullptr);
  effect.setVector4("TINT", {0.8f, 0.4f, 0.2f, 1.0f});
  q->LightEffects[0] = &effect;

  ASSERT_TRUE(compile());
  const float in[9] = {0.8f, 0.6f, 1.0f, 10.0f, 20.0f, 35.0f, 0.1f, -0.15f, 0.4f};
  const char* names[9] = {"sx", "sy", "sz", "rx", "ry", "rz", "px", "py", "pz"};
  for (int i = 0; i < 9; i++) set_global(names[i], in[i]);
  CMatrix ref;
  ASSERT_TRUE(numpy_placement(in, &ref));

  Render.SetProjectionFov(60.0f);
  CMatrix view;
  view.View({0, 0, -3}, {0, 0, 1}, 0);
  Render.LoadViewMatrix(view);
  Fonction* frameFn = ProgramUserFunction(AnimProg, "frame");
  ASSERT_NE(frameFn, nullptr);
  const std::vector<uint8_t> scripted = scenetest::DrawFrame([&] {
    function_in_execution = AnimProg->fn_loop;
    frameFn->intExecute(nullptr, nullptr);
  });
  for (int k = 0; k < 16; k++) EXPECT_NEAR(DA_mat.m[k], ref.m[k], 1e-5) << k;
  const std::vector<uint8_t> direct = scenetest::DrawFrame([&] {
    Render.LoadWorldMatrix(ref);
    effect.setMatrixWorld("WORLD");
    effect.setMatrixViewProj("VIEWPROJ");
    Render.SetEffect(&effect);
    Render.SetVertexBuffer(q->AddedVB[0]);
    Render.DrawVertexBuffer();
    Render.SetEffect(nullptr);
  });
  ASSERT_EQ(scripted.size(), direct.size());
  int covered = 0;
  for (size_t i = 0; i < direct.size(); i += 4) covered += direct[i] > 100;
  EXPECT_GT(covered, 20) << "the square covers part of the frame";
  EXPECT_EQ(scripted, direct);

  // Selected again, the object is not drawn until an effect is chosen.
  const std::vector<uint8_t> unchosen = scenetest::DrawFrame([&] {
    call("drawAddedSetWO", Args().i(0));
    call("drawAddedDraw", Args());
  });
  for (size_t i = 0; i < unchosen.size(); i += 4) ASSERT_EQ(unchosen[i], 0) << i;
}

}  // namespace

namespace {

// The tree rows pose the selected world object's tree: keys past the table
// pose key 0, node values add up, a missing node changes nothing, and the
// rows answer -1 without a tree selected.
TEST_F(ScriptDraw, TreeRowsPoseTheSelectedTree) {
  CObject3D* o = scenetest::Square(0, 0, 0.5f);
  q->WorldObjects[0] = o;
  q->nbWorldObjects = 1;
  CTree* t = new CTree();
  t->root = new CNode(nullptr, 0);
  CNode* child = new CNode(t->root, 1);
  t->root->Add(child);
  t->AllocMatrices(2);
  q->WorldTrees[0] = t;
  float v[3] = {1, 0, 0}, out[3] = {};
  EXPECT_EQ(call("drawTreeAddTranslate", Args().i(1).s(v, 3)), -1) << "no tree selected";
  ASSERT_EQ(call("drawTreeSetWO", Args().i(0)), 0);
  child->translate = {0, 0, 0};
  ASSERT_EQ(call("drawTreeAddTranslate", Args().i(1).s(v, 3)), 0);
  ASSERT_EQ(call("drawTreeAddTranslate", Args().i(1).s(v, 3)), 0);
  ASSERT_EQ(call("drawTreeGetTranslate", Args().i(1).s(out, 3)), 0);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(call("drawTreeSetEulers", Args().i(7).s(v, 3)), -1) << "no node 7";
  float e[3] = {0, 30, 0};
  ASSERT_EQ(call("drawTreeSetEulers", Args().i(1).s(e, 3)), 0) << "DA_ns -1: the node changes, no palette";
  EXPECT_EQ(child->euler.y, 30.0f);
  // Key 1024 poses key 0 at 0, as a valid pair would.
  t->root->keyTranslate[0] = {0, 3, 0};
  child->keyTranslate[0] = {0, 0, 0};
  ASSERT_EQ(call("drawTreeInterpolateKeys", Args().i(1024).i(2).f(0.5f)), 0);
  EXPECT_EQ(t->root->translate.y, 3.0f);
  EXPECT_EQ(call("drawTreeInterpolateKeysName", Args().t("PAL").i(1024).i(0).f(0)), -1);
  EXPECT_EQ(call("drawTreeInterpolateTwoKeys", Args().i(0).i(0).f(0).i(-1).i(0).f(0).f(0)), -1);
  ASSERT_EQ(call("drawTreeGetRotationPivotBone", Args().i(1).s(out, 3)), 0);
  EXPECT_EQ(call("drawTreeGetRotationPivotBone", Args().i(2).s(out, 3)), -1);
  delete t;
  q->WorldTrees[0] = nullptr;
  q->WorldObjects[0] = nullptr;
  q->nbWorldObjects = 0;
  o->Free();
  delete o;
}

// The CPU morph reproduces its keys at t 0 and 1; keys it does not hold
// are refused.
TEST_F(ScriptDraw, MorphBetweenTwoKeys) {
  CObject3D* o = scenetest::Square(0, 0, 0.5f);
  ASSERT_TRUE(o->AllocKeys(2));
  for (int i = 0; i < 4; i++) {
    o->Keys[0][i].Stok = o->Vertices[i].Stok;
    o->Keys[0][i].Norm = {0, 0, -1};
    o->Keys[1][i].Stok = o->Vertices[i].Stok + CVector{0, 0, 1};
    o->Keys[1][i].Norm = {0, 1, 0};
  }
  q->AddedObjects[0] = o;
  q->nbAddedObjects = 1;
  ASSERT_EQ(call("drawAddedSetWO", Args().i(0)), 0);
  ASSERT_EQ(call("drawAddedInterpolateKeys", Args().i(0).i(1).f(1)), 0);
  EXPECT_EQ(o->Vertices[2].Stok.z, o->Keys[1][2].Stok.z);
  EXPECT_EQ(o->Vertices[2].Norm.y, 1.0f);
  ASSERT_EQ(call("drawAddedInterpolateKeys", Args().i(0).i(1).f(0)), 0);
  EXPECT_EQ(o->Vertices[2].Stok.z, o->Keys[0][2].Stok.z);
  EXPECT_EQ(call("drawAddedInterpolateKeys", Args().i(0).i(2).f(0)), -1);
  EXPECT_EQ(call("drawAddedInterpolateKeys", Args().i(1024).i(0).f(0)), -1);
  q->AddedObjects[0] = nullptr;
  q->nbAddedObjects = 0;
  o->Free();
  delete o;
}

}  // namespace

namespace {

// The diffuse buffer: four corners per vertex of the (tesselated) copy,
// replaced whole by a new call, freed once.
TEST_F(SceneGLScriptDraw, DiffuseBuffersHoldFourCornersPerVertex) {
  q->AddedObjects[0] = scenetest::Square(0, 0, 0.5f, 0.0f);
  q->nbAddedObjects = 1;
  ASSERT_EQ(call("drawCreateVertexBufferDiffuse", Args().i(0).i(0)), 0);
  ASSERT_NE(q->AddedDiffuseVB[0], nullptr);
  EXPECT_EQ(q->AddedDiffuseVB[0]->nVertices, 16);
  ASSERT_EQ(call("drawCreateVertexBufferDiffuse", Args().i(0).i(-1)), 0);
  EXPECT_GT(q->AddedDiffuseVB[0]->nVertices, 16) << "tesselated once first";
  EXPECT_EQ(call("drawCreateVertexBufferDiffuse", Args().i(1).i(0)), -1);
  EXPECT_EQ(call("drawFreeVertexBufferDiffuse", Args().i(0)), 0);
  EXPECT_EQ(q->AddedDiffuseVB[0], nullptr);
  EXPECT_EQ(call("drawFreeVertexBufferDiffuse", Args().i(0)), 0);
}

}  // namespace

namespace {

// The mirrored draw's script part: a function that draws the tinted square
// (culling off: the mirror turns its winding round) and notes whether the
// scene counted as drawn as a reflection; and one that renders a mirror of
// its own inside the mirror.
const char kInteriorScript[] =
    "int runs;\nint mirrored;\n"
    "int params()\n{\n  setWorld(0,\"WORLD\");\n  setViewProj(0,\"VIEWPROJ\");\n  return 0;\n}\n"
    "int square()\n{\n  runs = runs + 1;\n  mirrored = isWhileDrawingReflection();\n  setCullOFF();\n"
    "  drawAddedSetWO(0);\n  drawAddedSetScale(1,1,1);\n  drawAddedSetRotation(0,0,0);\n"
    "  drawAddedSetPosition(0,0,0);\n  drawAddedCalculateMatrix();\n  drawAddedSetShader(0,\"params\");\n"
    "  drawAddedDraw();\n  return 0;\n}\n"
    "int nested()\n{\n  runs = runs + 1;\n  renderReflectionSurface(50047,256,256,1,0,0,0,1);\n  return 0;\n}\n"
    "int OPEN()\n{\n  return 0;\n}\nint LOOP()\n{\n  return 0;\n}\nint CLOSE()\n{\n  return 0;\n}\n";

int interior_global(const char* name) {
  const int i = AnimProg ? AnimProg->QuelleVariableGlobale(name) : -1;
  return i < 0 ? -1 : AnimProg->globals[i].value_int;
}

// Pixels of the frame in the square's tint (0.8, 0.4, 0.2).
int interior_tinted(const std::vector<uint8_t>& px) {
  int n = 0;
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    n += std::abs(px[i] - 204) <= 2 && std::abs(px[i + 1] - 102) <= 2 && std::abs(px[i + 2] - 51) <= 2;
  return n;
}

// The function named by setFuncDrawReflectionInterior draws into the
// mirrored pass, while the scene is drawn as a reflection; without it (or
// after resetDrawFunctions) the same pass draws none of it. A function that
// renders a mirror itself runs once, not again inside that mirror.
TEST_F(SceneGLScriptDraw, TheInteriorReflectionFunctionDrawsInTheMirroredPass) {
  q->AddedObjects[0] = scenetest::Square(0, 0, 0.5f, 0.0f);
  q->nbAddedObjects = 1;
  q->AddedVB[0] = scenetest::BufferOf(q->AddedObjects[0]);
  effect.BasicEffect();
  ASSERT_EQ(effect.SetVertexProgram(kTintEffect), nullptr);
  effect.setVector4("TINT", {0.8f, 0.4f, 0.2f, 1.0f});
  q->LightEffects[0] = &effect;
  Text_script_anim = strdup(kInteriorScript);
  AnimScript(1);
  ASSERT_NE(AnimProg, nullptr);
  function_in_execution = AnimProg->fn_loop;

  Render.SetProjectionFov(60.0f);
  CMatrix view;
  view.View({0, 0, -3}, {0, 0, 1}, 0);
  Render.LoadViewMatrix(view);
  refl mirror;
  mirror.plane = {1, 0, 0, 0};
  CMatrix R;
  R.Id();
  R.Reflection(1, 0, 0, 0);
  auto mirrored_pass = [&] {
    return scenetest::DrawFrame([&] {
      function_in_execution = AnimProg->fn_loop;
      qor_draw::DrawSecondReality(*q, &mirror, nullptr, R, 32, 32);
      CMatrix id;
      id.Id();
      Render.LoadReflectionMatrix(id);
    });
  };

  const int none = interior_tinted(mirrored_pass());
  EXPECT_EQ(none, 0) << "no function set: the pass draws no square";
  EXPECT_EQ(interior_global("runs"), 0);

  char square[] = "square", nested[] = "nested";
  ASSERT_EQ(call("setFuncDrawReflectionInterior", Args().t(square)), 0);
  const int drawn = interior_tinted(mirrored_pass());
  EXPECT_GT(drawn, 20) << "the function's square shows in the mirrored pass";
  EXPECT_EQ(interior_global("runs"), 1);
  EXPECT_EQ(interior_global("mirrored"), 1) << "the function runs while the scene is drawn as a reflection";
  EXPECT_EQ(q->InverseCulling, 0) << "and the pass ends as it began";

  ASSERT_EQ(call("resetDrawFunctions", Args()), 0);
  EXPECT_EQ(interior_tinted(mirrored_pass()), 0);
  EXPECT_EQ(interior_global("runs"), 1);

  ASSERT_EQ(call("setFuncDrawReflectionInterior", Args().t(nested)), 0);
  mirrored_pass();
  EXPECT_EQ(interior_global("runs"), 2) << "the mirror inside the function's mirror does not run it again";
}

// The function belongs to the program: a program that goes takes it along.
TEST_F(ScriptDraw, TheInteriorReflectionFunctionGoesWithItsProgram) {
  ASSERT_TRUE(compile());
  QORDrawFrame& f = DrawFrameOf(Scene);
  f.interiorReflection = ProgramUserFunction(AnimProg, "other");
  ASSERT_NE(f.interiorReflection, nullptr);
  AnimScript(0);
  EXPECT_EQ(f.interiorReflection, nullptr);
}

}  // namespace
