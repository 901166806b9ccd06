// A clone's pre-shader in the whole-scene draw on Mesa through EGL: it runs
// once before each draw of its clone, and that count equals the draws of
// the clones' buffer that apitrace records for the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "scene_peer.h"
#include "mesh/object3d.h"
#include "scene/clone_functions.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "render/api/vertexbuffer.h"
#include "script/runtime/registry.h"

namespace {

constexpr int kSide = 32;
constexpr int kClones = 3;
const CVector kEye{0, 0, -3};
int hook_calls = 0;

// The row the pre-shader calls: it counts.
int32_t count_call(Variable*, ...) {
  hook_calls++;
  return 0;
}

class SceneGLCloneHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
    q->shaders_init();
    q->ShadowMethod = 0;
    q->AmbientColor = q->InteriorColor = {1, 1, 1, 1};
  }
  void TearDown() override {
    if (!scenetest::gl_ready()) return;
    Text_script_anim = saved;
    AnimScript(0);
    scenetest::EmptyScene(*q);
    Render.FreeTexture(scenetest::kTex);
    scenetest::IdentityCamera();
  }
  std::unique_ptr<QOR> q = std::make_unique<QOR>();
  char* saved = Text_script_anim;
  std::string text = "int pre()\n{\n  setBackground(0);\n  return 1;\n}\nint OPEN()\n{\n}\nint LOOP()\n{\n}\n"
                     "int CLOSE()\n{\n}\n";
};

// Run by the traced test below in a process of its own: three clones of a
// hidden box (12 triangles) with the pre-shader; the count of its calls
// goes to the file QOR_CLONE_HOOK_FILE names.
TEST_F(SceneGLCloneHooks, TracedCloneFrame) {
  // This binary does not link the player, which binds this name.
  ASSERT_TRUE(qor::registry::bind_builtin("setBackground", count_call));
  Text_script_anim = text.data();
  AnimScript(ANIM_SCRIPT_COMPILE);
  ASSERT_EQ(init_anim_prog, 1);
  Fonction* pre = ProgramUserFunction(AnimProg, "pre");
  ASSERT_NE(pre, nullptr);
  const CVector h{0.15f, 0.15f, 0.15f};
  q->AddedObjects[0] = scenetest::ShadowBox(CVector{0, 0, 0} - h, h);
  q->AddedVisible[0] = 0;
  q->AddedOwner[0] = -1;
  q->nbAddedObjects = 1;
  q->CreateVertexBufferAdded(0);
  q->DrawClones = 1;
  q->nbClones = kClones;
  for (int i = 0; i < kClones; i++) {
    QORClone& c = q->Clones[i];
    c = QORClone{};
    c.object = 0;
    c.type = CLONE_ADDED;
    c.position = {-0.5f + 0.5f * float(i), 0, 0};
    c.functions[CLONE_FN_PRESHADER] = pre;
  }
  hook_calls = 0;
  scenetest::DrawFrame([&] {
    scenetest::LookDownZ(kEye);
    qor_draw::Draw(*q,
                   {.camera = kEye, .target = {0, 0, 0}, .width = kSide, .height = kSide, .shadowsAndLights = true});
  });
  EXPECT_GE(hook_calls, kClones);
  if (const char* path = std::getenv("QOR_CLONE_HOOK_FILE")) std::ofstream(path) << hook_calls << "\n";
}

QOR* stand_in_scene = nullptr;

// The row the pre-shader calls here: the clone draws added object 1 in its
// place, as setTemporaryCloneWO(1) asks.
int32_t draw_object_one(Variable*, ...) {
  if (stand_in_scene) DrawFrameOf(*stand_in_scene).temporaryCloneWO = 1;
  return 0;
}

