// Script effects built from text through the registry rows: the five
// variants of strings and files, the slot table's failure values, sharing,
// the failure path with its log, the release of a slot and its users, and
// the translator's switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/gl/msl/msl_to_glsl.h"
#include "render/api/effect_attach.h"
#include "render/shader/vertexprogram.h"
#include "scene/builtins/quad_pass_texts.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/script_effects.h"
#include "script/runtime/script_paths.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/glslang_check.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;
using builtin_test::Args;
using builtin_test::call;

namespace {

// The body of a colour effect without its vertex format: position through
// MODEL, colour TINT.
const char kBody[] =
    "[DEFINES]\n\tMATRIX MODEL;\n\tPSVECTOR TINT;\n[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n"
    "\t[SHADER]\n\t\tOut = TINT;\n[END]\n";
const std::string kPlain = std::string("[VERTEXFORMAT]\n\tXYZ DIFFUSE\n") + kBody;

std::string message_of(const char* m) {
  std::string s = m ? m : "";
  if (m && std::strcmp(m, "ERROR SHADER") != 0) free(const_cast<char*>(m));
  return s;
}

// The effect text of a holder translated directly, for comparison.
std::string direct_translation(const std::string& text, int mode) {
  CVertexBuffer vb;
  vb.BasicEffect();
  const std::string m = message_of(vb.SetVertexProgram(text.c_str(), mode));
  std::string out = m.empty() && vb.mtl.program && vb.mtl.program->metal_text ? vb.mtl.program->metal_text : "";
  vb.Release();
  return out;
}

class SceneGLEffects : public ::testing::Test {
 protected:
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* saved = nullptr;
  fs::path dir;
  bool ready = false;
  char saved_data[SCRIPT_FOLDER_SIZE] = {}, saved_folder[QOR_PATH_SIZE] = {};

