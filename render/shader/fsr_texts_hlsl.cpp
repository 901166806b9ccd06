// FSR 1 helper texts of the HLSL pixel programs (shader model 4): the same
// edge-adaptive upscaler and contrast-adaptive sharpener as the Metal texts
// of fsr_texts.cpp, line for line. The textures are Texture2D parameters or
// the textures that FSR_SOURCE0 / FSR_SOURCE1 name, read through the
// program's one sampler smp at level 0: every read lands on a texel centre,
// where the linear filter returns the texel. The state the constants set is
// static (a plain global would be a parameter of the program). The effect
// file holds every pass in one scope, so each text is guarded: a second pass
// reading the same filter reuses the first pass's definitions.
#include "render/shader/fsr_texts_internal.h"
#include "render/shader/vertexprogram.h"

#define FSR_HLSL_RCAS_CORE                                                                       \
  "#ifndef FSR_RCAS_CORE\n"                                                                      \
  "#define FSR_RCAS_CORE\n"                                                                      \
  "float3 FsrRcasCross(float3 b, float3 d, float3 e, float3 f, float3 h, float con)\n"           \
  "{\n"                                                                                          \
  "  float3 mn4 = min(min(b, d), min(f, h));\n"                                                  \
  "  float3 mx4 = max(max(b, d), max(f, h));\n"                                                  \
  "  float3 hitMin = min(mn4, e) / max(4.0f * mx4, float3(1.0e-5f, 1.0e-5f, 1.0e-5f));\n"        \
  "  float3 hitMax = (1.0f - max(mx4, e)) / min(4.0f * mn4 - 4.0f, float3(-1.0e-5f, -1.0e-5f, -1.0e-5f));\n" \
  "  float3 lobeRGB = max(-hitMin, hitMax);\n"                                                   \
  "  float lobe = max(-0.1875f, min(max(lobeRGB.r, max(lobeRGB.g, lobeRGB.b)), 0.0f)) * con;\n"  \
  "  return (lobe * (b + d + f + h) + e) / (4.0f * lobe + 1.0f);\n"                              \
  "}\n"                                                                                          \
  "float4 FsrRcasTex(Texture2D t, float2 ip, float2 px, float con)\n"                            \
  "{\n"                                                                                          \
  "  float2 c = (ip + 0.5f) * px;\n"                                                             \
  "  float4 e = t.SampleLevel(smp, c, 0.0f);\n"                                                  \
  "  float3 b = t.SampleLevel(smp, c + float2(0.0f, -px.y), 0.0f).rgb;\n"                        \
  "  float3 d = t.SampleLevel(smp, c + float2(-px.x, 0.0f), 0.0f).rgb;\n"                        \
  "  float3 f = t.SampleLevel(smp, c + float2(px.x, 0.0f), 0.0f).rgb;\n"                         \
  "  float3 h = t.SampleLevel(smp, c + float2(0.0f, px.y), 0.0f).rgb;\n"                         \
  "  return float4(FsrRcasCross(b, d, e.rgb, f, h, con), e.a);\n"                                \
  "}\n"                                                                                          \
  "#endif\n"

namespace {

const char kHlslHeader[] =
    FSR_TYPES FSR_HLSL_RCAS_CORE
    "#ifndef FSR_STATE\n"
    "#define FSR_STATE\n"
    "static float4 fsrEasuCon0;\n"
    "static float4 fsrEasuCon1;\n"
    "static float fsrRcasCon;\n"
    "#endif\n";

const char kHlslEasu[] =
    "#ifndef FSR_EASU\n"
    "#define FSR_EASU\n"
    FSR_EASU_CON
    "float3 FsrEasuLoad(float2 p)\n"
    "{\n"
    "  return FSR_SOURCE0.SampleLevel(smp, (p + 0.5f) * fsrEasuCon1.xy, 0.0f).rgb;\n"
    "}\n"
    FSR_EASU_LUMA
    "void FsrEasuSet(inout float2 dir, inout float len, float w, float lA, float lB, float lC, float lD, float lE)\n"
    FSR_EASU_SET_BODY
    "void FsrEasuTap(inout float3 aC, inout float aW, float2 off, float2 dir, float2 len2, float lob, float clp, float3 c)\n"
    FSR_EASU_TAP_BODY
    FSR_EASU_F
    "#endif\n";

const char kHlslRcas[] =
    "#ifndef FSR_RCAS\n"
    "#define FSR_RCAS\n"
    "void FsrRcasCon(float sharpness)\n"
    "{\n"
    "  fsrRcasCon = exp2(-sharpness);\n"
    "}\n"
    "AF3 FsrRcasF(AU2 ip)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE0, float2(ip), SIZEDEST.zw, fsrRcasCon).rgb;\n"
    "}\n"
    "#endif\n";

const char kHlslHeader01[] = FSR_TYPES FSR_HLSL_RCAS_CORE;

const char kHlslRcas0[] =
    "#ifndef FSR_RCAS_0\n"
    "#define FSR_RCAS_0\n"
    "float4 FsrRcasF0(float2 ip, float sharpness)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE0, ip, SIZEDEST0.zw, exp2(-sharpness));\n"
    "}\n"
    "#endif\n";

const char kHlslRcas0Warp[] =
    "#ifndef FSR_RCAS_0_WARP\n"
    "#define FSR_RCAS_0_WARP\n"
    "float4 TiledSample0(float2 m)\n"
    "{\n"
    "  return FsrRcasF0(float2(AU2(frac(m) * SIZEDEST0.xy)), %s);\n"
    "}\n"
    "#endif\n";

const char kHlslRcas1[] =
    "#ifndef FSR_RCAS_1\n"
    "#define FSR_RCAS_1\n"
    "float4 FsrRcasF1(float2 ip, float sharpness)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE1, ip, SIZEDEST1.zw, exp2(-sharpness));\n"
    "}\n"
    "#endif\n";

}  // namespace

const FsrTextSet shader_functions_FSR_hlsl = {
    kHlslHeader, kHlslEasu, kHlslRcas, kHlslHeader01, kHlslRcas0, kHlslRcas0Warp, kHlslRcas1,
};
