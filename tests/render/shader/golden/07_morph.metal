#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  MORPH

struct constants_t
{
  simd::float4x4 MODEL;
  simd::float4 BLENDING;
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
  packed_float3 v0;
  packed_float3 v3;
  packed_float2 v7;
} VS_INPUT1;

typedef struct
{
  packed_float3 v1;
  packed_float3 v4;
  packed_float2 v8;
} VS_INPUT2;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT1 *vertex_array[[buffer(0)]],
                                const device VS_INPUT2 *vertex_array2[[ buffer(1) ]],
                                constant constants_t& constants[[ buffer(2) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define indexed2 vertex_array2[vid]
  #define MODEL constants.MODEL
  #define BLENDING constants.BLENDING
  
  VS_OUTPUT0 o;
  
  float4 r0;
  float4 r1;
  float4 r2;
  
  
  r2 = float4(float3(indexed2.v1),1.0) - float4(float3(indexed.v0),1.0);
  r1 = BLENDING.x * r2;
  r0 = float4(float3(indexed.v0),1.0) + r1;
  o.p0 = MODEL * r0;
  o.t0.xy = float2(indexed.v7).xy;
  
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.t0;
  return float4(o.Out);
}


