#pragma once
// One case per intrinsic call in the Metal output: the section text of a
// statement, the exact Metal lines it gives, and the value the statement
// leaves in b for the inputs below. Shared by the translator's own test and
// by the GPU back end's tests, which run the same lines through the driver.
//
// The statements read the four-component parameters A, B and C (and the
// matrix WORLD) and write b, the first temporary r0; u, where used, is r1.
// Texture stage 0 is "Tex0" with a linear filter, stage 1 "Tex1" with the
// Point filter, vertex stage 0 "VTex0". `checked` names the components of b
// that `want` gives; null where the value depends on textures, the matrix or
// library functions: the GPU tests check those with inputs of their own.

struct IntrinsicCase {
  const char* effect;
  const char* metal;
  const char* checked;
  float want[4];
};

constexpr float kIntrinsicA[4] = {0.2f, 0.4f, 0.6f, 0.8f};
constexpr float kIntrinsicB[4] = {0.5f, 0.25f, 0.75f, 1.0f};
constexpr float kIntrinsicC[4] = {0.3f, 0.6f, 0.9f, 0.5f};

inline const IntrinsicCase kIntrinsicCases[] = {
    {"b=mul_x2(A,B)",
     "r0 = 2.0 * A * B;",
     "xyzw", {0.2f, 0.2f, 0.9f, 1.6f}},
    {"b=mul_x4(A,B)",
     "r0 = 4.0 * A * B;",
     "xyzw", {0.4f, 0.4f, 1.8f, 3.2f}},
    {"b=mul_sat(A,B)",
     "r0 = clamp( A * B , 0.0f, 1.0f);",
     "xyzw", {0.1f, 0.1f, 0.45f, 0.8f}},
    {"b=mul(A,B)",
     "r0 = A * B;",
     "xyzw", {0.1f, 0.1f, 0.45f, 0.8f}},
    {"b=rcp(A)",
     "r0 = 1.0f / A.w;",
     "xyzw", {1.25f, 1.25f, 1.25f, 1.25f}},
    {"b.x=sin(A.x)",
     "r0.x = sin( A.x );",
     "x", {0.198669331f, 0.0f, 0.0f, 0.0f}},
    {"b.x=cos(A.x)",
     "r0.x = cos( A.x );",
     "x", {0.980066578f, 0.0f, 0.0f, 0.0f}},
    {"b.x=tan(A.x)",
     "r0.x = tan( A.x );",
     "x", {0.202710036f, 0.0f, 0.0f, 0.0f}},
    {"b.x=asin(A.x)",
     "r0.x = asin( A.x );",
     "x", {0.201357921f, 0.0f, 0.0f, 0.0f}},
    {"b.x=acos(A.x)",
     "r0.x = acos( A.x );",
     "x", {1.36943841f, 0.0f, 0.0f, 0.0f}},
    {"b=atan(A.x)",
     "r0 = atan( A.x );",
     "xyzw", {0.19739556f, 0.19739556f, 0.19739556f, 0.19739556f}},
    {"b=atan2(A,B)",
     "r0 = atan2( A, B );",
     "xyzw", {0.380506377f, 1.01219701f, 0.674740942f, 0.674740942f}},
    {"b=sinh(A)",
     "r0 = sinh( A );",
     "xyzw", {0.201336003f, 0.410752326f, 0.636653582f, 0.888105982f}},
    {"b=cosh(A)",
     "r0 = cosh( A );",
     "xyzw", {1.02006676f, 1.08107237f, 1.18546522f, 1.33743495f}},
    {"b=tanh(A)",
     "r0 = tanh( A );",
     "xyzw", {0.19737532f, 0.379948962f, 0.537049567f, 0.66403677f}},
    {"b.xy=frc(A.xy)",
     "r0.xy = A.xy;",
     "xy", {0.2f, 0.4f, 0.0f, 0.0f}},
    {"b.xy=fract(A.xy)",
     "r0.xy = fract( A.xy );",
     "xy", {0.2f, 0.4f, 0.0f, 0.0f}},
    {"b=log2(A.x)",
     "r0.x = log2( A.x );\n"
     "r0 = r0.x;",
     "xyzw", {-2.32192802f, -2.32192802f, -2.32192802f, -2.32192802f}},
    {"b=log(A)",
     "r0 = log( A );",
     "xyzw", {-1.60943791f, -0.916290732f, -0.510825624f, -0.223143551f}},
    {"b=exp2(A)",
     "r0 = exp2( A );",
     "xyzw", {1.14869835f, 1.31950791f, 1.51571657f, 1.74110113f}},
    {"b=exp(A)",
     "r0 = exp( A );",
     "xyzw", {1.22140276f, 1.4918247f, 1.8221188f, 2.22554093f}},
    {"b=abs(A)",
     "r0 = abs( A );",
     "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=floor(A)",
     "r0 = floor( A );",
     "xyzw", {0.0f, 0.0f, 0.0f, 0.0f}},
    {"b=trunc(A)",
     "r0 = trunc( A );",
     "xyzw", {0.0f, 0.0f, 0.0f, 0.0f}},
    {"b=round(A)",
     "r0 = round( A );",
     "xyzw", {0.0f, 0.0f, 1.0f, 1.0f}},
    {"b=degrees(A)",
     "r0 = ( A ) * 57.295779513f;",
     "xyzw", {11.4591559f, 22.9183118f, 34.3774677f, 45.8366236f}},
    {"b=radians(A)",
     "r0 = ( A ) * 0.017453292520f;",
     "xyzw", {0.0034906585f, 0.00698131701f, 0.0104719755f, 0.013962634f}},
    {"b=sqrt(A)",
     "r0 = sqrt( A );",
     "xyzw", {0.447213595f, 0.632455532f, 0.774596669f, 0.894427191f}},
    {"b=rsqrt(A)",
     "r0 = rsqrt( A );",
     "xyzw", {2.23606798f, 1.58113883f, 1.29099445f, 1.11803399f}},
    {"b=rsq(A.w)",
     "r2.x = 1.0f / sqrt( A.w );\n"
     "r0 = r2.x;",
     "xyzw", {1.11803401f, 1.11803401f, 1.11803401f, 1.11803401f}},
    {"b.xy=mirror(A.xy)",
     "r0.xy = fract( A.xy * 0.5f ) * 2.0f;\n"
     "r0.xy = float2(1.0f,1.0f) - abs( r0.xy - float2(1.0f,1.0f) );",
     "xy", {0.2f, 0.4f, 0.0f, 0.0f}},
    {"b=mod(A,B)",
     "r0 = fmod( A , B );",
     "xyzw", {0.2f, 0.15f, 0.6f, 0.8f}},
    {"b=A rep(2) b.x=iter(0) endrep",
     "r0 = A;\n"
     "for (int a0=0;a0<2;a0++)\n"
     "{\n"
     "r0.x = (float) a0;\n"
     "}",
     "xyzw", {1.0f, 0.4f, 0.6f, 0.8f}},
    {"b.xy=clamp(A.xy,0.0,1.0)",
     "r0.xy = clamp( A.xy , 0.0f , 1.0f );",
     "xy", {0.2f, 0.4f, 0.0f, 0.0f}},
    {"b=C b=borderize(A)",
     "r0 = C;\n"
     "r0 = clamp( r0 , float4(0.0001f), float4(0.9999f) );",
     "xyzw", {0.3f, 0.6f, 0.9f, 0.5f}},
    {"b=saturate(A)",
     "r0 = saturate( A );",
     "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=max(A,B)",
     "r0 = max( A , B );",
     "xyzw", {0.5f, 0.4f, 0.75f, 1.0f}},
    {"b=min(A,B)",
     "r0 = min( A , B );",
     "xyzw", {0.2f, 0.25f, 0.6f, 0.8f}},
    {"b.x=equation(A,B)",
     "r0.x = -dot( A , B );",
     "x", {-1.45f, 0.0f, 0.0f, 0.0f}},
    {"b.x=plane(A,B)",
     "r0.x = dot( A , B );",
     "x", {1.45f, 0.0f, 0.0f, 0.0f}},
    {"b.xy=pow(A.zw,2.0)",
     "r0.z = pow( A.z , 2.0f );\n"
     "r0.w = pow( A.w , 2.0f );",
     "zw", {0.0f, 0.0f, 0.36f, 0.64f}},
    {"b=pow(A,B)",
     "r0 = pow( abs(A) , B );",
     "xyzw", {0.447213595f, 0.795270729f, 0.68173162f, 0.8f}},
    {"b.x=dot(A,B)",
     "r0.x = dot( A.xyz , B.xyz );",
     "x", {0.65f, 0.0f, 0.0f, 0.0f}},
    {"b=dot4(A,B)",
     "r0.x = dot( A , B );\n"
     "r0 = r0.xxxx;",
     "xyzw", {1.45f, 1.45f, 1.45f, 1.45f}},
    {"b=dot_sat(A,B)",
     "r0.x = saturate( dot( A.xyz , B.xyz ) );\n"
     "r0 = r0.xxxx;",
     "xyzw", {0.65f, 0.65f, 0.65f, 0.65f}},
    {"b=dotbx2(A,B)",
     "r1.xyz = A.xyz - float3( 0.5f, 0.5f, 0.5f);\n"
     "r2.xyz = B.xyz - float3( 0.5f, 0.5f, 0.5f);\n"
     "r0.x = dot( r1.xyz , r2.xyz );\n"
     "r0 = 4.0f * r0.xxxx;",
     "xyzw", {0.2f, 0.2f, 0.2f, 0.2f}},
    {"b=scale(A,B.x)",
     "r0.xyz = A.xyz * B.x;\n"
     "r0.w = 1.0;",
     "xyzw", {0.1f, 0.2f, 0.3f, 1.0f}},
    {"b=load(A)",
     "r0.xyz = A.xyz;\n"
     "r0.w = 1.0f;",
     "xyzw", {0.2f, 0.4f, 0.6f, 1.0f}},
    {"b=HalfScale(A)",
     "r0.xyz = A.xyz * 2.0f - float3(1.0f,1.0f,1.0f);\n"
     "r0.w = 0.0f;",
     "xyzw", {-0.6f, -0.2f, 0.2f, 0.0f}},
    {"b=HalfScaleNormalize(A)",
     "r0.xyz = A.xyz - float3(0.5f,0.5f,0.5f);\n"
     "r0.xyz = normalize( r0.xyz );\n"
     "r0.w = 0.0f;",
     "xyzw", {-0.904534034f, -0.301511345f, 0.301511345f, 0.0f}},
    {"b=normalize(A)",
     "r0.xyz = normalize( A.xyz );\n"
     "r0.w = 0.0f;",
     "xyzw", {0.267261242f, 0.534522484f, 0.801783726f, 0.0f}},
    {"b.x=norm(A)",
     "r0.x = length( A );",
     "x", {1.09544512f, 0.0f, 0.0f, 0.0f}},
    {"b.x=normecarree(A)",
     "r0.x = A.x*A.x + A.y*A.y + A.z*A.z ;",
     "x", {0.56f, 0.0f, 0.0f, 0.0f}},
    {"b.x=inv(A)",
     "r0.x = 1.0f / length(A.xyz);",
     "x", {1.33630621f, 0.0f, 0.0f, 0.0f}},
    {"b=lit(A)",
     "r0 = A;",
     "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=bx2(A)",
     "r0 = 2.0f * (A - float4(0.5f,0.5f,0.5f,0.5f));",
     "xyzw", {-0.6f, -0.2f, 0.2f, 0.6f}},
    {"b.xy=bx2(A.xy)",
     "r0.xy = 2.0f * (A.xy - float2(0.5f,0.5f));",
     "xy", {-0.6f, -0.2f, 0.0f, 0.0f}},
    {"b=tangent(A,B)",
     "r0.xyz = cross( -A.xyz, B.xyz );\n"
     "r1.xyz = cross( float3(0.0f,A.z,A.y), B.xyz );\n"
     "if ( length(r0.xyz) < length(r1.xyz) ) r0.xyz=r1.xyz;\n"
     "r0.w = 0.0f;",
     "xyzw", {0.35f, 0.2f, -0.3f, 0.0f}},
    {"b=reflect(A,B)",
     "r0 = reflect( A , B );",
     "xyzw", {-1.25f, -0.325f, -1.575f, -2.1f}},
    {"b=refract(A,B,C.x)",
     "r0 = refract( A , B , C.x);",
     "xyzw", {-0.68171972f, -0.250859857f, -0.932579577f, -1.24343944f}},
    {"b=mix(A,B,C)",
     "r0 =  mix( A , B , C  );",
     "xyzw", {0.29f, 0.31f, 0.735f, 0.9f}},
    {"b=lerp_sat(A,B,C)",
     "r0 = saturate( mix( A , B , C) );",
     "xyzw", {0.29f, 0.31f, 0.735f, 0.9f}},
    {"b=smoothstep(A,B,C)",
     "r0 = smoothstep( A , B , C );",
     "xyzw", {0.259259259f, 0.0f, 1.0f, 0.0f}},
    {"b=coord(A)",
     "r0 = A;",
     "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b.x=RGBToIntensity(A)",
     "r0.x = 0.3f * A.r + 0.6f * A.g + 0.1f * A.b;",
     "x", {0.36f, 0.0f, 0.0f, 0.0f}},
    {"b=SignedValue16ToRGB(A.x)",
     "r1.x =  0.5f * (1.0f + A.x);\n"
     "r0.x = fract( 255.0f * r1.x );\n"
     "r0.y = floor( 255.0f * r1.x) / 255.0f;\n"
     "r0.zw = float2(0.0f,0.0f);",
     "xyzw", {0.0f, 0.6f, 0.0f, 0.0f}},
    {"b=RGBToSignedValue16(A)",
     "r0.x = (255.0f * A.g + A.r)/255.0f;\n"
     "r0.x = 2.0f * r0.x - 1.0f;\n"
     "r0 = r0.xxxx;",
     "xyzw", {-0.198431373f, -0.198431373f, -0.198431373f, -0.198431373f}},
    {"b=RGBToTwoValue16(A)",
     "r0.x = (255.0f * A.g + A.r)/255.0f;\n"
     "r0.x = 2.0f * r0.x - 1.0f;\n"
     "r0.y = (255.0f * A.a + A.b)/255.0f;\n"
     "r0.y = 2.0f * r0.y - 1.0f;\n"
     "r0.zw = float2(0.0f,0.0f);",
     "xyzw", {-0.198431373f, 0.604705882f, 0.0f, 0.0f}},
    {"b=TwoValue16ToRGB(A.x,B.x)",
     "r0.x = 0.5f + 0.5f * (A.x);\n"
     "r0.w = 0.5f + 0.5f * (B.x);\n"
     "r0.y = floor( 255.0f * r0.x ) / 255.0f;\n"
     "r0.x = fract( 255.0f * r0.x );\n"
     "r0.z = fract( 255.0f * r0.w );\n"
     "r0.w = floor( 255.0f * r0.w ) / 255.0f;",
     "xyzw", {0.0f, 0.6f, 0.25f, 0.749019608f}},
    {"b=halfValue16ToRGB(A.x,B.x)",
     "r0.x = 0.5f + 0.5f * (A.x);\n"
     "r0.w = 0.5f + 0.5f * (B.x);\n"
     "r0.y = fract( 255.0f * r0.w );\n"
     "r0.z = floor( 255.0f * r0.w ) / 255.0f;\n"
     "r0.w = 1.0f;",
     "xyzw", {0.6f, 0.25f, 0.749019608f, 1.0f}},
    {"b=B b=Value16ToRGB.ba(A.x)",
     "r0 = B;\n"
     "r0.b = fract( 255.0f * A.x );\n"
     "r0.a = floor( 255.0f * A.x) / 255.0f;",
     "xyzw", {0.5f, 0.25f, 0.0f, 0.2f}},
    {"b=Value16ToRGB(A)",
     "r0.x = fract( 255.0f * A.x );\n"
     "r0.y = floor( 255.0f * A.x) / 255.0f;\n"
     "r0.zw = float2(0.0f,0.0f);",
     "xyzw", {0.0f, 0.2f, 0.0f, 0.0f}},
    {"b=RGBToValue16.ba(A)",
     "r0.x = (255.0f * A.a + A.b)/255.0f;\n"
     "r0 = r0.xxxx;",
     "xyzw", {0.802352941f, 0.802352941f, 0.802352941f, 0.802352941f}},
    {"b=RGBToValue16(A)",
     "r0.x = (255.0f * A.g + A.r)/255.0f;\n"
     "r0 = r0.xxxx;",
     "xyzw", {0.400784314f, 0.400784314f, 0.400784314f, 0.400784314f}},
    {"b=SignedValueToRGB(A.x)",
     "r1.x =  0.5f * (1.0f + A.x);\n"
     "r0 = fract(r1.x * float4(256.0f*256.0f*256.0f, 256.0f*256.0f, 256.0f, 1.0f));\n"
     "r0.yzw -= r0.xyz * float3(1.0f/256.0f, 1.0f/256.0f, 1.0f/256.0f);",
     "xyzw", {0.0f, 0.6015625f, 0.59765625f, 0.59765625f}},
    {"b=RGBToSignedValue(A)",
     "r0.x = dot(A , float4(1.0f/(256.0f*256.0f*256.0f), 1.0f/(256.0f*256.0f), 1.0f/256.0f, 1.0f));\n"
     "r0.x = 2.0f * r0.x - 1.0f;\n"
     "r0 = r0.xxxx;",
     "xyzw", {0.604699731f, 0.604699731f, 0.604699731f, 0.604699731f}},
    {"b=ValueToRGB(A.z)",
     "r0 = fract(A.z * float4(256.0f*256.0f*256.0f, 256.0f*256.0f, 256.0f, 1.0f));\n"
     "r0.yzw -= r0.xyz * float3(1.0f/256.0f, 1.0f/256.0f, 1.0f/256.0f);",
     "xyzw", {0.0f, 0.6015625f, 0.59765625f, 0.59765625f}},
    {"b=RGBToValue(A)",
     "r0.x = dot(A , float4(1.0f/(256.0f*256.0f*256.0f), 1.0f/(256.0f*256.0f), 1.0f/256.0f, 1.0f));\n"
     "r0 = r0.xxxx;",
     "xyzw", {0.802349865f, 0.802349865f, 0.802349865f, 0.802349865f}},
    {"b=B b=InsideBall(A)",
     "r0 = B;\n"
     "if (A.w>0.001f)\n"
     "{\n"
     "r1.xyz = A.xyz - r0.xyz;\n"
     "r1.w = length(r1.xyz);\n"
     "if (r1.w<A.w) discard_fragment();\n"
     "}",
     nullptr, {}},
    {"b=B b=InsideCube(A)",
     "r0 = B;\n"
     "if (A.w>0.001f)\n"
     "{\n"
     "r1.xyz = A.xyz - r0.xyz;\n"
     "if ((abs(r1.x)<A.w)&&(abs(r1.y)<A.w)&&(abs(r1.z)<A.w)) discard_fragment();\n"
     "}",
     nullptr, {}},
    {"b=C b=InsideBox(A,B)",
     "r0 = C;\n"
     "if (A.w>0.001f)\n"
     "{\n"
     "r1.xyz = A.xyz - r0.xyz;\n"
     "if ((abs(r1.x)<B.x)&&(abs(r1.y)<B.y)&&(abs(r1.z)<B.z)) discard_fragment();\n"
     "}",
     nullptr, {}},
    {"b=Lighting(A,B,C,A)",
     "r1.xyz = A.xyz - C.xyz;\n"
     "r2.w = length(r1.xyz);\n"
     "r2.y = dot(r1.xyz,B.xyz);\n"
     "r2.y = clamp(-r2.y,0.0f,1.0f);\n"
     "r2.x = C.w/r2.w;\n"
     "r0 = float4(0.0f,0.0f,0.0f,0.0f);\n"
     "if (r2.x<A.w)\n"
     "{\n"
     "r0.rgb=A.rgb*r2.x*r2.y;\n"
     "}",
     "xyzw", {0.0f, 0.0f, 0.0f, 0.0f}},
    {"b=Polynomial(A,0.5,0.0,1.0,-1.0)",
     "r0.rgb = libpolynomial(A.rgb,float4(0.5f,0.0f,1.0f,-1.0f));",
     nullptr, {}},
    {"b=ShadowMappingSimple(1,A,B.x)",
     "r0 = libcalcsimpleshadow1(A,B.x);",
     nullptr, {}},
    {"b=ShadowMappingSoft(1,A,B.x)",
     "r0 = libcalcshadowsoft1(A,B.x);",
     nullptr, {}},
    {"b=ShadowMappingSoftExtended(1,A,B.x,B.y)",
     "r0 = libcalcshadowsoftX1(A,B.x,B.y);",
     nullptr, {}},
    {"b=ShadowMappingBilinear(1,A,B.x,C)",
     "r0 = libshadowbilinear1(A,B.x);",
     nullptr, {}},
    {"b=TextureSpaceSimple(1,A,C)",
     "r0.rgb = libsimplemouss1(A.xyz,C);",
     nullptr, {}},
    {"b=TextureSpace(1,A,B.xy,C,A.xy)",
     "r0.rgb = libmouss1(A.xyz,B.xy,C,A.xy);",
     nullptr, {}},
    {"b=A b=FallOffRangeNorm(B)",
     "r0 = A;\n"
     "r0.w = length( r0.xyz );\n"
     "if (r0.w < B.y)\n"
     "{\n"
     "r0.z = 1.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "if (r0.w > B.x)\n"
     "{\n"
     "r0.z = 0.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "r0.z = ( B.x - r0.w ) * B.z;\n"
     "}\n"
     "}",
     "xyzw", {0.2f, 0.4f, 0.0f, 0.748331547f}},
    {"b=A b=FallOffRange(B)",
     "r0 = A;\n"
     "if (r0.w < B.y)\n"
     "{\n"
     "r0.z = 1.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "if (r0.w > B.x)\n"
     "{\n"
     "r0.z = 0.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "r0.z = ( B.x - r0.w ) * B.z;\n"
     "}\n"
     "}",
     "xyzw", {0.2f, 0.4f, 0.0f, 0.8f}},
    {"b=FallOffRangeValue(A.x,B)",
     "if (A.x < B.y)\n"
     "{\n"
     "r0.z = 1.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "if (A.x > B.x)\n"
     "{\n"
     "r0.z = 0.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "r0.z = ( B.x - A.x ) * B.z;\n"
     "}\n"
     "}",
     "z", {0.0f, 0.0f, 1.0f, 0.0f}},
    {"b=A u=C b=CompleteFallOffRangeValue(A.x,B,u.x)",
     "r0 = A;\n"
     "r1 = C;\n"
     "if (A.x > B.y)\n"
     "{\n"
     "if (A.x > B.x)\n"
     "{\n"
     "r1.x = 0.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "r1.x *= ( B.x - A.x ) * B.z;\n"
     "}\n"
     "}",
     "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=A u=C b=CompleteFallOffRange(B,u.x)",
     "r0 = A;\n"
     "r1 = C;\n"
     "if (r0.w > B.y)\n"
     "{\n"
     "if (r0.w > B.x)\n"
     "{\n"
     "r1.x = 0.0f;\n"
     "}\n"
     "else\n"
     "{\n"
     "r1.x *= ( B.x - r0.w ) * B.z;\n"
     "}\n"
     "}",
     "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=interpolation(A,B,C,C,WORLD)",
     "r1.xyz = A.xyz * C.xyz;\n"
     "r1.xyz = B.xyz * C.xyz + r1.xyz;\n"
     "r1.w = 1.0f;\n"
     "r0 = WORLD * r1;",
     nullptr, {}},
    {"b=normal_interpolation(A,B,C,C,WORLD)",
     "r1.xyz = A.xyz * C.xyz;\n"
     "r1.xyz = B.xyz * C.xyz + r1.xyz;\n"
     "r1.w = 0.0f;\n"
     "r0 = WORLD * r1;",
     nullptr, {}},
    {"b=interpolate_base(A,B,C)",
     "r1.xyz = B.xyz - A.xyz;\n"
     "r0.xyz = C.xyz * r1.xyz + A.xyz;\n"
     "r0.w = 1.0f;",
     "xyzw", {0.29f, 0.31f, 0.735f, 1.0f}},
    {"b=normal_interpolate_base(A,B,C)",
     "r1.xyz = B.xyz - A.xyz;\n"
     "r0.xyz = r1.xyz * C.xyz + A.xyz;\n"
     "r0.w = 0.0f;",
     "xyzw", {0.29f, 0.31f, 0.735f, 0.0f}},
    {"b=interpolate(A,B,C,WORLD)",
     "r1.xyz = B.xyz - A.xyz;\n"
     "r1.xyz = C.xyz * r1.xyz + A.xyz;\n"
     "r1.w = 1.0f;\n"
     "r0 = WORLD * r1;",
     nullptr, {}},
    {"b=normal_interpolate(A,B,C,WORLD)",
     "r1.xyz = B.xyz - A.xyz;\n"
     "r1.xyz = r1.xyz * C.xyz + A.xyz;\n"
     "r1.w = 0.0f;\n"
     "r0 = WORLD * r1;",
     nullptr, {}},
    {"b.x=ConvertClipZ(A.z)",
     "r0.x = A.z;",
     "x", {0.6f, 0.0f, 0.0f, 0.0f}},
    {"b.x=Quarter(A.x,A.y,A,B,C,A)",
     "if (A.y < 0.25f)\n"
     "{\n"
     "if (A.x < 0.25f)\n"
     "{\n"
     "r0.x = A.x;\n"
     "}\n"
     "if ((A.x >= 0.25f)&&(A.x < 0.5f))\n"
     "{\n"
     "r0.x = A.y;\n"
     "}\n"
     "if ((A.x >= 0.5f)&&(A.x < 0.75f))\n"
     "{\n"
     "r0.x = A.z;\n"
     "}\n"
     "if (A.x >= 0.75f)\n"
     "{\n"
     "r0.x = A.w;\n"
     "}\n"
     "}\n"
     "if ((A.y >= 0.25f)&&(A.y < 0.5f))\n"
     "{\n"
     "if (A.x < 0.25f)\n"
     "{\n"
     "r0.x = B.x;\n"
     "}\n"
     "if ((A.x >= 0.25f)&&(A.x < 0.5f))\n"
     "{\n"
     "r0.x = B.y;\n"
     "}\n"
     "if ((A.x >= 0.5f)&&(A.x < 0.75f))\n"
     "{\n"
     "r0.x = B.z;\n"
     "}\n"
     "if (A.x >= 0.75f)\n"
     "{\n"
     "r0.x = B.w;\n"
     "}\n"
     "}\n"
     "if ((A.y >= 0.5f)&&(A.y < 0.75f))\n"
     "{\n"
     "if (A.x < 0.25f)\n"
     "{\n"
     "r0.x = C.x;\n"
     "}\n"
     "if ((A.x >= 0.25f)&&(A.x < 0.5f))\n"
     "{\n"
     "r0.x = C.y;\n"
     "}\n"
     "if ((A.x >= 0.5f)&&(A.x < 0.75f))\n"
     "{\n"
     "r0.x = C.z;\n"
     "}\n"
     "if (A.x >= 0.75f)\n"
     "{\n"
     "r0.x = C.w;\n"
     "}\n"
     "}\n"
     "if (A.y >= 0.75f)\n"
     "{\n"
     "if (A.x < 0.25f)\n"
     "{\n"
     "r0.x = A.x;\n"
     "}\n"
     "if ((A.x >= 0.25f)&&(A.x < 0.5f))\n"
     "{\n"
     "r0.x = A.y;\n"
     "}\n"
     "if ((A.x >= 0.5f)&&(A.x < 0.75f))\n"
     "{\n"
     "r0.x = A.z;\n"
     "}\n"
     "if (A.x >= 0.75f)\n"
     "{\n"
     "r0.x = A.w;\n"
     "}\n"
     "}",
     "x", {0.5f, 0.0f, 0.0f, 0.0f}},
    {"b.x=QuarterInterpolate(A.x,A.y,A,B,C,A)",
     "if (A.y < 0.333f)\n"
     "{\n"
     "r1.y = (A.y)/0.333f;\n"
     "if (A.x < 0.333f)\n"
     "{\n"
     "r1.x = (A.x)/0.333f;\n"
     "r1.z = A.x + r1.y*(B.x - A.x);\n"
     "r1.w = A.y + r1.y*(B.y - A.y);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if ((A.x >= 0.333f)&&(A.x < 0.666f))\n"
     "{\n"
     "r1.x = (A.x-0.333f)/0.333f;\n"
     "r1.z = A.y + r1.y*(B.y - A.y);\n"
     "r1.w = A.z + r1.y*(B.z - A.z);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if (A.x >= 0.666f)\n"
     "{\n"
     "r1.x = (A.x-0.666f)/0.334f;\n"
     "r1.z = A.z + r1.y*(B.z - A.z);\n"
     "r1.w = A.w + r1.y*(B.w - A.w);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "}\n"
     "if ((A.y >= 0.333f)&&(A.y < 0.666f))\n"
     "{\n"
     "r1.y = (A.y-0.333f)/0.333f;\n"
     "if (A.x < 0.333f)\n"
     "{\n"
     "r1.x = (A.x)/0.333f;\n"
     "r1.z = B.x + r1.y*(C.x - B.x);\n"
     "r1.w = B.y + r1.y*(C.y - B.y);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if ((A.x >= 0.333f)&&(A.x < 0.666f))\n"
     "{\n"
     "r1.x = (A.x-0.333f)/0.333f;\n"
     "r1.z = B.y + r1.y*(C.y - B.y);\n"
     "r1.w = B.z + r1.y*(C.z - B.z);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if (A.x >= 0.666f)\n"
     "{\n"
     "r1.x = (A.x-0.666f)/0.334f;\n"
     "r1.z = B.z + r1.y*(C.z - B.z);\n"
     "r1.w = B.w + r1.y*(C.w - B.w);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "}\n"
     "if (A.y >= 0.666f)\n"
     "{\n"
     "r1.y = (A.y-0.666f)/0.334f;\n"
     "if (A.x < 0.333f)\n"
     "{\n"
     "r1.x = (A.x)/0.333f;\n"
     "r1.z = C.x + r1.y*(A.x - C.x);\n"
     "r1.w = C.y + r1.y*(A.y - C.y);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if ((A.x >= 0.333f)&&(A.x < 0.666f))\n"
     "{\n"
     "r1.x = (A.x-0.333f)/0.333f;\n"
     "r1.z = C.y + r1.y*(A.y - C.y);\n"
     "r1.w = C.z + r1.y*(A.z - C.z);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if (A.x >= 0.666f)\n"
     "{\n"
     "r1.x = (A.x-0.666f)/0.334f;\n"
     "r1.z = C.z + r1.y*(A.z - C.z);\n"
     "r1.w = C.w + r1.y*(A.w - C.w);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "}",
     nullptr, {}},
    {"b.x=QuarterInterpolateSin(A.x,A.y,C.x,A,B,C,A)",
     "if (A.y < 0.333f)\n"
     "{\n"
     "r1.y = (A.y)/0.333f;\n"
     "r1.y = r1.y - C.x*sin(r1.y * 6.2831853f);\n"
     "if (A.x < 0.333f)\n"
     "{\n"
     "r1.x = (A.x)/0.333f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = A.x + r1.y*(B.x - A.x);\n"
     "r1.w = A.y + r1.y*(B.y - A.y);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if ((A.x >= 0.333f)&&(A.x < 0.666f))\n"
     "{\n"
     "r1.x = (A.x-0.333f)/0.333f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = A.y + r1.y*(B.y - A.y);\n"
     "r1.w = A.z + r1.y*(B.z - A.z);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if (A.x >= 0.666f)\n"
     "{\n"
     "r1.x = (A.x-0.666f)/0.334f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = A.z + r1.y*(B.z - A.z);\n"
     "r1.w = A.w + r1.y*(B.w - A.w);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "}\n"
     "if ((A.y >= 0.333f)&&(A.y < 0.666f))\n"
     "{\n"
     "r1.y = (A.y-0.333f)/0.333f;\n"
     "r1.y = r1.y - C.x*sin(r1.y * 6.2831853f);\n"
     "if (A.x < 0.333f)\n"
     "{\n"
     "r1.x = (A.x)/0.333f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = B.x + r1.y*(C.x - B.x);\n"
     "r1.w = B.y + r1.y*(C.y - B.y);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if ((A.x >= 0.333f)&&(A.x < 0.666f))\n"
     "{\n"
     "r1.x = (A.x-0.333f)/0.333f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = B.y + r1.y*(C.y - B.y);\n"
     "r1.w = B.z + r1.y*(C.z - B.z);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if (A.x >= 0.666f)\n"
     "{\n"
     "r1.x = (A.x-0.666f)/0.334f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = B.z + r1.y*(C.z - B.z);\n"
     "r1.w = B.w + r1.y*(C.w - B.w);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "}\n"
     "if (A.y >= 0.666f)\n"
     "{\n"
     "r1.y = (A.y-0.666f)/0.334f;\n"
     "r1.y = r1.y - C.x*sin(r1.y * 6.2831853f);\n"
     "if (A.x < 0.333f)\n"
     "{\n"
     "r1.x = (A.x)/0.333f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = C.x + r1.y*(A.x - C.x);\n"
     "r1.w = C.y + r1.y*(A.y - C.y);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if ((A.x >= 0.333f)&&(A.x < 0.666f))\n"
     "{\n"
     "r1.x = (A.x-0.333f)/0.333f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = C.y + r1.y*(A.y - C.y);\n"
     "r1.w = C.z + r1.y*(A.z - C.z);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "if (A.x >= 0.666f)\n"
     "{\n"
     "r1.x = (A.x-0.666f)/0.334f;\n"
     "r1.x = r1.x - C.x*sin(r1.x * 6.2831853f);\n"
     "r1.z = C.z + r1.y*(A.z - C.z);\n"
     "r1.w = C.w + r1.y*(A.w - C.w);\n"
     "r0.x = r1.z + r1.x*(r1.w - r1.z);\n"
     "}\n"
     "}",
     nullptr, {}},
    {"b=RelativeToNormal(A,B)",
     "r2.xyz = float3( B.z, 0.0f, -B.x);\n"
     "r1.xyz = float3( B.y, -B.x, 0.0f);\n"
     "if ( length(r2.xyz) < length(r1.xyz) ) r2.xyz=r1.xyz;\n"
     "r2.w = 0.0f;\n"
     "r2 = normalize( r2 );\n"
     "r0.x = dot(A,r2);\n"
     "r1.xyz = cross( B.xyz , r2.xyz );\n"
     "r1.w = 0.0f;\n"
     "r0.y = dot(A,r1);\n"
     "r0.z = dot(A,B);\n"
     "r0.w = 0.0f;",
     "xyzw", {-0.166410044f, 0.208012566f, 1.45000005f, 0.0f}},
    {"b=NormalReflection(A,B,C)",
     "r0 = normalize( B - A );\n"
     "r0 = normalize( 2.0f * C - r0 );",
     nullptr, {}},
    {"b=ProcessShadowCoord(A)",
     "r1.w = 1.0f / A.w;\n"
     "r0.xy = A.xy * r1.ww;\n"
     "r0.xy = float2(0.5f,0.5f) + float2(0.5f,-0.5f) * r0.xy;",
     "xy", {0.625f, 0.25f, 0.0f, 0.0f}},
    {"b=EyePositionRelative(A,B,C)",
     "r1 = float4(-C.z,0.0f,C.x,0.0f);\n"
     "r2 = float4(C.y,-C.x,0.0f,0.0f);\n"
     "r3.xy = float2(-C.y,C.y);\n"
     "if ( r3.x < 0.0f ) r3.x = r3.y;\n"
     "r3.x = 1.0f - r3.x;\n"
     "if ( r3.x < 0.025f ) r1 = r2;\n"
     "r2.xyz = cross( C.xyz , r1.xyz );\n"
     "r3 = normalize( A - B );\n"
     "r0.z = dot(r3.xyz , C.xyz);\n"
     "r0.x = dot(r3.xyz , r1.xyz);\n"
     "r0.y = dot(r3.xyz , r2.xyz);\n"
     "r0.w = 0.0f;",
     "xyzw", {0.537852883f, -0.645423472f, -0.322711676f, 0.0f}},
    {"b=DisplacementOffset(A,B)",
     "r1.a = 0.08f * (A.a - 0.5f);\n"
     "r0.xy = r1.aa * B.xy;",
     "xy", {0.012f, 0.006f, 0.0f, 0.0f}},
    {"b=C b=AddDisplacementOffset(A,B)",
     "r0 = C;\n"
     "r1.a = 0.08f * (A.a - 0.5f);\n"
     "r0.x += r1.a * B.x;\n"
     "r0.y -= r1.a * B.y;",
     "xyzw", {0.312f, 0.594f, 0.9f, 0.5f}},
    {"b.x=CalculateShadowMappingIntegrate(A,B.x,0)",
     "r1 = float4(Tex0.sample(s0, A.xy));\n"
     "r1.x = dot(r1 , float4(1.0f/(256.0f*256.0f*256.0f), 1.0f/(256.0f*256.0f), 1.0f/256.0f, 1.0f));\n"
     "r1.x = ( B.x >= r1.x ) ? 0.0f : 1.0f;\n"
     "if (A.x < 0.001f) r1.x = 1.0f;\n"
     "if (A.y < 0.001f) r1.x = 1.0f;\n"
     "if (A.x > 0.999f) r1.x = 1.0f;\n"
     "if (A.y > 0.999f) r1.x = 1.0f;\n"
     "if (A.z < 0.001f) r1.x = 1.0f;\n"
     "r0.x = r1.x;",
     nullptr, {}},
    {"b.x=CalculateShadowMapping(A,B.x,0)",
     "r1 = float4(Tex0.sample(s0, A.xy));\n"
     "r1.x = dot(r1 , float4(1.0f/(256.0f*256.0f*256.0f), 1.0f/(256.0f*256.0f), 1.0f/256.0f, 1.0f));\n"
     "r1.x = ( B.x >= r1.x ) ? 1.0f : 0.0f;\n"
     "if (A.x < 0.001f) r1.x = 0.0f;\n"
     "if (A.y < 0.001f) r1.x = 0.0f;\n"
     "if (A.x > 0.999f) r1.x = 0.0f;\n"
     "if (A.y > 0.999f) r1.x = 0.0f;\n"
     "if (A.z < 0.001f) r1.x = 0.0f;\n"
     "r0.x = r1.x;",
     nullptr, {}},
    {"b=C b.x=BoundsViewIntegrate(A)",
     "r0 = C;\n"
     "if (A.x < 0.001f) r0.x = 1.0f;\n"
     "if (A.y < 0.001f) r0.x = 1.0f;\n"
     "if (A.x > 0.999f) r0.x = 1.0f;\n"
     "if (A.y > 0.999f) r0.x = 1.0f;\n"
     "if (A.z < 0.001f) r0.x = 1.0f;",
     "xyzw", {0.3f, 0.6f, 0.9f, 0.5f}},
    {"b=C b.x=BoundsViewAffect(A)",
     "r0 = C;\n"
     "if (A.x < 0.001f) r0.x = 0.0f;\n"
     "if (A.y < 0.001f) r0.x = 0.0f;\n"
     "if (A.x > 0.999f) r0.x = 0.0f;\n"
     "if (A.y > 0.999f) r0.x = 0.0f;\n"
     "if (A.z < 0.001f) r0.x = 0.0f;",
     "xyzw", {0.3f, 0.6f, 0.9f, 0.5f}},
    {"b=BoundsView(A)",
     "r0.w = 1.0f;\n"
     "if (A.x < 0.001f) r0.w = 0.0f;\n"
     "if (A.y < 0.001f) r0.w = 0.0f;\n"
     "if (A.x > 0.999f) r0.w = 0.0f;\n"
     "if (A.y > 0.999f) r0.w = 0.0f;\n"
     "if (A.z < 0.001f) r0.w = 0.0f;",
     "w", {0.0f, 0.0f, 0.0f, 1.0f}},
    {"b.xy=ScaleToSecondary(A.xy)",
     "r0.xy = float2(0.5f,0.5f) + float2(0.5f,-0.5f) * A.xy;",
     "xy", {0.6f, 0.3f, 0.0f, 0.0f}},
    {"b.xyz=SecondarySign()",
     "r0.xyz = float3(-1.0,-1.0,-1.0);",
     "xyz", {-1.0f, -1.0f, -1.0f, 0.0f}},
    {"b=sample(0,A)",
     "r0 = float4(Tex0.sample(s0, A.xy));",
     nullptr, {}},
    {"b=sample(1,A.xy)",
     "r0 = float4(Tex1.sample(s1, A.xy));",
     nullptr, {}},
    {"b.xyz=sample.xyz(0,A)",
     "r1 = float4(Tex0.sample(s0, A.xy));\n"
     "r0.xyz = r1.xyz;",
     nullptr, {}},
    {"b=sampleLOD(0,A)",
     "r0 = float4(Tex0.sample(s1, A.xy));",
     nullptr, {}},
    {"b=samplehalf(0,A)",
     "r0 = float4(Tex0.sample(s0, A.xy));\n"
     "r0.xyz = 2.0f * r0.xyz - float3(1.0f,1.0f,1.0f);",
     nullptr, {}},
    {"b=samplehalf.xyz(0,A)",
     "r0 = float4(Tex0.sample(s0, A.xy));\n"
     "r0.xyz = 2.0f * r0.xyz - float3(1.0f,1.0f,1.0f);",
     nullptr, {}},
    {"b=samplehalf16(0,A)",
     "r0 = float4(Tex0.sample(s0, A.xy));\n"
     "r0.x = 2.0f * r0.x - 1.0f;\n"
     "r0.y = 2.0f*(255.0f * r0.z + r0.y)/255.0f - 1.0f;\n"
     "r0.zw = float2(0.0f,0.0f);",
     nullptr, {}},
    {"b=samplesecondary(0,A)",
     "r1.xy = A.xy;\n"
     "r1.y = 1.0 - r1.y;\n"
     "r0 = float4(Tex0.sample(s0, r1.xy));",
     nullptr, {}},
    {"b=samplesecondaryhalf(0,A)",
     "r1.xy = A.xy;\n"
     "r1.y = 1.0 - r1.y;\n"
     "r0 = float4(Tex0.sample(s0, r1.xy));\n"
     "r0 = 2.0f * r0 - float4(1.0f,1.0f,1.0f,1.0f);",
     nullptr, {}},
    {"b=samplesecondaryhalf16(0,A)",
     "r1.xy = A.xy;\n"
     "r1.y = 1.0 - r1.y;\n"
     "r0 = float4(Tex0.sample(s0, r1.xy));\n"
     "r0.x = 2.0f * r0.x - 1.0f;\n"
     "r0.y = 2.0f*(255.0f * r0.z + r0.y)/255.0f - 1.0f;\n"
     "r0.zw = float2(0.0f,0.0f);",
     nullptr, {}},
    {"b=sampleVS(0,A)",
     "r0 = float4(VTex0.sample(s0, A.xy));",
     nullptr, {}},
    {"b=sampleVShalf(0,A)",
     "r0 = float4(VTex0.sample(s0, A.xy));\n"
     "r0 = 2.0f * r0 - float4(1.0f,1.0f,1.0f,1.0f);",
     nullptr, {}},
    {"b=sampleVShalf16(0,A)",
     "r0 = float4(VTex0.sample(s0, A.xy));\n"
     "r0.x = 2.0f * r0.x - 1.0f;\n"
     "r0.y = 2.0f*(255.0f * r0.z + r0.y)/255.0f - 1.0f;\n"
     "r0.zw = float2(0.0f,0.0f);",
     nullptr, {}},
    {"b=sampleVShalf.xy(0,A)",
     "r0 = float4(VTex0.sample(s0, A.xy));\n"
     "r0.xy = 2.0f * r0.xy - float2(1.0f,1.0f);",
     nullptr, {}},
    {"b=samplesecondaryVS(0,A)",
     "r1.xy = A.xy;\n"
     "r1.y = 1.0 - r1.y;\n"
     "r0 = float4(VTex0.sample(s0, r1.xy));",
     nullptr, {}},
    {"b=samplesecondaryVShalf(0,A)",
     "r1.xy = A.xy;\n"
     "r1.y = 1.0 - r1.y;\n"
     "r0 = float4(VTex0.sample(s0, r1.xy));\n"
     "r0 = 2.0f * r0 - float4(1.0f,1.0f,1.0f,1.0f);",
     nullptr, {}},
    {"b=samplesecondaryVShalf16(0,A)",
     "r1.xy = A.xy;\n"
     "r1.y = 1.0 - r1.y;\n"
     "r0 = float4(VTex0.sample(s0, r1.xy));\n"
     "r0.x = 2.0f * r0.x - 1.0f;\n"
     "r0.y = 2.0f*(255.0f * r0.z + r0.y)/255.0f - 1.0f;\n"
     "r0.zw = float2(0.0f,0.0f);",
     nullptr, {}},
    {"b=sampleVSOffset(0,A.xy,B.xy)",
     "r1.xy = (A.xy+float2(0.5f,0.5f)) * B.xy;\n"
     "r0 = float4(VTex0.sample(s0, r1.xy));",
     nullptr, {}},
    {"b=sampleVSOffsetClamp(0,A.xy,B.xy)",
     "r1.xy = (A.xy+float2(0.5f,0.5f)) * B.xy;\n"
     "r1.x = clamp(r1.x, 0.0f, 1.0f);\n"
     "r1.y = clamp(r1.y, 0.0f, 1.0f);\n"
     "r0 = float4(VTex0.sample(s0, r1.xy));",
     nullptr, {}},
    {"b=fsrEASU(A)",
     "{\n"
     "FsrEasuCon(SIZETEX.x,SIZETEX.y,SIZETEX.x,SIZETEX.y,SIZEDEST.x,SIZEDEST.y);\n"
     "AU2 gxy = AU2(A.xy * SIZEDEST.xy);\n"
     "AF3 col = FsrEasuF(gxy);\n"
     "r0 = float4(col.xyz,1.0f);\n"
     "}",
     nullptr, {}},
    {"b=fsrRCAS(B.x,A)",
     "{\n"
     "FsrRcasCon(B.x);\n"
     "AU2 gxy = AU2(A.xy * SIZEDEST.xy);\n"
     "AF3 col = FsrRcasF(gxy);\n"
     "r0 = float4(col.xyz,1.0f);\n"
     "}",
     nullptr, {}},
    {"b=gatherRed(0,A)",
     "{\n"
     "float4 gth;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(-0.5,0.5);\n"
     "r0.x = Tex0.sample(s1, gth.xy * SIZETEX.zw).r;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(0.5,0.5);\n"
     "r0.y = Tex0.sample(s1, gth.xy * SIZETEX.zw).r;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(0.5,-0.5);\n"
     "r0.z = Tex0.sample(s1, gth.xy * SIZETEX.zw).r;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(-0.5,-0.5);\n"
     "r0.w = Tex0.sample(s1, gth.xy * SIZETEX.zw).r;\n"
     "}",
     nullptr, {}},
    {"b=gatherGreen(0,A)",
     "{\n"
     "float4 gth;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(-0.5,0.5);\n"
     "r0.x = Tex0.sample(s1, gth.xy * SIZETEX.zw).g;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(0.5,0.5);\n"
     "r0.y = Tex0.sample(s1, gth.xy * SIZETEX.zw).g;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(0.5,-0.5);\n"
     "r0.z = Tex0.sample(s1, gth.xy * SIZETEX.zw).g;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(-0.5,-0.5);\n"
     "r0.w = Tex0.sample(s1, gth.xy * SIZETEX.zw).g;\n"
     "}",
     nullptr, {}},
    {"b=gatherBlue(0,A)",
     "{\n"
     "float4 gth;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(-0.5,0.5);\n"
     "r0.x = Tex0.sample(s1, gth.xy * SIZETEX.zw).b;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(0.5,0.5);\n"
     "r0.y = Tex0.sample(s1, gth.xy * SIZETEX.zw).b;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(0.5,-0.5);\n"
     "r0.z = Tex0.sample(s1, gth.xy * SIZETEX.zw).b;\n"
     "gth.xy = floor(A.xy * SIZETEX.xy) + float2(-0.5,-0.5);\n"
     "r0.w = Tex0.sample(s1, gth.xy * SIZETEX.zw).b;\n"
     "}",
     nullptr, {}},
};