// A pre-shader that names another object draws that object at the clone's
// place: a clone of a small box drawn as a box three times as wide covers
// more pixels, and the record keeps its own object.
TEST_F(SceneGLCloneHooks, APreShaderDrawsAnotherObjectInTheClonesPlace) {
  ASSERT_TRUE(qor::registry::bind_builtin("setBackground", draw_object_one));
  Text_script_anim = text.data();
  AnimScript(ANIM_SCRIPT_COMPILE);
  ASSERT_EQ(init_anim_prog, 1);
  Fonction* pre = ProgramUserFunction(AnimProg, "pre");
  ASSERT_NE(pre, nullptr);
  const CVector small{0.1f, 0.1f, 0.1f}, wide{0.3f, 0.3f, 0.1f};
  for (int k = 0; k < 2; k++) {
    const CVector h = k == 0 ? small : wide;
    q->AddedObjects[k] = scenetest::ShadowBox(CVector{0, 0, 0} - h, h);
    q->AddedVisible[k] = 0;
    q->AddedOwner[k] = -1;
  }
  q->nbAddedObjects = 2;
  q->CreateVertexBufferAdded(0);
  q->CreateVertexBufferAdded(1);
  q->DrawClones = 1;
  q->nbClones = 1;
  QORClone& c = q->Clones[0];
  c = QORClone{};
  c.object = 0;
  c.type = CLONE_ADDED;
  auto lit = [&] {
    const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
      scenetest::LookDownZ(kEye);
      qor_draw::Draw(*q,
                     {.camera = kEye, .target = {0, 0, 0}, .width = kSide, .height = kSide, .shadowsAndLights = true});
    });
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] > 30;
    return n;
  };
  const int own = lit();
  stand_in_scene = q.get();
  c.functions[CLONE_FN_PRESHADER] = pre;
  const int replaced = lit();
  stand_in_scene = nullptr;
  EXPECT_GT(own, 0);
  EXPECT_GT(replaced, 4 * own);
  EXPECT_EQ(c.object, 0);
}

// The row the pre-shader calls here: the clone being drawn gets a colour
// of its own as its pixel parameters (clone 0 red, clone 1 green).
int32_t tint_actual_clone(Variable*, ...) {
  if (!stand_in_scene) return 0;
  const int i = DrawFrameOf(*stand_in_scene).actualClone;
  if (i < 0 || i > 1) return 0;
  float* p = stand_in_scene->Clones[i].psParam;
  p[0] = i == 0 ? 1.0f : 0.0f, p[1] = i == 0 ? 0.0f : 1.0f, p[2] = 0, p[3] = 1;
  return 0;
}

