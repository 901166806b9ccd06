// FSR 1 helper texts of the OpenGL-family fragment program (GLSL 1.20): the
// same edge-adaptive upscaler and contrast-adaptive sharpener as the Metal
// texts of fsr_texts.cpp, line for line. GLSL 1.20 has no unsigned vectors,
// so the output pixel arrives as a vec2 of whole numbers (the caller floors
// it), and the texture is a sampler2D parameter or the uniform that
// FSR_SOURCE0 / FSR_SOURCE1 name. The reads land on texel centres, where the
// texture's own filter returns the texel whatever it is.
#include "render/shader/vertexprogram.h"

#define FSR_GLSL_RCAS_CORE                                                               \
  "#ifndef FSR_RCAS_CORE\n"                                                              \
  "#define FSR_RCAS_CORE\n"                                                              \
  "vec3 FsrRcasCross(vec3 b, vec3 d, vec3 e, vec3 f, vec3 h, float con)\n"               \
  "{\n"                                                                                  \
  "  vec3 mn4 = min(min(b, d), min(f, h));\n"                                            \
  "  vec3 mx4 = max(max(b, d), max(f, h));\n"                                            \
  "  vec3 hitMin = min(mn4, e) / max(4.0 * mx4, vec3(1.0e-5));\n"                        \
  "  vec3 hitMax = (1.0 - max(mx4, e)) / min(4.0 * mn4 - 4.0, vec3(-1.0e-5));\n"         \
  "  vec3 lobeRGB = max(-hitMin, hitMax);\n"                                             \
  "  float lobe = max(-0.1875, min(max(lobeRGB.r, max(lobeRGB.g, lobeRGB.b)), 0.0)) * con;\n" \
  "  return (lobe * (b + d + f + h) + e) / (4.0 * lobe + 1.0);\n"                        \
  "}\n"                                                                                  \
  "vec4 FsrRcasTex(sampler2D t, vec2 ip, vec2 px, float con)\n"                          \
  "{\n"                                                                                  \
  "  vec2 c = (ip + 0.5) * px;\n"                                                        \
  "  vec4 e = texture2D(t, c);\n"                                                        \
  "  vec3 b = texture2D(t, c + vec2(0.0, -px.y)).rgb;\n"                                 \
  "  vec3 d = texture2D(t, c + vec2(-px.x, 0.0)).rgb;\n"                                 \
  "  vec3 f = texture2D(t, c + vec2(px.x, 0.0)).rgb;\n"                                  \
  "  vec3 h = texture2D(t, c + vec2(0.0, px.y)).rgb;\n"                                  \
  "  return vec4(FsrRcasCross(b, d, e.rgb, f, h, con), e.a);\n"                          \
  "}\n"                                                                                  \
  "#endif\n"

