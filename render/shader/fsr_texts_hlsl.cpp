// FSR 1 helper texts of the HLSL pixel programs (shader model 4): the same
// edge-adaptive upscaler and contrast-adaptive sharpener as the Metal texts
// of fsr_texts.cpp, line for line. The textures are Texture2D parameters or
// the textures that FSR_SOURCE0 / FSR_SOURCE1 name, read through the
// program's one sampler smp at level 0: every read lands on a texel centre,
// where the linear filter returns the texel. The state the constants set is
// static (a plain global would be a parameter of the program). The effect
// file holds every pass in one scope, so each text is guarded: a second pass
// reading the same filter reuses the first pass's definitions.
#include "render/shader/vertexprogram.h"

#define FSR_HLSL_TYPES                                                                           \
  "#ifndef AU2\n"                                                                                \
  "#define AU1 uint\n"                                                                           \
  "#define AU2 uint2\n"                                                                          \
  "#define AF1 float\n"                                                                          \
  "#define AF2 float2\n"                                                                         \
  "#define AF3 float3\n"                                                                         \
  "#define AF4 float4\n"                                                                         \
  "#endif\n"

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
    FSR_HLSL_TYPES FSR_HLSL_RCAS_CORE
    "#ifndef FSR_STATE\n"
    "#define FSR_STATE\n"
    "static float4 fsrEasuCon0;\n"
    "static float4 fsrEasuCon1;\n"
    "static float fsrRcasCon;\n"
    "#endif\n";

