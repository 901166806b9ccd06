#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ TEX0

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
} VS_OUTPUT0;



typedef struct
{
  packed_float3 v0;
  packed_float2 v7;
} VS_INPUT;

struct VertexShader0
{
  constant constants_t &cb;
  
  texture2d<float> Height;
  texture2d<float> Detail;
  sampler s0;
  #define MODEL cb.MODEL
  
  thread VS_INPUT &indexed;
  
  VertexShader0(thread VS_INPUT &v,constant constants_t& c,
  thread texture2d<float>& tex0,
  thread texture2d<float>& tex1,
  thread sampler& smp0) :
  indexed(v),
  cb(c),
  Height(tex0),
  Detail(tex1),
  s0(smp0)
  {
  };
  
  float4 lift(float4 p)
  {
    float4 r0;
    r0 = p * 2.0f;
    return r0;
  }
  
  
  VS_OUTPUT0 main()
  {
    VS_OUTPUT0 o;
    
    float4 r0;
    
    
    r0 = lift(float4(float3(indexed.v0),1.0));
    o.p0 = MODEL * r0;
    o.t0.xy = float2(indexed.v7).xy;
    
    return o;
  }
};

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                texture2d<float> Height[[texture(0)]],
                                texture2d<float> Detail[[texture(1)]],
                                sampler texsampler0[[sampler(1)]],
                                unsigned int vid[[ vertex_id ]])
{
  VS_INPUT vert(vertex_array[vid]);
  VertexShader0 vs(vert,constants,
  Height,
  Detail,
  texsampler0);
  return vs.main();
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


