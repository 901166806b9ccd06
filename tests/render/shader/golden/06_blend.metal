#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ BLEND NORMAL TEX0

struct constants_t
{
  simd::float4x4 VIEWPROJ;
  simd::float4x4 BONES[32];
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
  packed_float4 v1;
  packed_float3 v3;
  packed_float2 v7;
} VS_INPUT;

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                sampler s0[[sampler(0)]],
                                unsigned int vid[[ vertex_id ]])
{
  #define indexed vertex_array[vid]
  #define VIEWPROJ constants.VIEWPROJ
  #define BONES constants.BONES
  
  int4 WInd;
  float4 Weights;
  VS_OUTPUT0 o;
  
  float4 r0;
  
  
  
  float4 IWeights = indexed.v1;
  WInd.w  = int(IWeights.w/2.0);
  Weights.w = IWeights.w - (float(WInd.w)*2.0);
  WInd.z  = int(IWeights.z/2.0);
  Weights.z = IWeights.z - (float(WInd.z)*2.0);
  WInd.y  = int(IWeights.y/2.0);
  Weights.y = IWeights.y - (float(WInd.y)*2.0);
  WInd.x  = int(IWeights.x/2.0);
  Weights.x = IWeights.x - (float(WInd.x)*2.0);
  
  r0 = BONES[WInd.x] * float4(float3(indexed.v0),1.0);
  o.p0 = VIEWPROJ * r0;
  o.v0 = Weights;
  o.t0.xy = float2(indexed.v7).xy;
  
  o.v0 = clamp( o.v0, 0.0f, 1.0f);
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.v0;
  return float4(o.Out);
}


