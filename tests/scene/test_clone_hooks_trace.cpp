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
  AnimScript(666);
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
    qor_draw::Draw(*q, kEye, {0, 0, 0}, kSide, kSide, 0, false, false, true, false, 0, false);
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
  AnimScript(666);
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
      qor_draw::Draw(*q, kEye, {0, 0, 0}, kSide, kSide, 0, false, false, true, false, 0, false);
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