  void SetUp() override {
    if (!scenetest::gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    ScriptBuiltinsInstall();
    dir = fs::temp_directory_path() / ("qor_effects_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    std::memcpy(saved_data, ExecutablePath, sizeof saved_data);
    std::memcpy(saved_folder, str_directory_qor, sizeof saved_folder);
    std::snprintf(ExecutablePath, sizeof ExecutablePath, "%s", dir.c_str());
    std::snprintf(str_directory_qor, sizeof str_directory_qor, "%s", dir.c_str());
    saved = ActualScene;
    ActualScene = scene.get();
    ScriptEffectSwitchesReset();
    last_shader_cloned = 0;
    ready = true;
  }
  void TearDown() override {
    if (!ready) return;
    ScriptEffectsFreeAll(scene.get());
    ScriptEffectSwitchesReset();
    EXPECT_EQ(AllocatedShaders.count, 0) << "a slot's translation outlived its holders";
    ActualScene = saved;
    std::memcpy(ExecutablePath, saved_data, sizeof saved_data);
    std::memcpy(str_directory_qor, saved_folder, sizeof saved_folder);
    fs::remove_all(dir);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::string log_text() { return qor_test::read_text((dir / "shader_debug.log").string()); }
};

struct Variant {
  const char* string_row;
  const char* file_row;
  int mode;
  const char* header;
};
const Variant kVariants[] = {
    {"createShaderFromString", "createShader", -1, "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n"},
    {"createShaderFromStringNormal", "createShaderNormal", 0, "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n"},
    {"createShaderFromStringMorph", "createShaderMorph", 1, "[VERTEXFORMAT]\n\tMORPH\n"},
    {"createShaderFromStringTree", "createShaderTree", 2, "[VERTEXFORMAT]\n\tXYZ NORMAL BLEND TEX0\n"},
    {"createShaderFromStringQuads", "createShaderQuads", 55, "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"},
};

// Each variant translates as the text behind its header, and the GLSL the
// back end makes of it passes the validator.
TEST_F(SceneGLEffects, VariantsPutTheirHeaderBeforeTheText) {
  std::vector<std::pair<std::string, std::string>> glsl;
  int n = 5;
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.string_row);
    const std::string given = v.mode == -1 ? kPlain : kBody;
    ASSERT_EQ(call(v.string_row, Args().i(n).t(given.c_str())), 1);
    CVertexBuffer* vb = ScriptEffectSlot(scene.get(), n);
    ASSERT_NE(vb, nullptr) << debug_str_shader_compilation;
    EXPECT_EQ(std::string(scene->LightEffectNames[n]), "ShaderString" + std::to_string(n));
    ASSERT_TRUE(vb->mtl.program && vb->mtl.program->metal_text);
    const std::string metal = vb->mtl.program->metal_text;
    EXPECT_EQ(metal, direct_translation(std::string(v.header) + kBody, v.mode));
    const int passes = vb->Program->get_pass_count();
    MSLConversion out;
    ASSERT_TRUE(msl_to_glsl(metal.c_str(), passes, out)) << out.error;
    for (int p = 0; p < passes; p++) {
      const std::string name = "variant" + std::to_string(n) + "_" + std::to_string(p);
      glsl.push_back({out.passes[p].vertex, name + ".vert"});
      glsl.push_back({out.passes[p].fragment, name + ".frag"});
    }
    n++;
  }
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  EXPECT_EQ(qor_test::glslang_check(glsl), "");
}

// The quad passes' own effects translate, and their GLSL passes the
// validator.
TEST_F(SceneGLEffects, QuadPassTextsPassTheValidator) {
  const std::pair<const char*, const char*> texts[] = {{"grey", kQuadGrayscaleEffect},
                                                       {"exposure", kQuadExposureEffect},
                                                       {"rcas", kQuadRcasEffect},
                                                       {"rcas_exposure", kQuadRcasExposureEffect},
                                                       {"easu", kQuadEasuEffect}};
  std::vector<std::pair<std::string, std::string>> glsl;
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    CVertexBuffer vb;
    vb.BasicEffect();
    ASSERT_EQ(message_of(vb.SetVertexProgram(text)), "");
    const int passes = vb.Program->get_pass_count();
    MSLConversion out;
    ASSERT_TRUE(msl_to_glsl(vb.mtl.program->metal_text, passes, out)) << out.error;
    for (int p = 0; p < passes; p++) {
      glsl.push_back({out.passes[p].vertex, std::string(name) + std::to_string(p) + ".vert"});
      glsl.push_back({out.passes[p].fragment, std::string(name) + std::to_string(p) + ".frag"});
    }
    vb.Release();
  }
  if (!qor_test::have_glslang()) QOR_SKIP_OR_FAIL("glslang missing");
  EXPECT_EQ(qor_test::glslang_check(glsl), "");
}

// A text that does not translate: the slot ends empty (its former holder
// released), its name stays, the log holds the message alone, the row
// answers 1 and the next creation works.
TEST_F(SceneGLEffects, BadTextLeavesTheSlotEmptyAndLogsTheMessageAlone) {
  ASSERT_EQ(call("createShaderFromString", Args().i(3).t(kPlain.c_str())), 1);
  ASSERT_NE(ScriptEffectSlot(scene.get(), 3), nullptr);
  std::string bad = kPlain;
  bad.replace(bad.find("Out = TINT;"), 11, "Out = NOPE;");
  CVertexBuffer probe;
  probe.BasicEffect();
  const std::string expected = message_of(probe.SetVertexProgram(bad.c_str(), -1));
  probe.Release();
  ASSERT_NE(expected.find("line : 10"), std::string::npos) << expected;

  EXPECT_EQ(call("createShaderFromString", Args().i(3).t(bad.c_str())), 1);
  EXPECT_EQ(ScriptEffectSlot(scene.get(), 3), nullptr);
  EXPECT_STREQ(scene->LightEffectNames[3], "ShaderString3");
  EXPECT_EQ(log_text(), expected);
  EXPECT_EQ(std::string(debug_str_shader_compilation), "Can not compile shader: " + expected);
  EXPECT_EQ(call("createShaderFromString", Args().i(3).t(kPlain.c_str())), 1);
  EXPECT_NE(ScriptEffectSlot(scene.get(), 3), nullptr);
}

// Numbers outside 0..63 and missing texts answer -1 with nothing made.
TEST_F(SceneGLEffects, BadSlotsAndMissingTextsChangeNothing) {
  write("fx.txt", kPlain);
  for (int n : {-1, 64, 100000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(call("createShaderFromString", Args().i(n).t(kPlain.c_str())), -1);
    EXPECT_EQ(call("createShader", Args().i(n).t("fx.txt")), -1);
    EXPECT_EQ(call("freeShader", Args().i(n)), -1);
  }
  EXPECT_EQ(call("createShaderFromString", Args().i(0).t(nullptr)), -1);
  EXPECT_EQ(call("createShader", Args().i(0).t(nullptr)), -1);
  for (int n = 0; n < QOR_LIGHT_EFFECTS; n++) EXPECT_EQ(scene->LightEffects[n], nullptr) << n;
  EXPECT_EQ(call("freeShader", Args().i(7)), 0) << "an empty slot";
}

// Files: the disk's store their variant, embedded ones leave it; the slot
// keeps the whole name; a missing or escaping name changes nothing.
TEST_F(SceneGLEffects, FilesFromDiskAndPackage) {
  const std::string name = std::string(36, 'e') + ".txt";  // 40 characters
  write(name, kBody);
  scene->LightEffectFormats[1] = scene->LightEffectFormats[2] = 77;
  EXPECT_EQ(call("createShaderNormal", Args().i(1).t(name.c_str())), 1);
  ASSERT_NE(ScriptEffectSlot(scene.get(), 1), nullptr) << debug_str_shader_compilation;
  EXPECT_EQ(std::string(scene->LightEffectNames[1]), name);
  EXPECT_EQ(scene->LightEffectFormats[1], 0);

  scene->AddInsideFile("fx/packed.txt", reinterpret_cast<const uint8_t*>(kBody), int(sizeof kBody - 1));
  EXPECT_EQ(call("createShaderQuads", Args().i(2).t("packed.txt")), 1);
  ASSERT_NE(ScriptEffectSlot(scene.get(), 2), nullptr) << debug_str_shader_compilation;
  EXPECT_EQ(scene->LightEffectFormats[2], 77) << "an embedded file leaves the format";

  CVertexBuffer* before = ScriptEffectSlot(scene.get(), 1);
  write("../outside.txt", kBody);
  for (const char* missing : {"nothere.txt", "../outside.txt", "/etc/hostname", ""}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(call("createShaderTree", Args().i(1).t(missing)), 1);
    EXPECT_EQ(ScriptEffectSlot(scene.get(), 1), before);
    EXPECT_EQ(std::string(scene->LightEffectNames[1]), name);
    EXPECT_EQ(scene->LightEffectFormats[1], 0);
  }
  fs::remove(dir / "../outside.txt");
}

// With sharing on, a second file of the same text joins the first; the
// count is read once; releasing the owner first keeps the user drawable.
TEST_F(SceneGLEffects, SharedFilesAreCountedOnce) {
  write("fx.txt", kPlain);
  EXPECT_EQ(call("AutomaticallyCloneShaders", Args().i(1)), 0);
  ASSERT_EQ(call("createShader", Args().i(0).t("fx.txt")), 1);
  ASSERT_EQ(call("createShader", Args().i(1).t("fx.txt")), 1);
  ASSERT_NE(ScriptEffectSlot(scene.get(), 1), nullptr);
  EXPECT_EQ(ScriptEffectSlot(scene.get(), 1)->SharesProgram, 1);
  EXPECT_EQ(call("shaderSystemClonedNumber", Args()), 1);
  EXPECT_EQ(call("shaderSystemClonedNumber", Args()), 0);
  EXPECT_EQ(call("freeShader", Args().i(0)), 0);
  EXPECT_EQ(scene->LightEffectNames[0][0], 0);
  CVertexBuffer* user = ScriptEffectSlot(scene.get(), 1);
  ASSERT_NE(user, nullptr);
  EXPECT_GE(user->mtl.effect_slot, 0);
  EXPECT_EQ(call("AutomaticallyCloneShaders", Args().i(2)), 0);
  EXPECT_EQ(Render.EffectSharing, 0);
}

// Creating over a filled slot and freeing a slot the quad batch draws
// with release the holder and clear its user (checked under ASan).
TEST_F(SceneGLEffects, ReplacedAndFreedSlotsLeaveNoUsers) {
  ASSERT_EQ(call("createShaderFromStringQuads", Args().i(9).t(kBody)), 1);
  Render.SetOverClassQuadEffect(ScriptEffectSlot(scene.get(), 9));
  ASSERT_EQ(call("createShaderFromStringQuads", Args().i(9).t(kBody)), 1);
  EXPECT_EQ(Render.OverClassQuadEffect, nullptr) << "the replaced holder is no longer the quads' effect";
  Render.SetOverClassQuadEffect(ScriptEffectSlot(scene.get(), 9));
  EXPECT_EQ(call("freeAllShaders", Args()), 0);
  EXPECT_EQ(Render.OverClassQuadEffect, nullptr);
  EXPECT_EQ(ScriptEffectSlot(scene.get(), 9), nullptr);
}

// Effects made after FSRShader(0, 1) sample stage 0 through the sharpener;
// those made before do not.
TEST_F(SceneGLEffects, SamplingSwitchReachesLaterEffectsOnly) {
  ASSERT_EQ(call("createShaderFromString", Args().i(0).t(kPlain.c_str())), 1);
  EXPECT_EQ(call("FSRShader", Args().i(2).i(1)), 0);
  EXPECT_EQ(FSRSampleLevel0 + FSRSampleLevel1, 0);
  EXPECT_EQ(call("FSRShader", Args().i(0).i(1)), 0);
  ASSERT_EQ(call("createShaderFromString", Args().i(1).t(kPlain.c_str())), 1);
  EXPECT_EQ(ScriptEffectSlot(scene.get(), 0)->FSRLevel0, 0);
  EXPECT_EQ(ScriptEffectSlot(scene.get(), 1)->FSRLevel0, 1);
  EXPECT_EQ(ScriptEffectSlot(scene.get(), 1)->Program->fsr_level0, 1);
  EXPECT_EQ(call("FSRShader", Args().i(1).i(1)), 0);
  EXPECT_EQ(FSRSampleLevel1, 1);
}

}  // namespace

TEST(EffectSwitches, TunableTextsAndTheirDefaults) {
  ScriptBuiltinsInstall();
  EXPECT_EQ(call("ShaderSampleBumpy", Args().f(0.5f)), 0);
  EXPECT_STREQ(value_bumpy_str, "0.50000000");
  EXPECT_EQ(call("ShaderSampleBumpy", Args().f(600.0f)), 0);
  EXPECT_STREQ(value_bumpy_str, "0.2");
  EXPECT_EQ(call("FSRShaderSharpness", Args().f(0.25f)), 0);
  EXPECT_STREQ(valueFSRRCASSample, "0.25000000f");
  EXPECT_EQ(call("FSRShaderSharpness", Args().f(1000.0f)), 0);
  EXPECT_STREQ(valueFSRRCASSample, "0.0025f");
}
