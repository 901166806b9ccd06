#include <string>
#include <vector>

#include "effect_fixture.h"

namespace {

ShaderParameter* record(CVertexBuffer& vb, const char* name) {
  for (ShaderParameter* p = vb.Program->parameter_bindings.first; p; p = p->next)
    if (strcmp(p->name, name) == 0) return p;
  return nullptr;
}

int record_count(CVertexBuffer& vb) { return vb.Program->parameter_bindings.count; }

void expect_near(Pixel got, Pixel want) {
  EXPECT_NEAR(got.r, want.r, 1);
  EXPECT_NEAR(got.g, want.g, 1);
  EXPECT_NEAR(got.b, want.b, 1);
}

}  // namespace

// Values set by name land in the GPU's constant areas: a vertex-stage
// vector and a pixel-stage vector multiply into the drawn colour.
TEST_F(EffectTest, NamedParametersReachTheGpu) {
  VB vb = screen_quad();
  std::string text = tint_effect();
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  vb->ResetVariablesVertexProgram();  // identity MODEL, zero vectors
  expect_near(draw_centre(*vb, *vb), {0, 0, 0, 0});

  vb->setRGBA("SCALE", 1, 0.5f, 1, 1);
  vb->setRGB("TINT", 1, 1, 0);
  expect_near(draw_centre(*vb, *vb), {255, 128, 0, 0});
  vb->setFloat("TINT", 0.25f);
  expect_near(draw_centre(*vb, *vb), {64, 32, 64, 0});
}

// Declared: MODEL, SCALE, WORLD, VIEWPROJ, VECLIGHT (and the pixel vector
// TINT): only M, S and W have one name each.
TEST_F(EffectTest, FirstLetterCacheAnswersOnlyForItsName) {
  VB vb = screen_quad();
  std::string text = tint_effect("\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tVECTOR VECLIGHT;\n");
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  ShaderParameter* world = vb->CachedParameter('W');
  ASSERT_NE(world, nullptr);
  EXPECT_STREQ(world->name, "WORLD");
  EXPECT_EQ(world->kind, 1);
  EXPECT_EQ(vb->CachedParameter('V'), nullptr);
  EXPECT_STREQ(vb->CachedParameter('M')->name, "MODEL");

  CMatrix m, other;
  m.Id();
  m.m[12] = 7;
  other.Id();
  other.m[12] = -1;
  vb->setMatrix("WORLD", m);
  EXPECT_EQ(world->changed, 1);
  EXPECT_EQ(vb->ParametersChanged, 1);
  // An undeclared name with the same initial gets its own record.
  vb->setMatrix("WRONG", other);
  EXPECT_EQ(world->matrix[12], 7.0f) << "WORLD was overwritten";
  ASSERT_NE(record(*vb, "WRONG"), nullptr);
  EXPECT_NE(record(*vb, "WRONG"), world);
  // Names sharing an initial walk the list and reuse their record.
  vb->setMatrix("VIEWPROJ", m);
  int n = record_count(*vb);
  vb->setMatrix("VIEWPROJ", other);
  EXPECT_EQ(record_count(*vb), n);
  EXPECT_EQ(record(*vb, "VIEWPROJ")->matrix[12], -1.0f);

  EXPECT_EQ(VertexProgramDefinedVar(vb.get(), "VECLIGHT"), 1);
  EXPECT_EQ(VertexProgramDefinedVar(vb.get(), "TINT"), 1);
  EXPECT_EQ(VertexProgramDefinedVar(vb.get(), "WRONG"), 0);
}

