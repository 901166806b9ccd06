// Effects: compile failures, constant layout, parameter writes, ownership.
#include "platform/gl/metal_renderer.h"
#include "draw_helpers.h"

using EffectTest = GLTest;

namespace {
// WORLD (matrix), LIGHTS[4] (vectors), K (fixed value), Eye (vector), and the
// pixel vector Tint; the pixel colour is Tint, the vertex colour LIGHTS[1].
void make_layout_effect(TestEffect& e, int lights = 4) {
  PassText p;
  p.inputs = {"packed_float3 v0;", "packed_float4 v5;"};
  p.outputs = {"float4 v0;"};
  p.vertex = {"o.p0 = WORLD * float4(float3(indexed.v0),1.0);", "o.v0 = LIGHTS[1] + Eye;"};
  p.pixel = {"o.Out = pixel.v0 * Tint;"};
  std::string text = metal_text({"WORLD"}, {"LIGHTS[" + std::to_string(lights) + "]", "Eye"}, {"Tint"}, {p});
  // metal_text writes "#define LIGHTS[4] ..." for an array: name it plainly.
  std::string bad = "#define LIGHTS[" + std::to_string(lights) + "] constants.LIGHTS[" + std::to_string(lights) + "]";
  text.replace(text.find(bad), bad.size(), "#define LIGHTS constants.LIGHTS");
  e.text = text;
  static const char fixed[] = "1,2,3,4";
  e.names = {"WORLD", "LIGHTS", "K", "Eye"};
  e.types = {1, 2 | (lights << 16), 2, 2};
  e.values = {nullptr, nullptr, fixed, nullptr};
  e.ps_vectors = {"Tint"};
  e.finish(1);
}
}  // namespace

TEST_F(EffectTest, ConstantLayoutSkipsFixedValues) {
  TestEffect e;
  make_layout_effect(e);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, m);
  ASSERT_GE(m.vb.effect_slot, 0) << kernelMETALRender->last_error;
  MTLEffect* fx = kernelMETALRender->effectsstack[m.vb.effect_slot];
  ASSERT_EQ(fx->layout.size(), 3u);
  EXPECT_EQ(fx->layout[0].offset, 0);
  EXPECT_EQ(fx->layout[1].offset, 16);
  EXPECT_EQ(fx->layout[2].offset, 32);
  EXPECT_EQ(fx->sizeVertexParameters, 144u);
  EXPECT_EQ(fx->sizeFragmentParameters, 16u);
}

TEST_F(EffectTest, ParametersReachBothStages) {
  TestEffect e;
  make_layout_effect(e);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, m);
  ShaderParameter& lights = e.param("LIGHTS", 3);
  lights.vector_array[1][0] = 0.5f;
  lights.vector_array[1][1] = 0.25f;
  lights.vector_array[1][3] = 1.0f;
  lights.highest_index = 1;
  ShaderParameter& eye = e.param("Eye", 0);
  eye.vector[2] = 0.5f;
  ShaderParameter& tint = e.param("Tint", 0);  // only a pixel vector
  tint.vector[0] = tint.vector[1] = tint.vector[2] = tint.vector[3] = 1.0f;
  tint.vector[1] = 0.5f;
  m.vb.dirty = 1;
  MTLBegin();
  MTLClearVideoAndZbuffer(0, 0, 0, 1);
  MTLDrawPrimitives(&m.vb, &m.vb);
  EXPECT_RGBA(screen(16, 16), 128, 32, 128, 255);
  EXPECT_EQ(tint.reserved[1], 0) << "the pixel offset is cached in the record";
  MTLFlipDoubleBuffer();
}

// A list written past its declaration copies only the declared elements.
TEST_F(EffectTest, ListsAreClampedToTheirDeclaredCount) {
  TestEffect e;
  make_layout_effect(e, 2);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, m);
  ASSERT_GE(m.vb.effect_slot, 0) << kernelMETALRender->last_error;
  MTLEffect* fx = kernelMETALRender->effectsstack[m.vb.effect_slot];
  ShaderParameter& lights = e.param("LIGHTS", 3);
  for (int i = 0; i < 6; i++) lights.vector_array[i][0] = float(i + 1);
  lights.highest_index = 5;
  fx->setVectorList(lights);
  EXPECT_EQ(fx->_vertexOffset[16], 1.0f);
  EXPECT_EQ(fx->_vertexOffset[20], 2.0f);
  EXPECT_EQ(fx->_vertexOffset[24], 0.0f) << "Eye follows LIGHTS[2] and stays untouched";
  ShaderParameter& world = e.param("WORLD", 2);
  world.highest_index = 200;
  fx->setMatrixList(world);  // one matrix declared: one copied
  EXPECT_EQ(fx->_vertexOffset.size(), 28u);
}

TEST_F(EffectTest, AnEffectThatDoesNotCompileLeavesItsSlotFree) {
  TestEffect bad;
  make_colour_effect(bad);
  bad.text.replace(bad.text.find("o.Out = pixel.v0;"), 17, "o.Out = mystery(pixel.v0);");
  bad.finish(1);
  TestMesh m;
  quad(m, -1, -1, 1, 1, 0.5f, kRed);
  m.vb.program = &bad.program;
  testing::internal::CaptureStderr();
  EXPECT_EQ(MTLSetProgramVertexBuffer(&m.vb), -1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("Error lib\n", 0), 0u);
  EXPECT_NE(log.find("unknown function 'mystery'"), std::string::npos);
  EXPECT_NE(log.find("RenderPassPS0"), std::string::npos) << "the whole text follows";
  TestEffect good;
  make_colour_effect(good);
  m.vb.program = &good.program;
  EXPECT_EQ(MTLSetProgramVertexBuffer(&m.vb), 0);
}

TEST_F(EffectTest, SharedProgramsAreReleasedByTheirOwnerOnly) {
  TestEffect e;
  make_colour_effect(e);
  TestMesh owner, user;
  quad(owner, -1, -1, 1, 1, 0.5f, kRed);
  quad(user, -1, -1, 1, 1, 0.5f, kRed);
  attach(e, owner);
  int slot = owner.vb.effect_slot;
  user.vb.program = &e.program;
  user.vb.effect_slot = slot;
  user.vb.shares_program = true;
  MTLFreeProgramVertexBuffer(&user.vb);
  EXPECT_EQ(user.vb.effect_slot, -1);
  EXPECT_NE(kernelMETALRender->effectsstack[slot], nullptr);
  MTLFreeBuffer(&owner.vb);
  EXPECT_EQ(kernelMETALRender->effectsstack[slot], nullptr);
  EXPECT_EQ(owner.vb.effect_slot, slot) << "the slot value is left as it was";
  owner.vb.slot_vertex = -1;
}
