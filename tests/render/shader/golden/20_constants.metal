#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ TEX0

struct constants_t
{
  simd::float4x4 MODEL;
  simd::float4 OFFSETS[3];
  simd::float4 FLAGS;
};


constant float4 SCALE = { 2.00000000,2.00000000,2.00000000,1.00000000 };
constant float4 trigo_cst2 = { 0.16666667,0.00833333,0.00019841,0.50000000 };

constant float4  GREY = { 0.50000000,0.50000000,0.50000000,1.00000000 };
constant float4  TRANSFORMA = { 1.0000,0.0000,0.0000,0.0000 };
constant float4  TRANSFORMB = { 0.0000,1.0000,0.0000,0.0000 };
constant float4  TRANSFORMC = { 0.0000,0.0000,1.0000,0.0000 };
constant float4  TRANSFORMD = { 0.2500,0.5000,0.0000,1.0000 };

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
  packed_float2 v7;
} VS_INPUT;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define MODEL constants.MODEL
  #define OFFSETS constants.OFFSETS
  #define FLAGS constants.FLAGS
  
  VS_OUTPUT0 o;
  
  float4 r0;
  float4 r1;
  
  
  r1 = float4(float3(indexed.v0),1.0) * SCALE;
  r0 = r1 + OFFSETS[1];
  o.p0 = MODEL * r0;
  o.t0.xy = float2(indexed.v7).xy * trigo_cst2.w;
  
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  float4x4 TRANSFORM=float4x4(TRANSFORMA,TRANSFORMB,TRANSFORMC,TRANSFORMD);
  
  
  o.Out = GREY;
  return float4(o.Out);
}