// The cache is made by the first fill and goes with the effect: a buffer
// without one answers every letter as empty, the fill answers exactly the
// declared names with a unique initial (a pixel-stage vector counts for the
// initial but is not cached), and a sharer answers as its owner.
TEST_F(EffectTest, ParameterCacheIsMadeByTheFillAndGoesWithTheEffect) {
  Render.EffectSharing = 1;
  VB vb = screen_quad(), user = screen_quad();
  auto answers = [](const CVertexBuffer& b) {
    std::vector<std::string> names(VB_PARAMETER_CACHE);
    for (int c = 0; c < VB_PARAMETER_CACHE; c++)
      if (ShaderParameter* p = b.CachedParameter(static_cast<unsigned char>(c))) names[c] = p->name;
    return names;
  };
  const std::vector<std::string> empty(VB_PARAMETER_CACHE);
  EXPECT_EQ(vb->ParameterCache, nullptr);
  EXPECT_EQ(answers(*vb), empty);
  vb->setMatrix("MODEL", CMatrix{});  // no effect: nothing is bound or cached
  EXPECT_EQ(vb->ParameterCache, nullptr);

  std::string text = tint_effect("\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tVECTOR VECLIGHT;\n\tVECTOR TONE;\n");
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  std::vector<std::string> want = empty;
  want['M'] = "MODEL";
  want['S'] = "SCALE";
  want['W'] = "WORLD";
  EXPECT_EQ(answers(*vb), want);
  for (char c : {'M', 'S', 'W'}) EXPECT_EQ(vb->CachedParameter(c), record(*vb, want[c].c_str())) << c;

  ASSERT_EQ(take_message(user->SetVertexProgram(text.c_str())), "");
  ASSERT_EQ(user->SharesProgram, 1);
  EXPECT_EQ(answers(*user), want);
  EXPECT_EQ(user->CachedParameter('W'), vb->CachedParameter('W'));
  vb.reset();  // the user inherits the program and keeps its answers
  EXPECT_EQ(answers(*user), want);

  user->ReleaseEffect();
  EXPECT_EQ(user->ParameterCache, nullptr);
  EXPECT_EQ(answers(*user), empty);
}

TEST_F(EffectTest, BindersStoreTheirValueForms) {
  VB vb = screen_quad();
  std::string text = tint_effect("\tTEXTURE Base;\n\tTEXTURE Detail;\n");
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  vb->setRGB("A", CRGBA{0.1f, 0.2f, 0.3f, 0.5f});
  vb->setPoint("B", CVector{1, 2, 3});
  vb->setFloat("C", 2.5f);
  struct Case {
    const char* name;
    float v[4];
  } cases[] = {{"A", {0.1f, 0.2f, 0.3f, 0}}, {"B", {1, 2, 3, 1}}, {"C", {2.5f, 2.5f, 2.5f, 0}}};
  for (const Case& c : cases)
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(record(*vb, c.name)->vector[k], c.v[k]) << c.name << k;

  vb->setVectorArrayElement("L", 5, CVector{1, 1, 1});
  vb->setVectorArrayElement("L", 2, CVector{2, 2, 2});
  ShaderParameter* l = record(*vb, "L");
  EXPECT_EQ(l->kind, 3);
  EXPECT_EQ(l->highest_index, 5);
  EXPECT_EQ(l->vector_array[2][0], 2.0f);
  EXPECT_EQ(l->vector_array[5][3], 0.0f);

  vb->setTexture("Detail", -3);
  vb->setTexture("Base", 4000);  // an empty slot
  EXPECT_EQ(record(*vb, "Detail")->texture_id, -3);
  EXPECT_EQ(record(*vb, "Detail")->sampler_slot, 1);
  EXPECT_EQ(record(*vb, "Detail")->kind, 4);
  EXPECT_EQ(record(*vb, "Base")->texture_id, 0);
  EXPECT_EQ(record(*vb, "Base")->sampler_slot, 0);

  vb->setTextureAssociation("Base", 1);
  EXPECT_STREQ(vb->AssociationNames[1], "Base");
  EXPECT_EQ(vb->AssociationParameters[1], record(*vb, "Base"));
  vb->resetAssignation();
  EXPECT_EQ(vb->AssociationNames[1], nullptr);
  EXPECT_EQ(vb->AssociationParameters[1], record(*vb, "Base"));
}

