#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ NORMAL TEX0

struct constants_t
{
  simd::float4x4 WORLDVIEWPROJ;
  simd::float4x4 WORLD;
  simd::float4 LIGHT;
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
  packed_float3 v0;
  packed_float3 v3;
  packed_float2 v7;
} VS_INPUT;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define WORLDVIEWPROJ constants.WORLDVIEWPROJ
  #define WORLD constants.WORLD
  #define LIGHT constants.LIGHT
  
  VS_OUTPUT0 o;
  
  float4 r0;
  float4 r1;
  
  
  o.p0 = WORLDVIEWPROJ * float4(float3(indexed.v0),1.0);
  r0 = float4( float3(indexed.v3) , 0.0f);
  r0 = WORLD * r0;
  r0.w = 0.0f;
  r1.x = dot(r0.xyz,LIGHT.xyz);
  o.v0 = r1.xxxx;
  o.t0.xy = float2(indexed.v7).xy;
  
  o.v0 = clamp( o.v0, 0.0f, 1.0f);
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                             texture2d<float> Base[[texture(0)]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.t0;
  return float4(o.Out);
}


