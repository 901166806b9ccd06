// FSR 1 helper texts of the pixel source (Metal). The edge-adaptive upscaler
// (EASU) and the contrast-adaptive sharpener (RCAS) follow the published
// FidelityFX Super Resolution 1.0 algorithms on the 32-bit float path: the
// 12-tap pattern with luma direction and length analysis and the Lanczos-2
// approximation, and the 5-tap cross limited to 0.25 - 1/16 and scaled by
// 2^-sharpness. Texel reads use explicit samples instead of gathers, and the
// reciprocals are guarded where the published approximations never divide
// by zero.
//
// The texts become member functions of the pixel shader struct, so they use
// its samplers s0 (linear) and s1 (point), the size vectors SIZEDEST,
// SIZEDEST0 and SIZEDEST1 (xy the size, zw its reciprocal), and the textures
// that the pass header names FSR_SOURCE0 and FSR_SOURCE1 (the textures of
// stages 0 and 1 of the effect's first render state).
#include "render/shader/fsr_texts_internal.h"
#include "render/shader/vertexprogram.h"

// The RCAS filter over a cross of five colours, and its read of a texture
// around an output pixel ip whose size in texture coordinates is px.
#define FSR_RCAS_CORE                                                                   \
  "#ifndef FSR_RCAS_CORE\n"                                                             \
  "#define FSR_RCAS_CORE\n"                                                             \
  "float3 FsrRcasCross(float3 b, float3 d, float3 e, float3 f, float3 h, float con)\n"  \
  "{\n"                                                                                 \
  "  float3 mn4 = min(min(b, d), min(f, h));\n"                                         \
  "  float3 mx4 = max(max(b, d), max(f, h));\n"                                         \
  "  float3 hitMin = min(mn4, e) / max(4.0f * mx4, float3(1.0e-5f));\n"                 \
  "  float3 hitMax = (1.0f - max(mx4, e)) / min(4.0f * mn4 - 4.0f, float3(-1.0e-5f));\n" \
  "  float3 lobeRGB = max(-hitMin, hitMax);\n"                                          \
  "  float lobe = max(-0.1875f, min(max(lobeRGB.r, max(lobeRGB.g, lobeRGB.b)), 0.0f)) * con;\n" \
  "  return (lobe * (b + d + f + h) + e) / (4.0f * lobe + 1.0f);\n"                     \
  "}\n"                                                                                 \
  "float4 FsrRcasTex(texture2d<float> t, float2 ip, float2 px, float con)\n"            \
  "{\n"                                                                                 \
  "  float2 c = (ip + 0.5f) * px;\n"                                                    \
  "  float4 e = t.sample(s0, c);\n"                                                     \
  "  float3 b = t.sample(s0, c + float2(0.0f, -px.y)).rgb;\n"                           \
  "  float3 d = t.sample(s0, c + float2(-px.x, 0.0f)).rgb;\n"                           \
  "  float3 f = t.sample(s0, c + float2(px.x, 0.0f)).rgb;\n"                            \
  "  float3 h = t.sample(s0, c + float2(0.0f, px.y)).rgb;\n"                            \
  "  return float4(FsrRcasCross(b, d, e.rgb, f, h, con), e.a);\n"                       \
  "}\n"                                                                                 \
  "#endif\n"

const char* shader_functions_FSR_header =
    FSR_TYPES FSR_RCAS_CORE
    "float4 fsrEasuCon0;\n"
    "float4 fsrEasuCon1;\n"
    "float fsrRcasCon;\n";

const char* shader_functions_FSR_EASU =
    FSR_EASU_CON
    "float3 FsrEasuLoad(float2 p)\n"
    "{\n"
    "  return FSR_SOURCE0.sample(s1, (p + 0.5f) * fsrEasuCon1.xy).rgb;\n"
    "}\n"
    FSR_EASU_LUMA
    "void FsrEasuSet(thread float2& dir, thread float& len, float w, float lA, float lB, float lC, float lD, float lE)\n"
    FSR_EASU_SET_BODY
    "void FsrEasuTap(thread float3& aC, thread float& aW, float2 off, float2 dir, float2 len2, float lob, float clp, float3 c)\n"
    FSR_EASU_TAP_BODY
    FSR_EASU_F;

const char* shader_functions_FSR_RCAS =
    "void FsrRcasCon(float sharpness)\n"
    "{\n"
    "  fsrRcasCon = exp2(-sharpness);\n"
    "}\n"
    "AF3 FsrRcasF(AU2 ip)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE0, float2(ip), SIZEDEST.zw, fsrRcasCon).rgb;\n"
    "}\n";

const char* shader_functions_FSR_header_01 = FSR_TYPES FSR_RCAS_CORE;

const char* shader_functions_FSR_RCAS_0 =
    "float4 FsrRcasF0(float2 ip, float sharpness)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE0, ip, SIZEDEST0.zw, exp2(-sharpness));\n"
    "}\n";

// Tiled effects read their tiled map through TiledSample0; with FSR on stage
// 0 that read is sharpened, the coordinates wrapped into the tile.
const char* shader_functions_FSR_RCAS_0_warp_samplebump =
    "float4 TiledSample0(float2 m)\n"
    "{\n"
    "  return FsrRcasF0(float2(AU2(fract(m) * SIZEDEST0.xy)), %s);\n"
    "}\n";

const char* shader_functions_FSR_RCAS_1 =
    "float4 FsrRcasF1(float2 ip, float sharpness)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE1, ip, SIZEDEST1.zw, exp2(-sharpness));\n"
    "}\n";