namespace {

const char kGlslHeader[] =
    FSR_GLSL_RCAS_CORE
    "vec4 fsrEasuCon0;\n"
    "vec4 fsrEasuCon1;\n"
    "float fsrRcasCon;\n";

const char kGlslEasu[] =
    "void FsrEasuCon(float inVpX, float inVpY, float inX, float inY, float outX, float outY)\n"
    "{\n"
    "  fsrEasuCon0 = vec4(inVpX / outX, inVpY / outY, 0.5 * inVpX / outX - 0.5, 0.5 * inVpY / outY - 0.5);\n"
    "  fsrEasuCon1 = vec4(1.0 / inX, 1.0 / inY, 0.0, 0.0);\n"
    "}\n"
    "vec3 FsrEasuLoad(vec2 p)\n"
    "{\n"
    "  return texture2D(FSR_SOURCE0, (p + 0.5) * fsrEasuCon1.xy).rgb;\n"
    "}\n"
    "float FsrEasuLuma(vec3 c)\n"
    "{\n"
    "  return 0.5 * c.b + (0.5 * c.r + c.g);\n"
    "}\n"
    "void FsrEasuSet(inout vec2 dir, inout float len, float w, float lA, float lB, float lC, float lD, float lE)\n"
    "{\n"
    "  float dirX = lD - lB;\n"
    "  float lenX = clamp(abs(dirX) / max(max(abs(lD - lC), abs(lC - lB)), 1.0e-30), 0.0, 1.0);\n"
    "  float dirY = lE - lA;\n"
    "  float lenY = clamp(abs(dirY) / max(max(abs(lE - lC), abs(lC - lA)), 1.0e-30), 0.0, 1.0);\n"
    "  dir += vec2(dirX, dirY) * w;\n"
    "  len += (lenX * lenX + lenY * lenY) * w;\n"
    "}\n"
    "void FsrEasuTap(inout vec3 aC, inout float aW, vec2 off, vec2 dir, vec2 len2, float lob, float clp, vec3 c)\n"
    "{\n"
    "  vec2 v = vec2(off.x * dir.x + off.y * dir.y, off.y * dir.x - off.x * dir.y) * len2;\n"
    "  float d2 = min(v.x * v.x + v.y * v.y, clp);\n"
    "  float wB = 0.4 * d2 - 1.0;\n"
    "  float wA = lob * d2 - 1.0;\n"
    "  wB *= wB;\n"
    "  wA *= wA;\n"
    "  float w = (1.5625 * wB - 0.5625) * wA;\n"
    "  aC += c * w;\n"
    "  aW += w;\n"
    "}\n"
    "vec3 FsrEasuF(vec2 ip)\n"
    "{\n"
    "  vec2 pp = ip * fsrEasuCon0.xy + fsrEasuCon0.zw;\n"
    "  vec2 fp = floor(pp);\n"
    "  pp -= fp;\n"
    "  vec3 b = FsrEasuLoad(fp + vec2(0.0, -1.0));\n"
    "  vec3 c = FsrEasuLoad(fp + vec2(1.0, -1.0));\n"
    "  vec3 e = FsrEasuLoad(fp + vec2(-1.0, 0.0));\n"
    "  vec3 f = FsrEasuLoad(fp);\n"
    "  vec3 g = FsrEasuLoad(fp + vec2(1.0, 0.0));\n"
    "  vec3 h = FsrEasuLoad(fp + vec2(2.0, 0.0));\n"
    "  vec3 i = FsrEasuLoad(fp + vec2(-1.0, 1.0));\n"
    "  vec3 j = FsrEasuLoad(fp + vec2(0.0, 1.0));\n"
    "  vec3 k = FsrEasuLoad(fp + vec2(1.0, 1.0));\n"
    "  vec3 l = FsrEasuLoad(fp + vec2(2.0, 1.0));\n"
    "  vec3 n = FsrEasuLoad(fp + vec2(0.0, 2.0));\n"
    "  vec3 o = FsrEasuLoad(fp + vec2(1.0, 2.0));\n"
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
    "  vec2 dir = vec2(0.0, 0.0);\n"
    "  float len = 0.0;\n"
    "  FsrEasuSet(dir, len, (1.0 - pp.x) * (1.0 - pp.y), bL, eL, fL, gL, jL);\n"
    "  FsrEasuSet(dir, len, pp.x * (1.0 - pp.y), cL, fL, gL, hL, kL);\n"
    "  FsrEasuSet(dir, len, (1.0 - pp.x) * pp.y, fL, iL, jL, kL, nL);\n"
    "  FsrEasuSet(dir, len, pp.x * pp.y, gL, jL, kL, lL, oL);\n"
    "  float dirR = dir.x * dir.x + dir.y * dir.y;\n"
    "  bool zro = dirR < 1.0 / 32768.0;\n"
    "  dirR = zro ? 1.0 : 1.0 / sqrt(dirR);\n"
    "  dir.x = zro ? 1.0 : dir.x;\n"
    "  dir *= dirR;\n"
    "  len = len * 0.5;\n"
    "  len *= len;\n"
    "  float stretch = (dir.x * dir.x + dir.y * dir.y) / max(abs(dir.x), abs(dir.y));\n"
    "  vec2 len2 = vec2(1.0 + (stretch - 1.0) * len, 1.0 - 0.5 * len);\n"
    "  float lob = 0.5 + ((1.0 / 4.0 - 0.04) - 0.5) * len;\n"
    "  float clp = 1.0 / lob;\n"
    "  vec3 min4 = min(min(f, g), min(j, k));\n"
    "  vec3 max4 = max(max(f, g), max(j, k));\n"
    "  vec3 aC = vec3(0.0, 0.0, 0.0);\n"
    "  float aW = 0.0;\n"
    "  FsrEasuTap(aC, aW, vec2(0.0, -1.0) - pp, dir, len2, lob, clp, b);\n"
    "  FsrEasuTap(aC, aW, vec2(1.0, -1.0) - pp, dir, len2, lob, clp, c);\n"
    "  FsrEasuTap(aC, aW, vec2(-1.0, 1.0) - pp, dir, len2, lob, clp, i);\n"
    "  FsrEasuTap(aC, aW, vec2(0.0, 1.0) - pp, dir, len2, lob, clp, j);\n"
    "  FsrEasuTap(aC, aW, vec2(0.0, 0.0) - pp, dir, len2, lob, clp, f);\n"
    "  FsrEasuTap(aC, aW, vec2(-1.0, 0.0) - pp, dir, len2, lob, clp, e);\n"
    "  FsrEasuTap(aC, aW, vec2(1.0, 1.0) - pp, dir, len2, lob, clp, k);\n"
    "  FsrEasuTap(aC, aW, vec2(2.0, 1.0) - pp, dir, len2, lob, clp, l);\n"
    "  FsrEasuTap(aC, aW, vec2(2.0, 0.0) - pp, dir, len2, lob, clp, h);\n"
    "  FsrEasuTap(aC, aW, vec2(1.0, 0.0) - pp, dir, len2, lob, clp, g);\n"
    "  FsrEasuTap(aC, aW, vec2(1.0, 2.0) - pp, dir, len2, lob, clp, o);\n"
    "  FsrEasuTap(aC, aW, vec2(0.0, 2.0) - pp, dir, len2, lob, clp, n);\n"
    "  return min(max4, max(min4, aC / aW));\n"
    "}\n";

const char kGlslRcas[] =
    "void FsrRcasCon(float sharpness)\n"
    "{\n"
    "  fsrRcasCon = exp2(-sharpness);\n"
    "}\n"
    "vec3 FsrRcasF(vec2 ip)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE0, ip, SIZEDEST.zw, fsrRcasCon).rgb;\n"
    "}\n";

const char kGlslRcas0[] =
    "vec4 FsrRcasF0(vec2 ip, float sharpness)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE0, ip, SIZEDEST0.zw, exp2(-sharpness));\n"
    "}\n";

const char kGlslRcas0Warp[] =
    "vec4 TiledSample0(vec2 m)\n"
    "{\n"
    "  return FsrRcasF0(floor(fract(m) * SIZEDEST0.xy), %s);\n"
    "}\n";

const char kGlslRcas1[] =
    "vec4 FsrRcasF1(vec2 ip, float sharpness)\n"
    "{\n"
    "  return FsrRcasTex(FSR_SOURCE1, ip, SIZEDEST1.zw, exp2(-sharpness));\n"
    "}\n";

}  // namespace

const FsrTextSet shader_functions_FSR_glsl = {
    kGlslHeader, kGlslEasu, kGlslRcas, FSR_GLSL_RCAS_CORE, kGlslRcas0, kGlslRcas0Warp, kGlslRcas1,
};

FsrTextSet shader_functions_FSR_metal() {
  return {shader_functions_FSR_header,    shader_functions_FSR_EASU,   shader_functions_FSR_RCAS,
          shader_functions_FSR_header_01, shader_functions_FSR_RCAS_0, shader_functions_FSR_RCAS_0_warp_samplebump,
          shader_functions_FSR_RCAS_1};
}