// Outside values never reach past a record: names that do not fit and
// element indices outside the 256 elements are ignored.
TEST_F(EffectTest, BindersRefuseWhatDoesNotFit) {
  VB vb = screen_quad();
  std::string text = tint_effect();
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  int n = record_count(*vb);
  std::string name23(23, 'Z'), name24(24, 'Z');
  CMatrix m;
  m.Id();
  vb->setFloat(name24.c_str(), 1);
  vb->setTexture(name24.c_str(), -1);
  vb->setMatrixArrayElement("BONES", 256, m);
  vb->setVector4ArrayElement("LIGHTS", -1, CVector4{1, 1, 1, 1});
  EXPECT_EQ(record_count(*vb), n);
  vb->setFloat(name23.c_str(), 1);
  vb->setMatrixArrayElement("BONES", 255, m);
  EXPECT_EQ(record_count(*vb), n + 2);
  EXPECT_EQ(record(*vb, "BONES")->highest_index, 255);
}

TEST(EffectContext, UpdateCallsEveryCallbackPerName) {
  static std::vector<std::string> calls;
  calls.clear();
  CContextEffectParameters ctx;
  ctx.reset();
  EXPECT_TRUE(ctx.update(nullptr, 1, 2, 3));

  char tex[] = "Tex", env[] = "Env";
  EXPECT_EQ(ctx.registerName(tex), 0);
  EXPECT_EQ(ctx.registerName(env), 1);
  ctx.setTextureFunction([](CVertexBuffer*, char* name, int v) { calls.push_back(std::string("t:") + name + std::to_string(v)); });
  ctx.setTextureFunction2([](CVertexBuffer*, char* name, int v) { calls.push_back(std::string("t2:") + name + std::to_string(v)); });
  ctx.setVectorFunction([](CVertexBuffer*, char* name, int v) { calls.push_back(std::string("v:") + name + std::to_string(v)); });
  ctx.setVectorFunction2([](CVertexBuffer*, char* name, int v) { calls.push_back(std::string("v2:") + name + std::to_string(v)); });
  ctx.setContextFunction([](CVertexBuffer*, int a, int b, int c) {
    calls.push_back("c:" + std::to_string(a) + std::to_string(b) + std::to_string(c));
    return c != 7;
  });
  EXPECT_FALSE(ctx.update(nullptr, 3, 4, 7));
  std::vector<std::string> want = {"t:Tex3", "t2:Tex4", "v:Tex3", "v2:Tex4", "t:Env3", "t2:Env4", "v:Env3", "v2:Env4", "c:347"};
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(ctx.update(nullptr, 3, 4, 8));

  // The table holds 128 names; more are refused.
  ctx.reset();
  for (int i = 0; i < EFFECT_CONTEXT_NAMES; i++) ASSERT_EQ(ctx.registerName(tex), i);
  EXPECT_EQ(ctx.registerName(env), -1);
  EXPECT_EQ(ctx.nnames, EFFECT_CONTEXT_NAMES);
  EXPECT_EQ(ctx.names[EFFECT_CONTEXT_NAMES - 1], tex);
}

// A matrix array whose initial is unique is one record for the cache and
// for the array binder: a second record of that name would upload its
// unwritten elements over the written ones.
TEST_F(EffectTest, MatrixArrayWithUniqueInitialIsOneRecord) {
  VB vb = screen_quad();
  std::string text = tint_effect("\tMATRIX BONES[4];\n");
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  ASSERT_NE(vb->MatrixArrayParameter, nullptr);
  EXPECT_EQ(vb->CachedParameter('B'), vb->MatrixArrayParameter);
  EXPECT_EQ(vb->MatrixArrayParameter->kind, 2);
  CMatrix m;
  m.Id();
  m.m[13] = 3;
  vb->setMatrixArrayElement("BONES", 1, m);
  int named = 0;
  for (ShaderParameter* p = vb->Program->parameter_bindings.first; p; p = p->next) named += strcmp(p->name, "BONES") == 0;
  EXPECT_EQ(named, 1);
  EXPECT_EQ(vb->MatrixArrayParameter->matrix_array[1][13], 3.0f);
  EXPECT_EQ(vb->MatrixArrayParameter->highest_index, 1);
}

