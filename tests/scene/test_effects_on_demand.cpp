// The draw's own effect slots are translated at their first use. A holder
// made late is the one shaders_init used to make at once: the same program
// text and the same texture bindings, with the bump mode given to the
// scene's holders before it was made. Borrowers and scripts' replacements
// see the late holder as they saw the early one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "draw_fixture.h"
#include "gl_scene.h"
#include "platform/gl/mtl_records.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"

using scenetest::gl_ready;

namespace {

std::string text_of(const CVertexBuffer* e) {
  return e && e->mtl.program && e->mtl.program->metal_text ? e->mtl.program->metal_text : "";
}

std::string bindings_of(const CVertexBuffer* e) {
  std::string b;
  for (int k = 0; k < VB_ASSOCIATIONS; k++) b += std::string(e->AssociationNames[k] ? e->AssociationNames[k] : "-") + ",";
  return b;
}

class SceneGLEffectsOnDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_ready()) QOR_SKIP_OR_FAIL("no GL 4.5 context");
    scenetest::PrepareDrawApi();
  }
  std::unique_ptr<QOR> early = std::make_unique<QOR>(), late = std::make_unique<QOR>();
  void TearDown() override {
    late->shaders_kill();
    early->shaders_kill();
  }
};

TEST_F(SceneGLEffectsOnDemand, EachSlotMadeAtFirstUseIsTheOneMadeAtLoad) {
  for (int mode : {-1, 0, 1}) {
    SCOPED_TRACE("bump mode " + std::to_string(mode));
    // At load, as shaders_init made them: every slot, then the bump mode.
    early->shaders_init();
    MakeAllDrawEffects(early.get());
    late->shaders_init();
    if (mode >= 0) early->TextureNTplusONEorBump(mode), late->TextureNTplusONEorBump(mode);
    int waiting = 0, made = 0;
    for (int n = 0; n < QOR_EFFECT_HOLDERS; n++) {
      waiting += late->EffectPending[n] ? 1 : 0;
      EXPECT_FALSE(late->EffectPending[n] && MadeSceneEffect(late.get(), n)) << n;
    }
    EXPECT_GT(waiting, 100);
    // On demand, last slot first: each text translates alone.
    for (int n = QOR_EFFECT_HOLDERS - 1; n >= 0; n--) {
      const CVertexBuffer* a = MadeSceneEffect(early.get(), n);
      const CVertexBuffer* b = SceneEffect(late.get(), n);
      ASSERT_EQ(a == nullptr, b == nullptr) << n;
      if (!a) continue;
      made++;
      ASSERT_TRUE(b->Program && b->Program->translated) << n;
      EXPECT_EQ(text_of(a), text_of(b)) << n;
      EXPECT_FALSE(text_of(b).empty()) << n;
      EXPECT_EQ(bindings_of(a), bindings_of(b)) << n;
      EXPECT_EQ(late->EffectOwned[n], early->EffectOwned[n]) << n;
      EXPECT_EQ(SceneEffect(late.get(), n), b) << n;  // made once
    }
    EXPECT_GE(made, waiting);
    for (int n = 0; n < QOR_EFFECT_HOLDERS; n++) EXPECT_FALSE(late->EffectPending[n]) << n;
    early->shaders_kill();
    late->shaders_kill();
  }
}

// A borrower's waiting slot is the source's holder once either asks for
// it; a slot the source never shares stays empty; a script's replacement
// made before the first use goes back to the holder made later.
TEST_F(SceneGLEffectsOnDemand, BorrowersAndReplacementsSeeTheLateHolder) {
  late->shaders_init();
  auto borrower = std::make_unique<QOR>();
  borrower->BorrowShaders(late.get());
  EXPECT_EQ(MadeSceneEffect(late.get(), EFFECT_SCRIPT_AMBIENT), nullptr);
  CVertexBuffer* ambient = SceneEffect(borrower.get(), EFFECT_SCRIPT_AMBIENT);
  ASSERT_NE(ambient, nullptr);
  EXPECT_EQ(MadeSceneEffect(late.get(), EFFECT_SCRIPT_AMBIENT), ambient);
  EXPECT_FALSE(borrower->EffectOwned[EFFECT_SCRIPT_AMBIENT]);
  CVertexBuffer* water = SceneEffect(late.get(), EFFECT_SCRIPT_WATER_BASIC);
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(SceneEffect(borrower.get(), EFFECT_SCRIPT_WATER_BASIC), water);

  // The source makes its holders again: the borrower's slots follow, and
  // the ambient environment map, never shared after a refresh, is empty.
  SceneEffect(late.get(), EFFECT_SCRIPT_BUMP_ENVMAP_AMB);
  late->shaders_init();
  EXPECT_EQ(SceneEffect(borrower.get(), EFFECT_SCRIPT_BUMP_ENVMAP_AMB), nullptr);
  EXPECT_EQ(SceneEffect(borrower.get(), EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB), nullptr);  // never made
  late->shaders_init();
  EXPECT_EQ(MadeSceneEffect(borrower.get(), EFFECT_SCRIPT_AMBIENT), nullptr);
  EXPECT_EQ(SceneEffect(borrower.get(), EFFECT_SCRIPT_AMBIENT), SceneEffect(late.get(), EFFECT_SCRIPT_AMBIENT));
  EXPECT_EQ(SceneEffect(borrower.get(), EFFECT_SCRIPT_BUMP_ENVMAP_AMB), nullptr);
  borrower->shaders_kill();
  borrower.reset();

  // A replacement of a waiting slot, then the slot put back.
  CVertexBuffer* script = SceneEffect(late.get(), EFFECT_SCRIPT_WATER_BUMP);
  ASSERT_NE(script, nullptr);
  late->Effects[EFFECT_SCRIPT_BUMPWO_BASIC] = script;
  EXPECT_EQ(SceneEffect(late.get(), EFFECT_SCRIPT_BUMPWO_BASIC), script);
  late->RestoreShaders();
  CVertexBuffer* own = SceneEffect(late.get(), EFFECT_SCRIPT_BUMPWO_BASIC);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, script);
  EXPECT_EQ(late->EffectBackups[EFFECT_SCRIPT_BUMPWO_BASIC], own);
  late->Effects[EFFECT_SCRIPT_BUMPWO_BASIC] = script;
  late->RestoreShaders();
  EXPECT_EQ(SceneEffect(late.get(), EFFECT_SCRIPT_BUMPWO_BASIC), own);
}

}  // namespace
