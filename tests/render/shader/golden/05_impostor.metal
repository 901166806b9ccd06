#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ TEX1 TEX2

struct constants_t
{
  simd::float4x4 MODEL;
};




typedef struct
{
  float4 Out[[color(0)]];
} PS_OUTPUT;

typedef struct
{
  float4 p0 [[position]];
  float4 t0;
  float4 t1;
} VS_OUTPUT0;



typedef struct
{
  packed_float3 v0;
  packed_float2 v8;
  packed_float2 v9;
} VS_INPUT;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define MODEL constants.MODEL
  
  VS_OUTPUT0 o;
  
  
  
  o.p0 = MODEL * float4(float3(indexed.v0),1.0);
  o.t0.xy = float2(indexed.v8).xy;
  o.t1.xy = float2(indexed.v9).xy;
  
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.t0 * pixel.t1;
  return float4(o.Out);
}


