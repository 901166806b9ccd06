#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ TEX0

struct constants_t
{
};

struct constants_ps
{
  simd::float4 RCAS;
  simd::float4 SIZETEX;
  simd::float4 SIZEDEST;
};




typedef struct
{
  float4 Out[[color(0)]];
} PS_OUTPUT;

typedef struct
{
  float4 p0 [[position]];
  float4 t0;
} VS_OUTPUT0;



typedef struct
{
  float4 p0 [[position]];
  float4 t0;
} VS_OUTPUT1;



typedef struct
{
  packed_float3 v0;
  packed_float2 v7;
} VS_INPUT;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  
  VS_OUTPUT0 o;
  
  
  
  o.p0 = float4(float3(indexed.v0),1.0);
  o.t0.xy = float2(indexed.v7).xy;
  
  return o;
}

struct PixelShader0
{
  thread VS_OUTPUT0 &pixel;
  constant constants_ps& ps;
  texture2d<float> Base;
  #define RCAS ps.RCAS
  #define SIZETEX ps.SIZETEX
  #define SIZEDEST ps.SIZEDEST
  sampler s0;
  sampler s1;
  
  PixelShader0(thread VS_OUTPUT0& in,
  constant constants_ps& c,
  thread texture2d<float>& tex0,
  thread sampler& smp0,
  thread sampler& smp1) :
  pixel(in),
  ps(c),
  Base(tex0),
  s0(smp0),
  s1(smp1)
  {
  };
  
  
  #ifndef AU2
  #define AU1 uint
  #define AU2 uint2
  #define AF1 float
  #define AF2 float2
  #define AF3 float3
  #define AF4 float4
  #endif
  #ifndef FSR_RCAS_CORE
  #define FSR_RCAS_CORE
  float3 FsrRcasCross(float3 b, float3 d, float3 e, float3 f, float3 h, float con)
  {
      float3 mn4 = min(min(b, d), min(f, h));
      float3 mx4 = max(max(b, d), max(f, h));
      float3 hitMin = min(mn4, e) / max(4.0f * mx4, float3(1.0e-5f));
      float3 hitMax = (1.0f - max(mx4, e)) / min(4.0f * mn4 - 4.0f, float3(-1.0e-5f));
      float3 lobeRGB = max(-hitMin, hitMax);
      float lobe = max(-0.1875f, min(max(lobeRGB.r, max(lobeRGB.g, lobeRGB.b)), 0.0f)) * con;
      return (lobe * (b + d + f + h) + e) / (4.0f * lobe + 1.0f);
  }
  float4 FsrRcasTex(texture2d<float> t, float2 ip, float2 px, float con)
  {
      float2 c = (ip + 0.5f) * px;
      float4 e = t.sample(s0, c);
      float3 b = t.sample(s0, c + float2(0.0f, -px.y)).rgb;
      float3 d = t.sample(s0, c + float2(-px.x, 0.0f)).rgb;
      float3 f = t.sample(s0, c + float2(px.x, 0.0f)).rgb;
      float3 h = t.sample(s0, c + float2(0.0f, px.y)).rgb;
      return float4(FsrRcasCross(b, d, e.rgb, f, h, con), e.a);
  }
  #endif
  float4 fsrEasuCon0;
  float4 fsrEasuCon1;
  float fsrRcasCon;
  void FsrEasuCon(float inVpX, float inVpY, float inX, float inY, float outX, float outY)
  {
      fsrEasuCon0 = float4(inVpX / outX, inVpY / outY, 0.5f * inVpX / outX - 0.5f, 0.5f * inVpY / outY - 0.5f);
      fsrEasuCon1 = float4(1.0f / inX, 1.0f / inY, 0.0f, 0.0f);
  }
  float3 FsrEasuLoad(float2 p)
  {
      return Base.sample(s1, (p + 0.5f) * fsrEasuCon1.xy).rgb;
  }
  float FsrEasuLuma(float3 c)
  {
      return 0.5f * c.b + (0.5f * c.r + c.g);
  }
  void FsrEasuSet(thread float2& dir, thread float& len, float w, float lA, float lB, float lC, float lD, float lE)
  {
      float dirX = lD - lB;
      float lenX = clamp(abs(dirX) / max(max(abs(lD - lC), abs(lC - lB)), 1.0e-30f), 0.0f, 1.0f);
      float dirY = lE - lA;
      float lenY = clamp(abs(dirY) / max(max(abs(lE - lC), abs(lC - lA)), 1.0e-30f), 0.0f, 1.0f);
      dir += float2(dirX, dirY) * w;
      len += (lenX * lenX + lenY * lenY) * w;
  }
  void FsrEasuTap(thread float3& aC, thread float& aW, float2 off, float2 dir, float2 len2, float lob, float clp, float3 c)
  {
      float2 v = float2(off.x * dir.x + off.y * dir.y, off.y * dir.x - off.x * dir.y) * len2;
      float d2 = min(v.x * v.x + v.y * v.y, clp);
      float wB = 0.4f * d2 - 1.0f;
      float wA = lob * d2 - 1.0f;
      wB *= wB;
      wA *= wA;
      float w = (1.5625f * wB - 0.5625f) * wA;
      aC += c * w;
      aW += w;
  }
  AF3 FsrEasuF(AU2 ip)
  {
      float2 pp = float2(ip) * fsrEasuCon0.xy + fsrEasuCon0.zw;
      float2 fp = floor(pp);
      pp -= fp;
      float3 b = FsrEasuLoad(fp + float2(0.0f, -1.0f));
      float3 c = FsrEasuLoad(fp + float2(1.0f, -1.0f));
      float3 e = FsrEasuLoad(fp + float2(-1.0f, 0.0f));
      float3 f = FsrEasuLoad(fp);
      float3 g = FsrEasuLoad(fp + float2(1.0f, 0.0f));
      float3 h = FsrEasuLoad(fp + float2(2.0f, 0.0f));
      float3 i = FsrEasuLoad(fp + float2(-1.0f, 1.0f));
      float3 j = FsrEasuLoad(fp + float2(0.0f, 1.0f));
      float3 k = FsrEasuLoad(fp + float2(1.0f, 1.0f));
      float3 l = FsrEasuLoad(fp + float2(2.0f, 1.0f));
      float3 n = FsrEasuLoad(fp + float2(0.0f, 2.0f));
      float3 o = FsrEasuLoad(fp + float2(1.0f, 2.0f));
      float bL = FsrEasuLuma(b);
      float cL = FsrEasuLuma(c);
      float eL = FsrEasuLuma(e);
      float fL = FsrEasuLuma(f);
      float gL = FsrEasuLuma(g);
      float hL = FsrEasuLuma(h);
      float iL = FsrEasuLuma(i);
      float jL = FsrEasuLuma(j);
      float kL = FsrEasuLuma(k);
      float lL = FsrEasuLuma(l);
      float nL = FsrEasuLuma(n);
      float oL = FsrEasuLuma(o);
      float2 dir = float2(0.0f, 0.0f);
      float len = 0.0f;
      FsrEasuSet(dir, len, (1.0f - pp.x) * (1.0f - pp.y), bL, eL, fL, gL, jL);
      FsrEasuSet(dir, len, pp.x * (1.0f - pp.y), cL, fL, gL, hL, kL);
      FsrEasuSet(dir, len, (1.0f - pp.x) * pp.y, fL, iL, jL, kL, nL);
      FsrEasuSet(dir, len, pp.x * pp.y, gL, jL, kL, lL, oL);
      float dirR = dir.x * dir.x + dir.y * dir.y;
      bool zro = dirR < 1.0f / 32768.0f;
      dirR = zro ? 1.0f : 1.0f / sqrt(dirR);
      dir.x = zro ? 1.0f : dir.x;
      dir *= dirR;
      len = len * 0.5f;
      len *= len;
      float stretch = (dir.x * dir.x + dir.y * dir.y) / max(abs(dir.x), abs(dir.y));
      float2 len2 = float2(1.0f + (stretch - 1.0f) * len, 1.0f - 0.5f * len);
      float lob = 0.5f + ((1.0f / 4.0f - 0.04f) - 0.5f) * len;
      float clp = 1.0f / lob;
      float3 min4 = min(min(f, g), min(j, k));
      float3 max4 = max(max(f, g), max(j, k));
      float3 aC = float3(0.0f, 0.0f, 0.0f);
      float aW = 0.0f;
      FsrEasuTap(aC, aW, float2(0.0f, -1.0f) - pp, dir, len2, lob, clp, b);
      FsrEasuTap(aC, aW, float2(1.0f, -1.0f) - pp, dir, len2, lob, clp, c);
      FsrEasuTap(aC, aW, float2(-1.0f, 1.0f) - pp, dir, len2, lob, clp, i);
      FsrEasuTap(aC, aW, float2(0.0f, 1.0f) - pp, dir, len2, lob, clp, j);
      FsrEasuTap(aC, aW, float2(0.0f, 0.0f) - pp, dir, len2, lob, clp, f);
      FsrEasuTap(aC, aW, float2(-1.0f, 0.0f) - pp, dir, len2, lob, clp, e);
      FsrEasuTap(aC, aW, float2(1.0f, 1.0f) - pp, dir, len2, lob, clp, k);
      FsrEasuTap(aC, aW, float2(2.0f, 1.0f) - pp, dir, len2, lob, clp, l);
      FsrEasuTap(aC, aW, float2(2.0f, 0.0f) - pp, dir, len2, lob, clp, h);
      FsrEasuTap(aC, aW, float2(1.0f, 0.0f) - pp, dir, len2, lob, clp, g);
      FsrEasuTap(aC, aW, float2(1.0f, 2.0f) - pp, dir, len2, lob, clp, o);
      FsrEasuTap(aC, aW, float2(0.0f, 2.0f) - pp, dir, len2, lob, clp, n);
      return min(max4, max(min4, aC / aW));
  }
  #undef FSR_RCAS_CORE
  
