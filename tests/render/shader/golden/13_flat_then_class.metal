#include <metal_stdlib>
#include <simd/simd.h>
using namespace metal;

// VERTEXBUFFER FORMAT :  XYZ NORMAL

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
} VS_OUTPUT0;



typedef struct
{
  float4 p0 [[position]];
  float4 v0;
} VS_OUTPUT1;



typedef struct
{
  packed_float3 v0;
  packed_float3 v3;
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
  
  return o;
}

fragment float4 RenderPassPS0(VS_OUTPUT0 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.p0;
  return float4(o.Out);
}


#undef MODEL
#undef indexed
struct VertexShader1
{
  constant constants_t &cb;
  
  sampler s0;
  #define MODEL cb.MODEL
  
  thread VS_INPUT &indexed;
  
  VertexShader1(thread VS_INPUT &v,constant constants_t& c) :
  indexed(v),
  cb(c)
  {
  };
  
  float4 twice(float4 p)
  {
    float4 r0;
    r0 = p + p;
    return r0;
  }
  
  
  VS_OUTPUT1 main()
  {
    VS_OUTPUT1 o;
    
    float4 r0;
    
    
    r0 = twice(float4(float3(indexed.v0),1.0));
    o.p0 = MODEL * r0;
    o.v0.xyz = float3(indexed.v3).xyz;
    
    o.v0 = clamp( o.v0, 0.0f, 1.0f);
    return o;
  }
};

vertex VS_OUTPUT1 RenderPassVS1(const device VS_INPUT *vertex_array[[buffer(0)]],
                                constant constants_t& constants[[ buffer(1) ]],
                                unsigned int vid[[ vertex_id ]])
{
  VS_INPUT vert(vertex_array[vid]);
  VertexShader1 vs(vert,constants);
  return vs.main();
}

fragment float4 RenderPassPS1(VS_OUTPUT1 pixel[[stage_in]],
                                sampler s0[[sampler(0)]],
                                sampler s1[[sampler(1)]])
{
  PS_OUTPUT o;
  
  
  o.Out = pixel.v0;
  return float4(o.Out);
}


