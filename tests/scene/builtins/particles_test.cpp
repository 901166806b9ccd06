// Particle built-ins through their registry rows: systems made, reset and
// queried, every number bound, particles from a texture, and a script law
// run from a compiled script (one that faults is told once and the system
// keeps its last good step).
#include <gtest/gtest.h>

#include "foundation/log.h"

#include <memory>
#include <string>

#include "effects/particles.h"
#include "scene/builtins/builtins.h"
#include "scene/classQOR.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"
#include "script/runtime/script_session.h"
#include "tests/scene/builtins/builtin_args.h"

namespace {

using builtin_test::Args;
using builtin_test::call;
using builtin_test::callf;

class ParticleRows : public testing::Test {
 protected:
  static void SetUpTestSuite() { ScriptBuiltinsInstall(); }
  void SetUp() override {
    ParticlesFreeAll();
    ParticlesSwitchBank(0);
    ParticlesScriptStart();
  }
  void TearDown() override { ParticlesFreeAll(); }
};

TEST_F(ParticleRows, SystemsAreMadeResetAndQueried) {
  EXPECT_EQ(call("petalsInit", Args().i(5).i(1000)), 5);
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(5)), 0);
  call("petalsSetRadius", Args().i(5).f(7.0f));
  call("petalsSetForce", Args().i(5).f(1).f(2).f(3));
  call("petalsDownLimit", Args().i(5).f(55.0f));
  call("petalsUpLimit", Args().i(5).f(-5.0f));
  call("petalsSetAlphaParticles", Args().i(5).f(0.6f).f(0.01f));
  call("petalsAddFire", Args().i(5).f(1).f(2).f(3).f(1).f(1).f(1).i(4));
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(5)), 1);
  call("petalsReset", Args().i(5));
  particules* s = ParticleSystem(5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->nbparts, 0);
  EXPECT_FLOAT_EQ(s->size, 4.0f);
  EXPECT_FLOAT_EQ(s->force.y, 0.0f);
  EXPECT_FLOAT_EQ(s->uplimit, -100.0f);
  EXPECT_FLOAT_EQ(s->downlimit, 55.0f);
  EXPECT_FLOAT_EQ(s->alphastart, 0.6f);

  call("petalsAddParticule", Args().i(5).f(1).f(2).f(3).f(0).f(0).f(0).f(1).f(1).f(1).f(99).i(6));
  float p[3] = {0, 0, 0};
  EXPECT_EQ(call("petalsGetXYZParticle", Args().i(5).i(0).s(p, 3)), 0);
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  EXPECT_EQ(call("petalsGetTextureParticle", Args().i(5).i(0)), 6);
  // The R argument has no effect: the base radius is the system's size.
  EXPECT_FLOAT_EQ(callf("petalsGetRadiusParticle", Args().i(5).i(0)), 0.4f * 4.0f);
  call("petalsCalculate", Args().i(5).f(1.0f));
  s->steps.wait();
  EXPECT_FLOAT_EQ(callf("petalsGetTimeLapseParticle", Args().i(5).i(0)), 0.0f);
  float q[3] = {9, 9, 9};
  EXPECT_EQ(call("petalsGetPrevXYZParticle", Args().i(5).i(0).s(q, 3)), 0);
  EXPECT_FLOAT_EQ(q[2], 3.0f);

  EXPECT_EQ(call("petalsSwitchBase", Args().i(3)), 0);
  EXPECT_EQ(call("petalsGetBase", Args()), 3);
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(5)), 0);
  call("petalsSwitchBase", Args().i(0));
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(5)), 1);
  call("petalsKill", Args().i(5));
  EXPECT_EQ(ParticleSystem(5), nullptr);
}

