#pragma once
// The FSR 1 texts the Metal and HLSL pixel sources share word for word:
// both spell the vector types, the intrinsics and the upscaler's arithmetic
// alike, and differ only in how a texture is read and how a function takes
// a value by reference (fsr_texts.cpp, fsr_texts_hlsl.cpp).

// The FidelityFX type names over the float path.
#define FSR_TYPES          \
  "#ifndef AU2\n"          \
  "#define AU1 uint\n"     \
  "#define AU2 uint2\n"    \
  "#define AF1 float\n"    \
  "#define AF2 float2\n"   \
  "#define AF3 float3\n"   \
  "#define AF4 float4\n"   \
  "#endif\n"

// The upscaler's constants from the viewport, input and output sizes.
#define FSR_EASU_CON                                                                                                \
  "void FsrEasuCon(float inVpX, float inVpY, float inX, float inY, float outX, float outY)\n"                       \
  "{\n"                                                                                                             \
  "  fsrEasuCon0 = float4(inVpX / outX, inVpY / outY, 0.5f * inVpX / outX - 0.5f, 0.5f * inVpY / outY - 0.5f);\n"   \
  "  fsrEasuCon1 = float4(1.0f / inX, 1.0f / inY, 0.0f, 0.0f);\n"                                                   \
  "}\n"

// The luma the direction analysis weighs.
#define FSR_EASU_LUMA                             \
  "float FsrEasuLuma(float3 c)\n"                 \
  "{\n"                                           \
  "  return 0.5f * c.b + (0.5f * c.r + c.g);\n"   \
  "}\n"

// The bodies of FsrEasuSet (direction and length over one 2 x 2 quad) and
// FsrEasuTap (one Lanczos-2 tap), after each language's signature.
#define FSR_EASU_SET_BODY                                                                             \
  "{\n"                                                                                               \
  "  float dirX = lD - lB;\n"                                                                         \
  "  float lenX = clamp(abs(dirX) / max(max(abs(lD - lC), abs(lC - lB)), 1.0e-30f), 0.0f, 1.0f);\n"   \
  "  float dirY = lE - lA;\n"                                                                         \
  "  float lenY = clamp(abs(dirY) / max(max(abs(lE - lC), abs(lC - lA)), 1.0e-30f), 0.0f, 1.0f);\n"   \
  "  dir += float2(dirX, dirY) * w;\n"                                                                \
  "  len += (lenX * lenX + lenY * lenY) * w;\n"                                                       \
  "}\n"

#define FSR_EASU_TAP_BODY                                                                         \
  "{\n"                                                                                           \
  "  float2 v = float2(off.x * dir.x + off.y * dir.y, off.y * dir.x - off.x * dir.y) * len2;\n"   \
  "  float d2 = min(v.x * v.x + v.y * v.y, clp);\n"                                               \
  "  float wB = 0.4f * d2 - 1.0f;\n"                                                              \
  "  float wA = lob * d2 - 1.0f;\n"                                                               \
  "  wB *= wB;\n"                                                                                 \
  "  wA *= wA;\n"                                                                                 \
  "  float w = (1.5625f * wB - 0.5625f) * wA;\n"                                                  \
  "  aC += c * w;\n"                                                                              \
  "  aW += w;\n"                                                                                  \
  "}\n"