// Many names of one initial, enough for the name index to grow several
// times: each keeps its one record and its own value through the growth.
TEST_F(EffectTest, ManyNamesKeepOneRecordEach) {
  VB vb = screen_quad();
  std::string text = tint_effect();
  ASSERT_EQ(take_message(vb->SetVertexProgram(text.c_str())), "");
  const int n = record_count(*vb);
  constexpr int kNames = 100;
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < kNames; i++) vb->setFloat(("L" + std::to_string(i)).c_str(), float(i + pass * 1000));
  EXPECT_EQ(record_count(*vb), n + kNames);
  for (int i = 0; i < kNames; i++) {
    ShaderParameter* p = record(*vb, ("L" + std::to_string(i)).c_str());
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->vector[0], float(i + 1000)) << i;
  }
}

// The sixteen light values set at once land as setPoint lands them, in a
// record per name; the records are found again for the next program the
// buffer takes, and for a buffer that shares another's program.
TEST_F(EffectTest, EffectLightPointsAsSetPointSetsThem) {
  std::string defines;
  for (int i = 1; i <= EFFECT_LIGHTS; i++)
    defines += "\tVECTOR LIGHT" + std::to_string(i) + ";\n\tVECTOR COUL" + std::to_string(i) + ";\n";
  const std::string lit = "[VERTEXFORMAT]\n\tXYZ DIFFUSE\n[DEFINES]\n\tMATRIX MODEL;\n" + defines +
                          "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n\t[DIFFUSE]\n"
                          "\t\toDiffuse = iDiffuse * COUL3;\n"
                          "\t[SHADER]\n\t\tOut = Diffuse;\n[END]\n";
  CVector positions[EFFECT_LIGHTS], colours[EFFECT_LIGHTS];
  for (int i = 0; i < EFFECT_LIGHTS; i++) positions[i] = {float(i), 2.0f * i, -1.0f}, colours[i] = {0, 0, 0};
  colours[2] = {1, 0.5f, 0};
  for (bool shared : {false, true}) {
    Render.EffectSharing = shared ? 1 : 0;
    VB owner = screen_quad(), vb = screen_quad();
    ASSERT_EQ(take_message(owner->SetVertexProgram(lit.c_str())), "");
    ASSERT_EQ(take_message(vb->SetVertexProgram(lit.c_str())), "");
    ASSERT_EQ(vb->SharesProgram, shared ? 1 : 0);
    vb->ResetVariablesVertexProgram();
    CMatrix id;
    id.Id();
    vb->setMatrix("MODEL", id);
    vb->ParametersChanged = 0;
    SetEffectLightPoints(vb.get(), positions, colours);
    EXPECT_EQ(vb->ParametersChanged, 1);
    for (int i = 0; i < EFFECT_LIGHTS; i++) {
      const ShaderParameter* p = record(*vb, ("LIGHT" + std::to_string(i + 1)).c_str());
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->changed, 1);
      EXPECT_EQ(p->vector[0], float(i));
      EXPECT_EQ(p->vector[1], 2.0f * i);
      EXPECT_EQ(p->vector[3], 1.0f);
    }
    expect_near(draw_centre(*vb, *vb), {255, 128, 0, 0});
    // Another program: the records of the first are gone with it.
    vb->ReleaseEffect();
    ASSERT_EQ(take_message(vb->SetVertexProgram(tint_effect(defines).c_str())), "");
    SetEffectLightPoints(vb.get(), positions, colours);
    const ShaderParameter* c3 = record(*vb, "COUL3");
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(c3->vector[1], 0.5f);
    int named = 0;
    for (ShaderParameter* p = vb->Program->parameter_bindings.first; p; p = p->next) named += strcmp(p->name, "COUL3") == 0;
    EXPECT_EQ(named, 1);
  }
  Render.EffectSharing = 0;
}