TEST_F(ParticleRows, BadNumbersChangeNothing) {
  ASSERT_EQ(call("petalsInit", Args().i(0).i(4)), 0);
  call("petalsAddFire", Args().i(0).f(0).f(0).f(0).f(1).f(1).f(1).i(0));
  float p[3] = {7, 7, 7};
  for (int bad : {-1, 128, 1 << 30}) {
    EXPECT_EQ(call("petalsInit", Args().i(bad).i(10)), -1);
    EXPECT_EQ(call("petalsAddFire", Args().i(bad).f(0).f(0).f(0).f(1).f(1).f(1).i(0)), 0);
    EXPECT_EQ(call("petalsGetNbParticles", Args().i(bad)), 0);
    EXPECT_EQ(call("petalsKill", Args().i(bad)), 0);
    EXPECT_EQ(call("petalsCalculate", Args().i(bad).f(1)), 0);
    EXPECT_EQ(call("petalsToggleDraw", Args().i(bad).i(0)), 0);
    EXPECT_EQ(call("petalsDraw", Args().i(bad)), 0);
    // Particle numbers outside the live ones, on a live system.
    EXPECT_EQ(call("petalsGetXYZParticle", Args().i(0).i(bad).s(p, 3)), 0);
    EXPECT_FLOAT_EQ(callf("petalsGetRadiusParticle", Args().i(0).i(bad)), 0.0f);
  }
  EXPECT_EQ(call("petalsGetXYZParticle", Args().i(0).i(1).s(p, 3)), 0);
  EXPECT_FLOAT_EQ(p[0], 7.0f);
  for (int bad : {-1, 16}) {
    EXPECT_EQ(call("petalsSwitchBase", Args().i(bad)), -1);
    EXPECT_EQ(call("petalsGetBase", Args()), 0);
  }
  EXPECT_EQ(call("petalsInit", Args().i(1).i(-5)), -1);
  for (int t : toggle_draw_particle) EXPECT_EQ(t, 1);
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(0)), 1);
}

TEST_F(ParticleRows, DelAlphaZeroAndStaticReplaceWhatTheyHad) {
  call("petalsInit", Args().i(2).i(3));
  for (float a : {0.0f, 0.5f, 0.0f}) {
    call("petalsSetAlphaParticles", Args().i(2).f(a).f(0));
    call("petalsAddFire", Args().i(2).f(a).f(0).f(0).f(1).f(1).f(1).i(0));
  }
  call("petalsDelAlphaZero", Args().i(2));
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(2)), 1);
  float p[3];
  call("petalsGetXYZParticle", Args().i(2).i(0).s(p, 3));
  EXPECT_FLOAT_EQ(p[0], 0.5f);
  // A second freeze releases the first buffer (checked by the sanitizer).
  call("petalsSetStatic", Args().i(2));
  ASSERT_NE(ParticleSystem(2)->vbstatic, nullptr);
  call("petalsSetStatic", Args().i(2));
  call("petalsUnsetStatic", Args().i(2));
  EXPECT_EQ(ParticleSystem(2)->vbstatic, nullptr);
  // petalsInit over an occupied slot releases the system it replaces.
  EXPECT_EQ(call("petalsInit", Args().i(2).i(8)), 2);
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(2)), 0);
}

TEST_F(ParticleRows, ParticlesFromATextureFollowItsAlpha) {
  auto scene = std::make_unique<QOR>();
  QOR* saved = ActualScene;
  ActualScene = scene.get();
  InfoTexture& t = scene->Textures[7];
  t.used = 1;
  t.width = t.height = 2;
  t.pixels = static_cast<uint8_t*>(std::malloc(16));
  for (int i = 0; i < 16; i++) t.pixels[i] = 255;
  call("petalsInit", Args().i(1).i(2000));
  call("petalsAddParticulesFromTexture", Args().i(1).i(7).f(1).f(0.5f).f(1.0f).f(1).i(3));
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(1)), 4 * 255);
  // With density 0.002 the carry reaches 1 on the second pixel.
  call("petalsInit", Args().i(1).i(10));
  t.pixels[3] = t.pixels[7] = t.pixels[11] = t.pixels[15] = 255;
  call("petalsAddParticulesGrooveFromTexture", Args().i(1).i(7).f(1).f(0.5f).f(0.002f).f(1).i(3));
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(1)), 2);
  float p[3];
  call("petalsGetXYZParticle", Args().i(1).i(0).s(p, 3));
  // Column 1 of row 0: x = (u1/32768 - 0.5) 2R + (1 - 1) R, z about row 0 - 1.
  EXPECT_GE(p[0], -1.0f);
  EXPECT_LE(p[0], 1.0f);
  EXPECT_LE(p[2], 0.0f);
  // An unused slot, a slot out of range and a slot without pixels give none.
  call("petalsInit", Args().i(1).i(10));
  for (int nt : {8, -1, 448}) call("petalsAddParticulesFromTexture", Args().i(1).i(nt).f(1).f(1).f(1).f(1).i(0));
  EXPECT_EQ(call("petalsGetNbParticles", Args().i(1)), 0);
  ActualScene = saved;
  std::free(t.pixels);  // the scene's record does not own the test's pixels
  t.pixels = nullptr;
}

