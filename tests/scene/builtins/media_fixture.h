#pragma once
// A scene of its own as ActualScene and texture scene, a scene folder in
// the build tree as the scripts' root, a calling function for named text
// variables, and the render API on EGL for the rows that need a render
// texture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "render/api/api.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/images.h"
#include "scene/classQOR.h"
#include "scene/texture_updates.h"
#include "script/compiler/program.h"
#include "script/runtime/script_paths.h"
#include "tests/scene/builtins/builtin_args.h"
#include "tests/scene/gl_scene.h"
#include "tests/support/support.h"

namespace media_test {

using builtin_test::Args;
using builtin_test::call;

inline void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> get_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class MediaScene : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = std::string(QOR_BINARY_DIR) + "/tests/scene/builtins/media/" + name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    outside = folder + "_outside";
    std::filesystem::create_directories(outside);
    ScriptSetSceneRoot(folder.c_str());
    qor::str_copy(SCENE_FOLDER_PREFIX, (folder + "/").c_str());
    fn = program->CreateFAnnexes("caller", 0);
    fn->program = program.get();
    function_in_execution = fn;
    keep_actual = ActualScene;
    ActualScene = scene.get();
    ActualTextureScene = scene.get();
  }
  void TearDown() override {
    WaitImageLoads();
    function_in_execution = nullptr;
    ActualTextureScene = &Scene;
    ActualScene = keep_actual;
    ScriptSetSceneRoot("");
    SCENE_FOLDER_PREFIX[0] = 0;
    FREE_IMAGES();
    for (int n = 0; n < QOR_TEXTURE_SLOTS; n++) {
      for (InfoTexture* t : {&scene->Textures[n], &scene->BumpTextures[n]}) {
        std::free(t->pixels);
        t->pixels = nullptr;
        std::free(t->normalMap);
        t->normalMap = nullptr;
      }
    }
  }
  // A text variable of the calling function holding `size` bytes.
  uint8_t* text(const char* name, int size) {
    Variable* v = fn->NextLocal(name);
    v->type = VAR_TEXT;
    v->text = static_cast<char*>(std::calloc(size_t(size) + 1, 1));
    v->length = size;
    return reinterpret_cast<uint8_t*>(v->text);
  }
  void slot(int n, int w, int h) {
    InfoTexture& t = scene->Textures[n];
    t.used = 1;
    t.width = w;
    t.height = h;
    std::free(t.pixels);
    t.pixels = static_cast<uint8_t*>(std::calloc(size_t(w) * size_t(h), 4));
  }
  // Slot n with render texture n, on the EGL context.
  bool gpu_slot(int n, int w, int h) {
    if (!scenetest::gl_ready()) return false;
    slot(n, w, h);
    std::vector<uint8_t> blank(size_t(w) * size_t(h) * 4, 0);
    Render.CreateTexture(n, w, h, blank.data(), w, h, 1);
    return Render.IsActiveTexture(n);
  }
  std::string folder, outside;
  std::unique_ptr<Program> program = std::make_unique<Program>();
  Fonction* fn = nullptr;
  std::unique_ptr<QOR> scene = std::make_unique<QOR>();
  QOR* keep_actual = nullptr;
};

}  // namespace media_test
