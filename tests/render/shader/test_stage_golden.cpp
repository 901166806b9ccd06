// Golden Metal texts: every effect text in golden/ is translated with the
// player's flags and its whole text compared with the .metal file beside it.
// QOR_UPDATE_GOLDEN=1 rewrites the .metal files (review the diff by eye).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/render/shader/front_fixture.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> golden_effects() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(fs::path(QOR_SOURCE_DIR) / "tests/render/shader/golden"))
    if (e.path().extension() == ".fx") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Mesh kind of an effect, from a leading "// mesh N" line (default -1).
int mesh_kind_of(const std::string& text) {
  if (text.rfind("// mesh ", 0) == 0) return atoi(text.c_str() + 8);
  return -1;
}

}  // namespace

TEST(StageGolden, EffectsTranslateToTheirMetalText) {
  bool update = getenv("QOR_UPDATE_GOLDEN") && getenv("QOR_UPDATE_GOLDEN")[0] == '1';
  std::vector<fs::path> effects = golden_effects();
  ASSERT_FALSE(effects.empty());
  for (const fs::path& fx : effects) {
    SCOPED_TRACE(fx.filename().string());
    std::string text = qor_test::read_text(fx);
    Translated t = translate(text, kMetalFlags, mesh_kind_of(text));
    const CVertexProgram& vp = *t.vp;
    EXPECT_TRUE(t.ok) << "syntax " << int(vp.error_syntax) << " unknown " << int(vp.error_unknown) << " modifiers "
                      << int(vp.error_modifiers) << " loop " << int(vp.error_loop) << " obsolete " << int(vp.error_obsolete) << " semicolon " << int(vp.error_semicolon) << " rs " << int(vp.error_render_states) << " condition " << int(vp.error_condition) << " parameters "
                      << int(vp.error_parameters) << ": " << vp.error_text << " / " << vp.error_unknown_name;
    if (!t.ok) continue;
    std::string metal = take(t.vp->get_string_vsh(0));
    fs::path golden = fx;
    golden.replace_extension(".metal");
    if (update) {
      std::ofstream(golden, std::ios::binary) << metal;
      continue;
    }
    ASSERT_TRUE(fs::exists(golden)) << "run with QOR_UPDATE_GOLDEN=1 to write it";
    EXPECT_EQ(qor_test::read_text(golden), metal);
  }
}