// A compiled script whose OPEN runs the particle rows.
struct Script {
  ScriptProgram s;
  ~Script() { ScriptRelease(&s); }
  bool run(const std::string& text) {
    if (!ScriptCompile(text, &s)) {
      for (auto& d : s.diagnostics) ADD_FAILURE() << d;
      return false;
    }
    ScriptStart(&s);
    ScriptRunOpen(&s);
    return true;
  }
};

int logged = 0;
void count_lines(const char*, qor::LogLevel, const char*) { logged++; }

TEST_F(ParticleRows, AScriptLawMovesParticlesOnTheScriptsThread) {
  Script sc;
  ASSERT_TRUE(sc.run(R"(float law(vector p, vector v, vector c, vector c1, vector c2, float t, float k)
{
  p.x = p.x + 1;
  c.y = 0.25;
  return 3;
}
int OPEN()
{
  petalsInit(4, 10);
  petalsAddFire(4, 0, 0, 0, 1, 1, 1, 0);
  petalsSetAnimFunction(4, "law");
  petalsCalculate(4, 1);
  petalsCalculate(4, 1);
}
int LOOP()
{
}
int CLOSE()
{
}
)"));
  particules* s = ParticleSystem(4);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->animfunc, nullptr);
  EXPECT_FLOAT_EQ(s->parts[0].pos.x, 2.0f);
  EXPECT_FLOAT_EQ(s->parts[0].color.y, 0.25f);
  EXPECT_FLOAT_EQ(s->parts[0].radius, 3.0f);
  EXPECT_FLOAT_EQ(s->parts[0].life, 198.0f);
}

TEST_F(ParticleRows, AFaultingLawIsToldOnceAndTheSystemHolds) {
  ScriptFaultReset();
  logged = 0;
  Script sc;
  {
  const qor::ScopedLogSink count(count_lines);
  ASSERT_TRUE(sc.run(R"(int arr[2];
float law(vector p, vector v, vector c, vector c1, vector c2, float t, float k)
{
  p.x = p.x + 1;
  arr[5] = 1;
  return 0;
}
int OPEN()
{
  petalsInit(4, 10);
  petalsAddFire(4, 0, 0, 0, 1, 1, 1, 0);
  petalsSetAnimFunction(4, "law");
  petalsCalculate(4, 1);
  petalsCalculate(4, 1);
  petalsCalculate(4, 1);
}
int LOOP()
{
}
int CLOSE()
{
}
)"));
  }
  particules* s = ParticleSystem(4);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(ScriptFaultPending());
  EXPECT_EQ(s->law_faulted, 1);
  EXPECT_EQ(logged, 1);
  EXPECT_FLOAT_EQ(s->parts[0].pos.x, 0.0f);
  EXPECT_FLOAT_EQ(s->parts[0].life, 200.0f);
  ScriptFaultReset();
}

TEST_F(ParticleRows, AMissingLawNameSetsNone) {
  Script sc;
  ASSERT_TRUE(sc.run(R"(float other(int a)
{
  return 1;
}
int OPEN()
{
  petalsInit(4, 10);
  petalsSetAnimFunction(4, "nosuchfunction");
  petalsSetAnimFunction(5, "other");
  petalsInit(5, 10);
  petalsSetAnimFunction(5, "other");
}
int LOOP()
{
}
int CLOSE()
{
}
)"));
  ASSERT_NE(ParticleSystem(4), nullptr);
  EXPECT_EQ(ParticleSystem(4)->animfunc, nullptr);
  // A function without the law's seven parameters is not taken either.
  EXPECT_EQ(ParticleSystem(5)->animfunc, nullptr);
}

}  // namespace