const char kHlslEasu[] =
    "#ifndef FSR_EASU\n"
    "#define FSR_EASU\n"
    "void FsrEasuCon(float inVpX, float inVpY, float inX, float inY, float outX, float outY)\n"
    "{\n"
    "  fsrEasuCon0 = float4(inVpX / outX, inVpY / outY, 0.5f * inVpX / outX - 0.5f, 0.5f * inVpY / outY - 0.5f);\n"
    "  fsrEasuCon1 = float4(1.0f / inX, 1.0f / inY, 0.0f, 0.0f);\n"
    "}\n"
    "float3 FsrEasuLoad(float2 p)\n"
    "{\n"
    "  return FSR_SOURCE0.SampleLevel(smp, (p + 0.5f) * fsrEasuCon1.xy, 0.0f).rgb;\n"
    "}\n"
    "float FsrEasuLuma(float3 c)\n"
    "{\n"
    "  return 0.5f * c.b + (0.5f * c.r + c.g);\n"
    "}\n"
    "void FsrEasuSet(inout float2 dir, inout float len, float w, float lA, float lB, float lC, float lD, float lE)\n"
    "{\n"
    "  float dirX = lD - lB;\n"
    "  float lenX = clamp(abs(dirX) / max(max(abs(lD - lC), abs(lC - lB)), 1.0e-30f), 0.0f, 1.0f);\n"
    "  float dirY = lE - lA;\n"
    "  float lenY = clamp(abs(dirY) / max(max(abs(lE - lC), abs(lC - lA)), 1.0e-30f), 0.0f, 1.0f);\n"
    "  dir += float2(dirX, dirY) * w;\n"
    "  len += (lenX * lenX + lenY * lenY) * w;\n"
    "}\n"
    "void FsrEasuTap(inout float3 aC, inout float aW, float2 off, float2 dir, float2 len2, float lob, float clp, float3 c)\n"
    "{\n"
    "  float2 v = float2(off.x * dir.x + off.y * dir.y, off.y * dir.x - off.x * dir.y) * len2;\n"
    "  float d2 = min(v.x * v.x + v.y * v.y, clp);\n"
    "  float wB = 0.4f * d2 - 1.0f;\n"
    "  float wA = lob * d2 - 1.0f;\n"
    "  wB *= wB;\n"
    "  wA *= wA;\n"
    "  float w = (1.5625f * wB - 0.5625f) * wA;\n"
    "  aC += c * w;\n"
    "  aW += w;\n"
    "}\n"
    "AF3 FsrEasuF(AU2 ip)\n"
    "{\n"
    "  float2 pp = float2(ip) * fsrEasuCon0.xy + fsrEasuCon0.zw;\n"
    "  float2 fp = floor(pp);\n"
    "  pp -= fp;\n"
    "  float3 b = FsrEasuLoad(fp + float2(0.0f, -1.0f));\n"
    "  float3 c = FsrEasuLoad(fp + float2(1.0f, -1.0f));\n"
    "  float3 e = FsrEasuLoad(fp + float2(-1.0f, 0.0f));\n"
    "  float3 f = FsrEasuLoad(fp);\n"
    "  float3 g = FsrEasuLoad(fp + float2(1.0f, 0.0f));\n"
    "  float3 h = FsrEasuLoad(fp + float2(2.0f, 0.0f));\n"
    "  float3 i = FsrEasuLoad(fp + float2(-1.0f, 1.0f));\n"
    "  float3 j = FsrEasuLoad(fp + float2(0.0f, 1.0f));\n"
    "  float3 k = FsrEasuLoad(fp + float2(1.0f, 1.0f));\n"
    "  float3 l = FsrEasuLoad(fp + float2(2.0f, 1.0f));\n"
    "  float3 n = FsrEasuLoad(fp + float2(0.0f, 2.0f));\n"
    "  float3 o = FsrEasuLoad(fp + float2(1.0f, 2.0f));\n"
    "  float bL = FsrEasuLuma(b);\n"
    "  float cL = FsrEasuLuma(c);\n"
    "  float eL = FsrEasuLuma(e);\n"
    "  float fL = FsrEasuLuma(f);\n"
    "  float gL = FsrEasuLuma(g);\n"
    "  float hL = FsrEasuLuma(h);\n"
    "  float iL = FsrEasuLuma(i);\n"
    "  float jL = FsrEasuLuma(j);\n"
    "  float kL = FsrEasuLuma(k);\n"
    "  float lL = FsrEasuLuma(l);\n"
    "  float nL = FsrEasuLuma(n);\n"
    "  float oL = FsrEasuLuma(o);\n"
    "  float2 dir = float2(0.0f, 0.0f);\n"
    "  float len = 0.0f;\n"
    "  FsrEasuSet(dir, len, (1.0f - pp.x) * (1.0f - pp.y), bL, eL, fL, gL, jL);\n"
    "  FsrEasuSet(dir, len, pp.x * (1.0f - pp.y), cL, fL, gL, hL, kL);\n"
    "  FsrEasuSet(dir, len, (1.0f - pp.x) * pp.y, fL, iL, jL, kL, nL);\n"
    "  FsrEasuSet(dir, len, pp.x * pp.y, gL, jL, kL, lL, oL);\n"
    "  float dirR = dir.x * dir.x + dir.y * dir.y;\n"
    "  bool zro = dirR < 1.0f / 32768.0f;\n"
    "  dirR = zro ? 1.0f : 1.0f / sqrt(dirR);\n"
    "  dir.x = zro ? 1.0f : dir.x;\n"
    "  dir *= dirR;\n"
    "  len = len * 0.5f;\n"
    "  len *= len;\n"
    "  float stretch = (dir.x * dir.x + dir.y * dir.y) / max(abs(dir.x), abs(dir.y));\n"
    "  float2 len2 = float2(1.0f + (stretch - 1.0f) * len, 1.0f - 0.5f * len);\n"
    "  float lob = 0.5f + ((1.0f / 4.0f - 0.04f) - 0.5f) * len;\n"
    "  float clp = 1.0f / lob;\n"
    "  float3 min4 = min(min(f, g), min(j, k));\n"
    "  float3 max4 = max(max(f, g), max(j, k));\n"
    "  float3 aC = float3(0.0f, 0.0f, 0.0f);\n"
    "  float aW = 0.0f;\n"
    "  FsrEasuTap(aC, aW, float2(0.0f, -1.0f) - pp, dir, len2, lob, clp, b);\n"
    "  FsrEasuTap(aC, aW, float2(1.0f, -1.0f) - pp, dir, len2, lob, clp, c);\n"
    "  FsrEasuTap(aC, aW, float2(-1.0f, 1.0f) - pp, dir, len2, lob, clp, i);\n"
    "  FsrEasuTap(aC, aW, float2(0.0f, 1.0f) - pp, dir, len2, lob, clp, j);\n"
    "  FsrEasuTap(aC, aW, float2(0.0f, 0.0f) - pp, dir, len2, lob, clp, f);\n"
    "  FsrEasuTap(aC, aW, float2(-1.0f, 0.0f) - pp, dir, len2, lob, clp, e);\n"
    "  FsrEasuTap(aC, aW, float2(1.0f, 1.0f) - pp, dir, len2, lob, clp, k);\n"
    "  FsrEasuTap(aC, aW, float2(2.0f, 1.0f) - pp, dir, len2, lob, clp, l);\n"
    "  FsrEasuTap(aC, aW, float2(2.0f, 0.0f) - pp, dir, len2, lob, clp, h);\n"
    "  FsrEasuTap(aC, aW, float2(1.0f, 0.0f) - pp, dir, len2, lob, clp, g);\n"
    "  FsrEasuTap(aC, aW, float2(1.0f, 2.0f) - pp, dir, len2, lob, clp, o);\n"
    "  FsrEasuTap(aC, aW, float2(0.0f, 2.0f) - pp, dir, len2, lob, clp, n);\n"
    "  return min(max4, max(min4, aC / aW));\n"
    "}\n"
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

const char kHlslHeader01[] = FSR_HLSL_TYPES FSR_HLSL_RCAS_CORE;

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