  PS_OUTPUT main()
  {
    PS_OUTPUT o;
    
    
    
    {
      FsrEasuCon(SIZETEX.x,SIZETEX.y,SIZETEX.x,SIZETEX.y,SIZEDEST.x,SIZEDEST.y);
      AU2 gxy = AU2(pixel.t0.xy * SIZEDEST.xy);
      AF3 col = FsrEasuF(gxy);
      o.Out = float4(col.xyz,1.0f);
    }
    return o;
  }
};

fragment float4 RenderPassPS0(VS_OUTPUT0 in [[stage_in]],
                             constant constants_ps& constants[[ buffer(0) ]],
                             texture2d<float> Base[[texture(0)]],
                                sampler texsampler0[[sampler(0)]],
                                sampler texsampler1[[sampler(1)]])
{
  PixelShader0 ps(in,
  constants,
  Base,
  texsampler0,texsampler1);
  PS_OUTPUT o=ps.main();
  return float4(o.Out);
}

vertex VS_OUTPUT1 RenderPassVS1(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  
  VS_OUTPUT1 o;
  
  
  
  o.p0 = float4(float3(indexed.v0),1.0);
  o.t0.xy = float2(indexed.v7).xy;
  
  return o;
}

struct PixelShader1
{
  thread VS_OUTPUT1 &pixel;
  constant constants_ps& ps;
  texture2d<float> Base;
  #define RCAS ps.RCAS
  #define SIZETEX ps.SIZETEX
  #define SIZEDEST ps.SIZEDEST
  sampler s0;
  sampler s1;
  
