#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ NORMAL

struct constants_t
{
  simd::float4x4 MODEL;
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
} VS_OUTPUT0;



typedef struct
{
  packed_float3 v0;
  packed_float3 v3;
} VS_INPUT;

struct VertexShader0
{
  constant constants_t &cb;
  
  sampler s0;
  #define MODEL cb.MODEL
  #define LIGHT cb.LIGHT
  
  thread VS_INPUT &indexed;
  
  VertexShader0(thread VS_INPUT &v,constant constants_t& c) :
  indexed(v),
  cb(c)
  {
  };
  
  float4 lit(float3 n)
  {
    float4 r0;
    float4 r1;
    r1.x = dot(n,LIGHT.xyz);
    r0 = r1.xxxx;
    return r0;
  }
  
  
  VS_OUTPUT0 main()
  {
    VS_OUTPUT0 o;
    
    
    
    o.p0 = MODEL * float4(float3(indexed.v0),1.0);
    o.v0 = lit(float3(indexed.v3));
    
    o.v0 = clamp( o.v0, 0.0f, 1.0f);
    return o;
  }
};

vertex VS_OUTPUT0 RenderPassVS0(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                unsigned int vid[[ vertex_id ]])
{
  VS_INPUT vert(vertex_array[vid]);
  VertexShader0 vs(vert,constants);
  return vs.main();
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.v0;
  return float4(o.Out);
}