// The 12-tap upscaler of one output pixel.
#define FSR_EASU_F                                                                       \
  "AF3 FsrEasuF(AU2 ip)\n"                                                               \
  "{\n"                                                                                  \
  "  float2 pp = float2(ip) * fsrEasuCon0.xy + fsrEasuCon0.zw;\n"                        \
  "  float2 fp = floor(pp);\n"                                                           \
  "  pp -= fp;\n"                                                                        \
  "  float3 b = FsrEasuLoad(fp + float2(0.0f, -1.0f));\n"                                \
  "  float3 c = FsrEasuLoad(fp + float2(1.0f, -1.0f));\n"                                \
  "  float3 e = FsrEasuLoad(fp + float2(-1.0f, 0.0f));\n"                                \
  "  float3 f = FsrEasuLoad(fp);\n"                                                      \
  "  float3 g = FsrEasuLoad(fp + float2(1.0f, 0.0f));\n"                                 \
  "  float3 h = FsrEasuLoad(fp + float2(2.0f, 0.0f));\n"                                 \
  "  float3 i = FsrEasuLoad(fp + float2(-1.0f, 1.0f));\n"                                \
  "  float3 j = FsrEasuLoad(fp + float2(0.0f, 1.0f));\n"                                 \
  "  float3 k = FsrEasuLoad(fp + float2(1.0f, 1.0f));\n"                                 \
  "  float3 l = FsrEasuLoad(fp + float2(2.0f, 1.0f));\n"                                 \
  "  float3 n = FsrEasuLoad(fp + float2(0.0f, 2.0f));\n"                                 \
  "  float3 o = FsrEasuLoad(fp + float2(1.0f, 2.0f));\n"                                 \
  "  float bL = FsrEasuLuma(b);\n"                                                       \
  "  float cL = FsrEasuLuma(c);\n"                                                       \
  "  float eL = FsrEasuLuma(e);\n"                                                       \
  "  float fL = FsrEasuLuma(f);\n"                                                       \
  "  float gL = FsrEasuLuma(g);\n"                                                       \
  "  float hL = FsrEasuLuma(h);\n"                                                       \
  "  float iL = FsrEasuLuma(i);\n"                                                       \
  "  float jL = FsrEasuLuma(j);\n"                                                       \
  "  float kL = FsrEasuLuma(k);\n"                                                       \
  "  float lL = FsrEasuLuma(l);\n"                                                       \
  "  float nL = FsrEasuLuma(n);\n"                                                       \
  "  float oL = FsrEasuLuma(o);\n"                                                       \
  "  float2 dir = float2(0.0f, 0.0f);\n"                                                 \
  "  float len = 0.0f;\n"                                                                \
  "  FsrEasuSet(dir, len, (1.0f - pp.x) * (1.0f - pp.y), bL, eL, fL, gL, jL);\n"         \
  "  FsrEasuSet(dir, len, pp.x * (1.0f - pp.y), cL, fL, gL, hL, kL);\n"                  \
  "  FsrEasuSet(dir, len, (1.0f - pp.x) * pp.y, fL, iL, jL, kL, nL);\n"                  \
  "  FsrEasuSet(dir, len, pp.x * pp.y, gL, jL, kL, lL, oL);\n"                           \
  "  float dirR = dir.x * dir.x + dir.y * dir.y;\n"                                      \
  "  bool zro = dirR < 1.0f / 32768.0f;\n"                                               \
  "  dirR = zro ? 1.0f : 1.0f / sqrt(dirR);\n"                                           \
  "  dir.x = zro ? 1.0f : dir.x;\n"                                                      \
  "  dir *= dirR;\n"                                                                     \
  "  len = len * 0.5f;\n"                                                                \
  "  len *= len;\n"                                                                      \
  "  float stretch = (dir.x * dir.x + dir.y * dir.y) / max(abs(dir.x), abs(dir.y));\n"   \
  "  float2 len2 = float2(1.0f + (stretch - 1.0f) * len, 1.0f - 0.5f * len);\n"          \
  "  float lob = 0.5f + ((1.0f / 4.0f - 0.04f) - 0.5f) * len;\n"                         \
  "  float clp = 1.0f / lob;\n"                                                          \
  "  float3 min4 = min(min(f, g), min(j, k));\n"                                         \
  "  float3 max4 = max(max(f, g), max(j, k));\n"                                         \
  "  float3 aC = float3(0.0f, 0.0f, 0.0f);\n"                                            \
  "  float aW = 0.0f;\n"                                                                 \
  "  FsrEasuTap(aC, aW, float2(0.0f, -1.0f) - pp, dir, len2, lob, clp, b);\n"            \
  "  FsrEasuTap(aC, aW, float2(1.0f, -1.0f) - pp, dir, len2, lob, clp, c);\n"            \
  "  FsrEasuTap(aC, aW, float2(-1.0f, 1.0f) - pp, dir, len2, lob, clp, i);\n"            \
  "  FsrEasuTap(aC, aW, float2(0.0f, 1.0f) - pp, dir, len2, lob, clp, j);\n"             \
  "  FsrEasuTap(aC, aW, float2(0.0f, 0.0f) - pp, dir, len2, lob, clp, f);\n"             \
  "  FsrEasuTap(aC, aW, float2(-1.0f, 0.0f) - pp, dir, len2, lob, clp, e);\n"            \
  "  FsrEasuTap(aC, aW, float2(1.0f, 1.0f) - pp, dir, len2, lob, clp, k);\n"             \
  "  FsrEasuTap(aC, aW, float2(2.0f, 1.0f) - pp, dir, len2, lob, clp, l);\n"             \
  "  FsrEasuTap(aC, aW, float2(2.0f, 0.0f) - pp, dir, len2, lob, clp, h);\n"             \
  "  FsrEasuTap(aC, aW, float2(1.0f, 0.0f) - pp, dir, len2, lob, clp, g);\n"             \
  "  FsrEasuTap(aC, aW, float2(1.0f, 2.0f) - pp, dir, len2, lob, clp, o);\n"             \
  "  FsrEasuTap(aC, aW, float2(0.0f, 2.0f) - pp, dir, len2, lob, clp, n);\n"             \
  "  return min(max4, max(min4, aC / aW));\n"                                            \
  "}\n"