// A clone whose shader names a script effect slot draws through that
// effect in the base pass, with the pixel parameters its pre-shader has
// just set: two clones of one box, one tinted red and one green, show the
// texture's (200, 150, 100) times their tint; a clone without a shader
// keeps the box's own draw (the texel under the white ambient), and so
// does a clone whose shader names an empty slot.
TEST_F(SceneGLCloneHooks, APreShaderTintsItsCloneThroughTheClonesScriptEffect) {
  ASSERT_TRUE(qor::registry::bind_builtin("setBackground", tint_actual_clone));
  Text_script_anim = text.data();
  AnimScript(ANIM_SCRIPT_COMPILE);
  ASSERT_EQ(init_anim_prog, 1);
  Fonction* pre = ProgramUserFunction(AnimProg, "pre");
  ASSERT_NE(pre, nullptr);
  constexpr int kSlot = 5;
  auto* fx = new CVertexBuffer;
  fx->BasicEffect();
  const char* failed = fx->SetVertexProgram(
      "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
      "\tVECTOR PSParams;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
      "\t[DIFFUSE]\n\t\toDiffuse = PSParams;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
      "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tOut = c;\n"
      "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n",
      0);
  ASSERT_EQ(failed, nullptr) << failed;
  fx->ResetVariablesVertexProgram();
  // Tex takes each group's texture (what setAssociation(slot, "Tex", 1) asks).
  fx->setTextureAssociation("Tex", 1);
  q->LightEffects[kSlot] = fx;
  const CVector h{0.2f, 0.2f, 0.1f};
  q->AddedObjects[0] = scenetest::ShadowBox(CVector{0, 0, 0} - h, h);
  q->AddedVisible[0] = 0;
  q->AddedOwner[0] = -1;
  q->nbAddedObjects = 1;
  q->CreateVertexBufferAdded(0);
  q->DrawClones = 1;
  q->nbClones = 2;
  for (int i = 0; i < 2; i++) {
    QORClone& c = q->Clones[i];
    c = QORClone{};
    c.object = 0;
    c.type = CLONE_ADDED;
    c.position = {i == 0 ? -0.5f : 0.5f, 0, 0};
    c.functions[CLONE_FN_PRESHADER] = pre;
    c.functions[CLONE_FN_SHADER] = pre;
    c.effect = kSlot;
  }
  stand_in_scene = q.get();
  // The pixel at the middle of each clone.
  auto centres = [&] {
    const std::vector<uint8_t> px = scenetest::DrawFrame([&] {
      scenetest::LookDownZ(kEye);
      qor_draw::Draw(*q,
                     {.camera = kEye, .target = {0, 0, 0}, .width = kSide, .height = kSide, .shadowsAndLights = true});
    });
    std::vector<std::vector<int>> out;
    for (int x : {kSide / 2 - 5, kSide / 2 + 4}) {
      const size_t at = (size_t(kSide / 2) * kSide + size_t(x)) * 4;
      out.push_back({px[at], px[at + 1], px[at + 2]});
    }
    return out;
  };
  auto tinted = centres();
  ASSERT_EQ(tinted.size(), 2u);
  // Red: (200, 0, 0) and green: (0, 150, 0), on whichever side of the
  // screen the view puts them.
  const bool red_first = tinted[0][0] > tinted[1][0];
  const std::vector<int>& red = tinted[red_first ? 0 : 1];
  const std::vector<int>& green = tinted[red_first ? 1 : 0];
  // (The clones' lit pass adds about a tenth of the texel on top.)
  EXPECT_NEAR(red[0], 200, 25);
  EXPECT_LT(red[1], 30);
  EXPECT_LT(red[2], 30);
  EXPECT_NEAR(green[1], 150, 25);
  EXPECT_LT(green[0], 30);
  EXPECT_LT(green[2], 30);
  // The counter-examples: no shader function, then an empty slot.
  for (int k = 0; k < 2; k++) {
    for (int i = 0; i < 2; i++) {
      q->Clones[i].functions[CLONE_FN_SHADER] = k == 0 ? nullptr : pre;
      q->Clones[i].effect = k == 0 ? kSlot : kSlot + 1;
    }
    const auto own = centres();
    // The box's own effect under the scene's white ambient: the texel.
    for (const auto& p : own) {
      EXPECT_NEAR(p[0], 200, 25) << "case " << k;
      EXPECT_NEAR(p[1], 150, 25) << "case " << k;
      EXPECT_NEAR(p[2], 100, 25) << "case " << k;
    }
  }
  stand_in_scene = nullptr;
  q->LightEffects[kSlot] = nullptr;
  fx->Release();
  delete fx;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// apitrace's wrapper goes in ahead of the sanitizers' runtimes, which
// refuse that: the trace is read in the plain builds.
TEST_F(SceneGLCloneHooks, EachCloneDrawInTheTraceFollowsOneHookCall) {
  if (!qor_test::have_tool("apitrace")) QOR_SKIP_OR_FAIL("apitrace is needed");
  const std::string dir = speer::scratch("CloneHookTrace"), trace = dir + "/frame.trace", count = dir + "/count.txt";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  ASSERT_TRUE(speer::sh("QOR_CLONE_HOOK_FILE='" + count + "' apitrace trace --api egl -o '" + trace + "' '" + self +
                        "' --gtest_filter=SceneGLCloneHooks.TracedCloneFrame > '" + dir + "/run.log' 2>&1"))
      << qor_test::read_text(dir + "/run.log");
  int calls = -1;
  std::ifstream(count) >> calls;
  ASSERT_GE(calls, kClones) << qor_test::read_text(dir + "/run.log");
  // The box's 12 triangles: 36 indices per draw of a clone.
  std::istringstream dump(qor_test::run_output("apitrace dump --color=never '" + trace + "' 2>/dev/null"));
  int draws = 0;
  for (std::string line; std::getline(dump, line);)
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && line.find("glDraw") != std::string::npos &&
        line.find("count = 36") != std::string::npos)
      draws++;
  EXPECT_EQ(draws, calls);
}
#endif

}  // namespace
