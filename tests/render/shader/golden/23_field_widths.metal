#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ DIFFUSE TEX0 TEX1

struct constants_t
{
  simd::float4x4 MODEL;
};


constant float4 trigo_cst2 = { 0.16666667,0.00833333,0.00019841,0.50000000 };


typedef struct
{
  float4 Out[[color(0)]];
} PS_OUTPUT;

typedef struct
{
  float4 p0 [[position]];
  float4 v0;
  float4 t0;
  float4 t1;
} VS_OUTPUT0;



typedef struct
{
  packed_float3 v0;
  packed_float4 v5;
  packed_float2 v7;
  packed_float2 v8;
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
  o.v0 = float4(indexed.v5);
  o.t0 = float2(indexed.v7).xyyy;
  o.t1.xy = float2(indexed.v8);
  
  o.v0 = clamp( o.v0, 0.0f, 1.0f);
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  float4 r0;
  float4 r1;
  
  r0.xy = pixel.t0.xy + pixel.t1.xy;
  r1 = pixel.v0 * pixel.t0;
  o.Out = r1;
  o.Out.x = r0.x * trigo_cst2.w;
  return float4(o.Out);
}