  PixelShader1(thread VS_OUTPUT1& in,
  constant constants_ps& c,
  thread texture2d<float>& tex0,
  thread sampler& smp0,
  thread sampler& smp1) :
  pixel(in),
  ps(c),
  Base(tex0),
  s0(smp0),
  s1(smp1)
  {
  };
  
  
  #ifndef AU2
  #define AU1 uint
  #define AU2 uint2
  #define AF1 float
  #define AF2 float2
  #define AF3 float3
  #define AF4 float4
  #endif
  #ifndef FSR_RCAS_CORE
  #define FSR_RCAS_CORE
  float3 FsrRcasCross(float3 b, float3 d, float3 e, float3 f, float3 h, float con)
  {
      float3 mn4 = min(min(b, d), min(f, h));
      float3 mx4 = max(max(b, d), max(f, h));
      float3 hitMin = min(mn4, e) / max(4.0f * mx4, float3(1.0e-5f));
      float3 hitMax = (1.0f - max(mx4, e)) / min(4.0f * mn4 - 4.0f, float3(-1.0e-5f));
      float3 lobeRGB = max(-hitMin, hitMax);
      float lobe = max(-0.1875f, min(max(lobeRGB.r, max(lobeRGB.g, lobeRGB.b)), 0.0f)) * con;
      return (lobe * (b + d + f + h) + e) / (4.0f * lobe + 1.0f);
  }
  float4 FsrRcasTex(texture2d<float> t, float2 ip, float2 px, float con)
  {
      float2 c = (ip + 0.5f) * px;
      float4 e = t.sample(s0, c);
      float3 b = t.sample(s0, c + float2(0.0f, -px.y)).rgb;
      float3 d = t.sample(s0, c + float2(-px.x, 0.0f)).rgb;
      float3 f = t.sample(s0, c + float2(px.x, 0.0f)).rgb;
      float3 h = t.sample(s0, c + float2(0.0f, px.y)).rgb;
      return float4(FsrRcasCross(b, d, e.rgb, f, h, con), e.a);
  }
  #endif
  float4 fsrEasuCon0;
  float4 fsrEasuCon1;
  float fsrRcasCon;
  void FsrRcasCon(float sharpness)
  {
      fsrRcasCon = exp2(-sharpness);
  }
  AF3 FsrRcasF(AU2 ip)
  {
      return FsrRcasTex(Base, float2(ip), SIZEDEST.zw, fsrRcasCon).rgb;
  }
  #undef FSR_RCAS_CORE
  
  PS_OUTPUT main()
  {
    PS_OUTPUT o;
    
    
    
    {
      FsrRcasCon(RCAS.x);
      AU2 gxy = AU2(pixel.t0.xy * SIZEDEST.xy);
      AF3 col = FsrRcasF(gxy);
      o.Out = float4(col.xyz,1.0f);
    }
    return o;
  }
};

fragment float4 RenderPassPS1(VS_OUTPUT1 in [[stage_in]],
                             constant constants_ps& constants[[ buffer(0) ]],
                             texture2d<float> Base[[texture(0)]],
                                sampler texsampler0[[sampler(0)]],
                                sampler texsampler1[[sampler(1)]])
{
  PixelShader1 ps(in,
  constants,
  Base,
  texsampler0,texsampler1);
  PS_OUTPUT o=ps.main();
  return float4(o.Out);
}

