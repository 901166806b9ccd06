#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ NORMAL DIFFUSE TEX0

struct constants_t
{
  simd::float4x4 MODEL;
  simd::float4 LIGHT;
};

struct constants_ps
{
  simd::float4 TINT;
};




typedef struct
{
  float4 Out[[color(0)]];
} PS_OUTPUT;

typedef struct
{
  float4 p0 [[position]];
  float4 v0;
  float4 t0;
} VS_OUTPUT0;



typedef struct
{
  float4 p0 [[position]];
} VS_OUTPUT1;



typedef struct
{
  float4 p0 [[position]];
  float4 v0;
} VS_OUTPUT2;



typedef struct
{
  packed_float3 v0;
  packed_float3 v3;
  packed_float4 v5;
  packed_float2 v7;
} VS_INPUT;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define MODEL constants.MODEL
  #define LIGHT constants.LIGHT
  
  VS_OUTPUT0 o;
  
  
  
  o.p0 = MODEL * float4(float3(indexed.v0),1.0);
  o.v0 = float4(indexed.v5);
  o.t0.xy = float2(indexed.v7).xy;
  
  o.v0 = clamp( o.v0, 0.0f, 1.0f);
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                             constant constants_ps& constants[[ buffer(0) ]],
                             texture2d<float> Base[[texture(0)]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
#define TINT constants.TINT
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.v0 * TINT;
  return float4(o.Out);
}


vertex VS_OUTPUT1 RenderPassVS1(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define MODEL constants.MODEL
  #define LIGHT constants.LIGHT
  
  VS_OUTPUT1 o;
  
  
  
  o.p0 = MODEL * float4(float3(indexed.v0),1.0);
  
  return o;
}

fragment PS_OUTPUT RenderPassPS1(VS_OUTPUT1 pixel [[stage_in]],
                                constant constants_ps& constants[[ buffer(0) ]],
                                texture2d<float> Base[[texture(0)]],
                                sampler texsampler0[[sampler(0)]],
                                sampler texsampler1[[sampler(1)]])
#define TINT constants.TINT
{
  PS_OUTPUT o;
  
  float4 r0;
  
  r0 = float4(1.0f,1.0f,1.0f,1.0f);
  o.Out = r0;
  return o;
}


#undef MODEL
#undef LIGHT
#undef indexed
#undef TINT
vertex VS_OUTPUT2 RenderPassVS2(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define MODEL constants.MODEL
  #define LIGHT constants.LIGHT
  
  VS_OUTPUT2 o;
  
  float4 r0;
  
  
  o.p0 = MODEL * float4(float3(indexed.v0),1.0);
  r0.x = dot(float3(indexed.v3),LIGHT.xyz);
  o.v0 = r0.xxxx;
  
  o.v0 = clamp( o.v0, 0.0f, 1.0f);
  return o;
}

struct PixelShader2
{
  thread VS_OUTPUT2 &pixel;
  constant constants_ps& ps;
  texture2d<float> Base;
  #define TINT ps.TINT
  sampler s0;
  sampler s1;
  
  PixelShader2(thread VS_OUTPUT2& in,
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
  
  float4 shade(float4 c)
  {
    float4 r0;
    r0 = c * TINT;
    return r0;
  }
  
  
  
  PS_OUTPUT main()
  {
    PS_OUTPUT o;
    
    
    
    o.Out = shade(pixel.v0);
    return o;
  }
};

fragment float4 RenderPassPS2(VS_OUTPUT2 in [[stage_in]],
                             constant constants_ps& constants[[ buffer(0) ]],
                             texture2d<float> Base[[texture(0)]],
                                sampler texsampler0[[sampler(0)]],
                                sampler texsampler1[[sampler(1)]])
{
  PixelShader2 ps(in,
  constants,
  Base,
  texsampler0,texsampler1);
  PS_OUTPUT o=ps.main();
  return float4(o.Out);
}

