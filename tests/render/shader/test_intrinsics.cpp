#include <string>

#include "foundation/renderstate.h"
#include "tests/render/shader/intrinsic_cases.h"
#include "tests/render/shader/shader_fixture.h"

namespace {

// The Metal configuration with the parameters and textures the cases read.
struct Intrinsics : MetalShader {
  char tex0[8] = "Tex0", tex1[8] = "Tex1", vtex0[8] = "VTex0";
  void SetUp() override {
    MetalShader::SetUp();
    vp->new_constant("A", VP_TYPE_VECTOR);
    vp->new_constant("B", VP_TYPE_VECTOR);
    vp->new_constant("C", VP_TYPE_VECTOR);
    RS.textures[0] = tex0;
    RS.textures[1] = tex1;
    RS.vs_textures[0] = vtex0;
    RS.min_filter[0] = 0;
    RS.min_filter[1] = 572;  // Point
  }
  void TearDown() override {
    RS.textures[0] = RS.textures[1] = RS.vs_textures[0] = nullptr;
    MetalShader::TearDown();
  }
  std::string joined(const char* text) {
    std::string out;
    for (const std::string& l : run(text)) out += (out.empty() ? "" : "\n") + l;
    return out;
  }
  void fresh() {
    TearDown();
    vp = std::make_unique<CVertexProgram>();
    SetUp();
  }
};

TEST_F(Intrinsics, EveryCaseGivesItsMetalLines) {
  for (const IntrinsicCase& c : kIntrinsicCases) {
    fresh();
    EXPECT_EQ(joined(c.effect), c.metal) << c.effect;
    EXPECT_FALSE(any_error()) << c.effect;
  }
}

// Bad calls: the error flag and no lines of the intrinsic.
struct BadCall {
  const char* effect;
  uint8_t CVertexProgram::*flag;
};

TEST_F(Intrinsics, BadCallsSetTheirErrorAndEmitNothing) {
  const BadCall cases[] = {
      {"b=mul(A)", &CVertexProgram::error_syntax},
      {"b=dot(A B)", &CVertexProgram::error_syntax},
      {"b=atan2(A)", &CVertexProgram::error_syntax},
      {"b=max(A)", &CVertexProgram::error_syntax},
      {"b=TwoValue16ToRGB(A.x)", &CVertexProgram::error_syntax},
      {"b=sample(0)", &CVertexProgram::error_syntax},
      {"b=Lighting(A,B,C,A,B)", &CVertexProgram::error_parameters},
      {"b=ShadowMappingBilinear(1,A,B.x)", &CVertexProgram::error_parameters},
      {"b=TextureSpace(1,A,B,C,A)", &CVertexProgram::error_parameters},
      {"b=TextureSpaceSimple(1,A,C.x)", &CVertexProgram::error_parameters},
      {"b=CompleteFallOffRange(B,A)", &CVertexProgram::error_parameters},
      {"b=FallOffRange()", &CVertexProgram::error_parameters},
      {"b=interpolate(A,B,C)", &CVertexProgram::error_parameters},
      {"b.x=QuarterInterpolate(A.x,A.y,A,B)", &CVertexProgram::error_parameters},
      {"b=NormalReflection(A,B)", &CVertexProgram::error_parameters},
      {"b=CalculateShadowMapping(A,B.x)", &CVertexProgram::error_parameters},
      {"b=BoundsView()", &CVertexProgram::error_parameters},
      {"b=ScaleToSecondary()", &CVertexProgram::error_parameters},
      // Only four loop counters exist (a0 .. d3).
      {"b.x=iter(4)", &CVertexProgram::error_parameters},
      {"b.x=getImpostorRadius()", &CVertexProgram::error_syntax},
      {"b=sample(5,A)", &CVertexProgram::error_syntax},  // no texture on stage 5
  };
  for (const BadCall& c : cases) {
    fresh();
    std::string out = joined(c.effect);
    EXPECT_TRUE(vp.get()->*c.flag) << c.effect;
    EXPECT_EQ(out.find("A"), std::string::npos) << c.effect << "\n" << out;
  }
}

// The component check lets the line through.
TEST_F(Intrinsics, WiderOperandThanResultIsAModifierErrorButStillEmits) {
  EXPECT_EQ(joined("b.x=abs(A)"), "r0.x = abs( A );");
  EXPECT_TRUE(vp->error_modifiers);
  fresh();
  EXPECT_EQ(joined("b.x=bx2(A)"), "r0.x = 2.0f * (A - 0.5f);");
  EXPECT_TRUE(vp->error_modifiers);
}

// Without a component selection the grid picks and the one-sided bounds
// tests emit nothing; BoundsView writes w instead.
TEST_F(Intrinsics, UnmaskedResultSkipsGridAndBoundsTests) {
  EXPECT_EQ(joined("b=Quarter(A.x,A.y,A,B,C,A)"), "");
  EXPECT_EQ(joined("b=BoundsViewAffect(A)"), "");
  EXPECT_FALSE(any_error());
}

// scale and load outside their conditions are left to the operand fallback,
// which reports the call as unknown.
TEST_F(Intrinsics, ScaleAndLoadOutsideTheirConditionsAreNotExpanded) {
  EXPECT_EQ(joined("b.x=load(A)").find("A.xyz"), std::string::npos);
  fresh();
  EXPECT_EQ(joined("b=scale(A+B,C)").find(".xyz"), std::string::npos);
}

// The impostor accessors read the centre and radius of the impostor format.
TEST_F(Intrinsics, ImpostorCentreAndRadius) {
  vp->new_input_register("iTexture1", "indexed.v7");
  vp->new_input_register("iTexture2", "indexed.v8");
  EXPECT_EQ(joined("b=getImpostorPosition()"),
            "r0.xy = indexed.v7.xy;\nr0.z = indexed.v8.x;\nr0.w = 1.0f;");
  list.Free();
  EXPECT_EQ(joined("u=getImpostorRadius()"), "r1 = float4(indexed.v8.y,0.0f,0.0f,0.0f);");
  EXPECT_FALSE(any_error());
}

// Bump normals are written only in a tiled effect's own pixel code.
TEST_F(Intrinsics, BumpNormalsOfTiledEffects) {
  EXPECT_EQ(joined("b=samplebumpy(0,A,B)"), "");
  vp->tiled = 1;
  vp->function_done = 1;
  list.Free();
  std::string bumpy = joined("b=samplebumpy(0,A,B)");
  EXPECT_EQ(bumpy.substr(0, bumpy.find('\n')), "r0.x = 0.3f * B.r + 0.6f * B.g + 0.1f * B.b;");
  EXPECT_EQ(bumpy.substr(bumpy.rfind('\n') + 1), "r0.xyz = normalize( r1.xyz );");
  list.Free();
  std::string bump = joined("b=samplebump(A)");
  EXPECT_EQ(bump.substr(0, bump.find("\n", 2)), "{\nfloat3 a00,a10,a11,a01;");
  EXPECT_NE(bump.find("a11.xyz = normalize( "), std::string::npos);
  EXPECT_NE(bump.find("r0.xyz *= float3(-1.0f,-1.0f,0.2f);\n}"), std::string::npos);
  EXPECT_FALSE(any_error());
  list.Free();
  joined("b=samplebump(A+B)");
  EXPECT_TRUE(vp->error_syntax);
}

// Stage 0 with FSR sharpening inside the pixel code reads through RCAS.
TEST_F(Intrinsics, SharpenedReadOfStageZero) {
  vp->fsr_level0 = 1;
  vp->function_done = 1;
  std::string out = joined("b=sample(0,A)");
  EXPECT_EQ(out, std::string("{\nAU2 gxy = AU2(A.xy * SIZEDEST0.xy);\nr0 = FsrRcasF0(float2(gxy),") +
                     valueFSRRCASSample + ");\n}");
}

}  // namespace
