// The render API's 45 built-in effects: their holders, their texts in the
// engine's effect language and the table that ties them together.
#include "render/api/builtin_effects.h"

#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "render/api/api.h"

CVertexBuffer effect_hll_diffuse;
CVertexBuffer effect_hll_diffuse_alphatest;
CVertexBuffer effect_hll_diffuse_model;
CVertexBuffer effect_hll_diffuse_alphatest_model;
CVertexBuffer effect_hll_diffuse_nomap;
CVertexBuffer effect_hll_quads;
CVertexBuffer effect_hll_quads_blend;
CVertexBuffer effect_hll_quads_snd;
CVertexBuffer effect_hll_quads_alphatest;
CVertexBuffer effect_hll_quad2;
CVertexBuffer effect_hll_quadblur;
CVertexBuffer effect_hll_quadbump;
CVertexBuffer effect_hll_quadspec;
CVertexBuffer effect_hll_quadglow;
CVertexBuffer effect_hll_quadglow2;
CVertexBuffer effect_hll_multi00;
CVertexBuffer effect_hll_multi00_at;
CVertexBuffer effect_hll_multi01;
CVertexBuffer effect_hll_multi01_at;
CVertexBuffer effect_hll_multi10;
CVertexBuffer effect_hll_multi10_at;
CVertexBuffer effect_hll_multi11;
CVertexBuffer effect_hll_multi11_at;
CVertexBuffer effect_hll_TNL_morph;
CVertexBuffer effect_hll_TNL_specular_morph;
CVertexBuffer effect_hll_TNL_morph_alphatest;
CVertexBuffer effect_hll_TNL_specular_morph_alphatest;
CVertexBuffer effect_hll_TNL;
CVertexBuffer effect_hll_TNL_skinned;
CVertexBuffer effect_hll_TNL_alphatest;
CVertexBuffer effect_hll_TNL_specular;
CVertexBuffer effect_hll_TNL_specular_alphatest;
CVertexBuffer effect_hll_stencil_simple;
CVertexBuffer effect_hll_stencil_alternative;
CVertexBuffer effect_hll_stencil_simple_morph;
CVertexBuffer effect_hll_stencil_alternative_morph;
CVertexBuffer effect_hll_envmap1;
CVertexBuffer effect_hll_envmap1_morph;
CVertexBuffer effect_hll_envmap2;
CVertexBuffer effect_hll_envmap2_morph;
CVertexBuffer effect_hll_bump_mapping;
CVertexBuffer effect_hll_bump_mapping_s;
CVertexBuffer effect_hll_bump_mapping_anim;
CVertexBuffer effect_hll_bump_mapping_displacement;
CVertexBuffer effect_hll_bump_mapping_displacement_s;
CVertexBuffer effect_hll_point_cloud;

namespace {

// Pieces shared by several texts. Texture declarations come in stage order,
// so a texture's place in the pixel function is its stage.

#define FX_QUAD_STAGES                                                        \
  "\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n"

#define FX_QUAD_VERTEX                                                        \
  "\t[POSITION]\n\t\toPos = iPos *4 PROJ;\n"                                   \
  "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"                                    \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"

// ---------------------------------------------------------------- meshes

#define FX_DIFFUSE(defines, position, shader)                                 \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"                                       \
  "[DEFINES]\n\tTEXTURE Tex;\n" defines                                        \
  "[TECHNIQUE]\n[PASS0]\n"                                                     \
  "\t[POSITION]\n" position                                                    \
  "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"                                    \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                           \
  "\t[SHADER]\n\t\tc = sample(0,Tex0);\n" shader "\t\tOut = c * Diffuse;\n"    \
  "\t[RENDER_STATE]\n" FX_QUAD_STAGES "[END]\n"

#define FX_WORLD_DEFINES "\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
#define FX_WORLD_POSITION "\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
#define FX_MODEL_DEFINES "\tMATRIX MODEL;\n"
#define FX_MODEL_POSITION "\t\toPos = iPos *4 MODEL;\n"
#define FX_DISCARD_LOW_ALPHA "\t\tif (c.w<0.0625) discard;\n"

const char fx_diffuse[] = FX_DIFFUSE(FX_WORLD_DEFINES, FX_WORLD_POSITION, "");
const char fx_diffuse_alphatest[] = FX_DIFFUSE(FX_WORLD_DEFINES, FX_WORLD_POSITION, FX_DISCARD_LOW_ALPHA);
const char fx_diffuse_model[] = FX_DIFFUSE(FX_MODEL_DEFINES, FX_MODEL_POSITION, "");
const char fx_diffuse_alphatest_model[] = FX_DIFFUSE(FX_MODEL_DEFINES, FX_MODEL_POSITION, FX_DISCARD_LOW_ALPHA);

const char fx_diffuse_nomap[] = R"([VERTEXFORMAT]
	XYZ DIFFUSE
[DEFINES]
	MATRIX MODEL;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 MODEL;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[SHADER]
		Out = Diffuse;
[END]
)";

// ---------------------------------------------------------------- 2D quads

#define FX_QUADS(defines, vertex, shader)                                     \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"                                       \
  "[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX PROJ;\n" defines                        \
  "[TECHNIQUE]\n[PASS0]\n" FX_QUAD_VERTEX vertex                               \
  "\t[SHADER]\n\t\tc = sample(0,Tex0);\n" shader "\t\tOut = c;\n"              \
  "\t[RENDER_STATE]\n" FX_QUAD_STAGES "[END]\n"

// "ALPHA" is a vertex parameter: its x reaches the pixel stage in set 1.
#define FX_ALPHA_DEFINES "\tVECTOR ALPHA;\n"
#define FX_ALPHA_ALONG "\t[MAPPING1]\n\t\toTexture1 = ALPHA;\n"

// Quads of a white texture batched with another texture's carry texture
// coordinates of WHITE_QUAD_MARK: they take the vertex colour, as a white
// texel times the colour would give.
#define FX_TEXT_OF(x) #x
#define FX_TEXT(x) FX_TEXT_OF(x)
#define FX_QUAD_WHITE "\t\tif (Tex0.x<" FX_TEXT(QOR_WHITE_QUAD_BELOW) ") c = Diffuse;\n"
#define FX_QUAD_WHITE_RGB "\t\tif (Tex0.x<" FX_TEXT(QOR_WHITE_QUAD_BELOW) ") c.xyz = Diffuse.xyz;\n"

const char fx_quads[] = FX_QUADS("", "", "\t\tc = c * Diffuse;\n" FX_QUAD_WHITE);
const char fx_quads_blend[] = FX_QUADS("", "", "\t\tc.xyz = c.xyz * Diffuse.xyz;\n" FX_QUAD_WHITE_RGB "\t\tc.w = 1.0;\n");
const char fx_quads_alphatest[] = FX_QUADS(FX_ALPHA_DEFINES, FX_ALPHA_ALONG,
                                           "\t\tc = c * Diffuse;\n" FX_QUAD_WHITE "\t\tif (c.w<Tex1.x) discard;\n");

const char fx_quad2[] = R"([VERTEXFORMAT]
	XYZ DIFFUSE TEX0 TEX1
[DEFINES]
	TEXTURE Tex;
	TEXTURE Tex2;
	MATRIX PROJ;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 PROJ;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[MAPPING1]
		oTexture1.xy = iTexture1.xy;
	[SHADER]
		c = sample(0,Tex0);
		c2 = sample(1,Tex1);
		c = c * c2;
		Out = c * Diffuse;
	[RENDER_STATE]
		Texture[0] Tex
		TextureCoordinate[0] TexCoo0
		Texture[1] Tex2
		TextureCoordinate[1] TexCoo1
[END]
)";

#define FX_FOUR_SETS(defines, stages, shader)                                 \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0 TEX1 TEX2 TEX3\n"                        \
  "[DEFINES]\n" defines "\tMATRIX PROJ;\n"                                     \
  "[TECHNIQUE]\n[PASS0]\n" FX_QUAD_VERTEX                                      \
  "\t[MAPPING1]\n\t\toTexture1.xy = iTexture1.xy;\n"                           \
  "\t[MAPPING2]\n\t\toTexture2.xy = iTexture2.xy;\n"                           \
  "\t[MAPPING3]\n\t\toTexture3.xy = iTexture3.xy;\n"                           \
  "\t[SHADER]\n" shader "\t[RENDER_STATE]\n" stages "[END]\n"

const char fx_quadblur[] = FX_FOUR_SETS("\tTEXTURE Tex;\n", FX_QUAD_STAGES, R"(		c = sample(0,Tex0);
		c = c + sample(0,Tex1);
		c = c + sample(0,Tex2);
		c = c + sample(0,Tex3);
		c = c * Diffuse;
		c.w = 1.0;
		Out = c;
)");

// The signed dot product of two texels, each mapped from 0..1 to -1..1.
#define FX_SIGNED_DOT(k, a, b)                                                \
  "\t\t" a " = " a " * 2.0;\n\t\t" a " = " a " - 1.0;\n"                       \
  "\t\t" b " = " b " * 2.0;\n\t\t" b " = " b " - 1.0;\n"                       \
  "\t\t" k " = " a " | " b ";\n"

const char fx_quadbump[] = FX_FOUR_SETS(
    "\tTEXTURE Colors;\n\tTEXTURE Bump;\n\tTEXTURE Vectors;\n\tTEXTURE Tex;\n",
    "\t\tTexture[0] Colors\n\t\tTexture[1] Bump\n\t\tTexture[2] Vectors\n\t\tTexture[3] Tex\n",
    "\t\tcol = sample(0,Tex0);\n\t\tb = sample(1,Tex1);\n\t\tv = sample(2,Tex2);\n"
    "\t\tc = sample(3,Tex3);\n" FX_SIGNED_DOT("k", "b", "v") R"(		c.xyz = c.xyz * k.x;
		c.xyz = c.xyz * 2.0;
		c.xyz = c.xyz * col.xyz;
		c.xyz = c.xyz * Diffuse.xyz;
		c.w = Diffuse.w;
		Out = c;
)");

const char fx_quadspec[] = R"([VERTEXFORMAT]
	XYZ DIFFUSE TEX0 TEX1
[DEFINES]
	TEXTURE Bump;
	TEXTURE Vectors;
	MATRIX PROJ;
[TECHNIQUE]
[PASS0]
	[POSITION]
		oPos = iPos *4 PROJ;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[MAPPING1]
		oTexture1.xy = iTexture1.xy;
	[SHADER]
		b = sample(0,Tex0);
		b.xy = b.xy * 2.0;
		b.xy = b.xy - 1.0;
		m.xy = b.xy * 0.15;
		m.xy = Tex1.xy + m.xy;
		c = sample(1,m.xy);
		c.w = Diffuse.w;
		Out = c;
	[RENDER_STATE]
		Texture[0] Bump
		TextureCoordinate[0] TexCoo0
		Texture[1] Vectors
		TextureCoordinate[1] TexCoo1
[END]
)";

// The glow: rings of four texels, scaled towards the corner by PARAM.x per
// step (PARAM.w for y), weighted by PARAM.z and fading as s.x runs from 0 to
// 1 in steps of PARAM.y. s holds x, the step number and the two scales; the
// loop stops after 64 steps whatever PARAM.y holds.
#define FX_GLOW(texel)                                                        \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"                                       \
  "[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX PROJ;\n\tVECTOR ALPHA;\n\tPSVECTOR PARAM;\n" \
  "[TECHNIQUE]\n[PASS0]\n" FX_QUAD_VERTEX FX_ALPHA_ALONG                       \
  "\t[SHADER]\n"                                                               \
  "\t\tres = vec4(0.0,0.0,0.0,0.0);\n"                                         \
  "\t\ts.xyzw = 0.0;\n"                                                        \
  "\t\twhile (s.x<1.0);\n"                                                     \
  "\t\t\ts.z = PARAM.x * s.y;\n"                                               \
  "\t\t\ts.w = s.z * PARAM.w;\n"                                               \
  "\t\t\tk.xy = 1.0 - s.zw;\n"                                                 \
  "\t\t\td.xy = Tex0.xy * k.xy;\n"                                             \
  "\t\t\te.xy = d.xy + s.zw;\n"                                                \
  "\t\t\tt = sample(0,e.xy);\n" texel "\t\t\tc = t;\n"                         \
  "\t\t\te.x = d.x;\n\t\t\te.y = d.y + s.w;\n"                                 \
  "\t\t\tt = sample(0,e.xy);\n" texel "\t\t\tc = c + t;\n"                     \
  "\t\t\te.x = d.x + s.z;\n\t\t\te.y = d.y;\n"                                 \
  "\t\t\tt = sample(0,e.xy);\n" texel "\t\t\tc = c + t;\n"                     \
  "\t\t\tt = sample(0,d.xy);\n" texel "\t\t\tc = c + t;\n"                     \
  "\t\t\tk.x = 1.0 - s.x;\n"                                                   \
  "\t\t\tk.x = k.x * PARAM.z;\n"                                               \
  "\t\t\tc = c * k.x;\n"                                                       \
  "\t\t\tres = res + c;\n"                                                     \
  "\t\t\ts.x = s.x + PARAM.y;\n"                                               \
  "\t\t\ts.y = s.y + 1.0;\n"                                                   \
  "\t\t\tif (s.y>63.5) break;\n"                                               \
  "\t\tendwhile;\n"                                                            \
  "\t\tres.w = 1.0;\n"                                                         \
  "\t\tOut = res;\n"                                                           \
  "\t[RENDER_STATE]\n" FX_QUAD_STAGES "[END]\n"

const char fx_quadglow[] = FX_GLOW("");
const char fx_quadglow2[] = FX_GLOW("\t\t\tt = t * t;\n");

// ---------------------------------------------------------------- two textures

#define FX_MULTI(defines, along, shader)                                      \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0 TEX1\n"                                  \
  "[DEFINES]\n\tTEXTURE Tex1;\n\tTEXTURE Tex2;\n\tMATRIX MODEL;\n" defines     \
  "[TECHNIQUE]\n[PASS0]\n"                                                     \
  "\t[POSITION]\n\t\toPos = iPos *4 MODEL;\n"                                  \
  "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"                                    \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                           \
  "\t[MAPPING1]\n\t\toTexture1.xy = iTexture1.xy;\n" along                     \
  "\t[SHADER]\n\t\tc1 = sample(0,Tex0);\n\t\tc2 = sample(1,Tex1);\n" shader    \
  "\t\tOut = c;\n"                                                             \
  "\t[RENDER_STATE]\n"                                                         \
  "\t\tTexture[0] Tex1\n\t\tTextureCoordinate[0] TexCoo0\n"                    \
  "\t\tTexture[1] Tex2\n\t\tTextureCoordinate[1] TexCoo1\n[END]\n"

// "ALPHA" reaches the pixel stage in set 2.
#define FX_MULTI_AT(shader)                                                   \
  FX_MULTI(FX_ALPHA_DEFINES, "\t[MAPPING2]\n\t\toTexture2 = ALPHA;\n",         \
           shader "\t\tif (c.w<Tex2.x) discard;\n")

#define FX_C1_C2 "\t\tc = c1 * c2;\n"
#define FX_C1_DIFFUSE_C2 "\t\tc = c1 * Diffuse;\n\t\tc = c + c2;\n"
#define FX_C1_PLUS_DIFFUSE_C2 "\t\tc = c1 + Diffuse;\n\t\tc = c * c2;\n"
#define FX_C1_DIFFUSE_PLUS_C2 "\t\tc = c1 + Diffuse;\n\t\tc = c + c2;\n"

const char fx_multi00[] = FX_MULTI("", "", FX_C1_C2 "\t\tc.xyz = c.xyz * Diffuse.xyz;\n");
const char fx_multi00_at[] = FX_MULTI_AT(FX_C1_C2 "\t\tc = c * Diffuse;\n");
const char fx_multi01[] = FX_MULTI("", "", FX_C1_DIFFUSE_C2);
const char fx_multi01_at[] = FX_MULTI_AT(FX_C1_DIFFUSE_C2);
const char fx_multi10[] = FX_MULTI("", "", FX_C1_PLUS_DIFFUSE_C2);
const char fx_multi10_at[] = FX_MULTI_AT(FX_C1_PLUS_DIFFUSE_C2);
const char fx_multi11[] = FX_MULTI("", "", FX_C1_DIFFUSE_PLUS_C2);
const char fx_multi11_at[] = FX_MULTI_AT(FX_C1_DIFFUSE_PLUS_C2);

// ---------------------------------------------------------------- lit meshes

#define FX_LIGHT_DEFINES(i) "\tVECTOR LIGHT" #i ";\n\tVECTOR COUL" #i ";\n"
#define FX_LIT_DEFINES                                                        \
  "\tTEXTURE Tex;\n" FX_WORLD_DEFINES FX_LIGHT_DEFINES(1) FX_LIGHT_DEFINES(2)  \
  FX_LIGHT_DEFINES(3) FX_LIGHT_DEFINES(4) FX_LIGHT_DEFINES(5)                  \
  FX_LIGHT_DEFINES(6) FX_LIGHT_DEFINES(7) FX_LIGHT_DEFINES(8)                  \
  "\tVECTOR AMBIENT;\n"

// pointlight: one light's colour on a world position and normal, not below 0.
// specterm: R . L times the light's alpha, not below 0, for a reflected
// direction R. specular: that raised to POWER.x.
#define FX_LIT_FUNCTIONS                                                      \
  "[FUNCTIONS]\n"                                                              \
  "\tpointlight(float4 p, float4 n, float4 l, float4 c)\n\t{\n"                \
  "\t\td = l - p;\n\t\td = normalize(d);\n\t\tk = n | d;\n"                    \
  "\t\tr = c * k.x;\n\t\tr = max(r, 0.0);\n\t\tr;\n\t};\n"

#define FX_SPEC_FUNCTIONS                                                     \
  "\tspecterm(float4 q, float4 p, float4 l, float4 c)\n\t{\n"                  \
  "\t\td = l - p;\n\t\td = normalize(d);\n\t\tk = q | d;\n"                    \
  "\t\tk.x = k.x * c.w;\n\t\tk.x = max(k.x, 0.0);\n\t\tk;\n\t};\n"             \
  "\tspecular(float4 q, float4 p, float4 l, float4 c)\n\t{\n"                  \
  "\t\tk = specterm(q, p, l, c);\n\t\tk.x = pow(k.x, POWER.x);\n\t\tk;\n\t};\n"

#define FX_LIGHT_TERM(i) "\t\td = d + pointlight(P, N, LIGHT" #i ", COUL" #i ");\n"
#define FX_LIT_DIFFUSE                                                        \
  "\t[DIFFUSE]\n\t\td = pointlight(P, N, LIGHT1, COUL1);\n"                    \
  FX_LIGHT_TERM(2) FX_LIGHT_TERM(3) FX_LIGHT_TERM(4) FX_LIGHT_TERM(5)          \
  FX_LIGHT_TERM(6) FX_LIGHT_TERM(7) FX_LIGHT_TERM(8)                           \
  "\t\td = max(d, AMBIENT);\n\t\toDiffuse = d;\n"

// R = normalise(2N + normalise(CAMERA - P)), left in q.
#define FX_REFLECTED                                                          \
  "\t\tq = CAMERA - P;\n\t\tq = normalize(q);\n\t\tq = q + N;\n"               \
  "\t\tq = q + N;\n\t\tq = normalize(q);\n"

#define FX_SPEC_TERM(fn, i) "\t\tt = " fn "(q, P, LIGHT" #i ", COUL" #i ");\n\t\ts.x = s.x + t.x;\n"
#define FX_SPEC_SUM(fn)                                                       \
  "\t\ts = " fn "(q, P, LIGHT1, COUL1);\n" FX_SPEC_TERM(fn, 2)                 \
  FX_SPEC_TERM(fn, 3) FX_SPEC_TERM(fn, 4) FX_SPEC_TERM(fn, 5)                  \
  FX_SPEC_TERM(fn, 6) FX_SPEC_TERM(fn, 7) FX_SPEC_TERM(fn, 8)

#define FX_SPEC_EACH                                                          \
  "\t[SPECULAR]\n" FX_REFLECTED FX_SPEC_SUM("specular")                        \
  "\t\ts.x = saturate(s.x);\n\t\toSpecular = s.xxxx;\n"
#define FX_SPEC_ONCE                                                          \
  "\t[SPECULAR]\n" FX_REFLECTED FX_SPEC_SUM("specterm")                        \
  "\t\ts.x = pow(s.x, POWER.x);\n\t\ts.x = saturate(s.x);\n\t\toSpecular = s.xxxx;\n"

#define FX_STATIC_POSITION                                                    \
  "\t[POSITION]\n" FX_WORLD_POSITION "\t\tN = iNorm *3 WORLD;\n"
#define FX_MORPH_POSITION                                                     \
  "\t[POSITION]\n"                                                             \
  "\t\tP = iPos2 - iPos;\n\t\tP = P * Interpolant.x;\n\t\tP = P + iPos;\n"     \
  "\t\tN.xyz = iNorm2.xyz - iNorm.xyz;\n\t\tN.xyz = N.xyz * Interpolant.x;\n"     \
  "\t\tN.xyz = N.xyz + iNorm.xyz;\n\t\tN.w = 0.0;\n"  \
  "\t\tP = P *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n\t\tN = N *3 WORLD;\n"

#define FX_TNL(format, defines, functions, position, specular, shader)        \
  "[VERTEXFORMAT]\n\t" format "\n"                                             \
  "[DEFINES]\n" FX_LIT_DEFINES defines FX_LIT_FUNCTIONS functions              \
  "[TECHNIQUE]\n[PASS0]\n" position FX_LIT_DIFFUSE specular                    \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                           \
  "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n"    \
  shader "\t\tOut = c;\n"                                                      \
  "\t[RENDER_STATE]\n" FX_QUAD_STAGES "[END]\n"

#define FX_TNL_STATIC(defines, functions, specular, shader)                   \
  FX_TNL("XYZ NORMAL TEX0", defines, functions, FX_STATIC_POSITION, specular, shader)
#define FX_TNL_MORPH(defines, functions, specular, shader)                    \
  FX_TNL("MORPH", "\tVECTOR Interpolant;\n" defines, functions, FX_MORPH_POSITION, specular, shader)

#define FX_SPEC_DEFINES "\tVECTOR CAMERA;\n\tVECTOR POWER;\n"
#define FX_ADD_SPECULAR "\t\tc.xyz = c.xyz + Specular.xyz;\n"
#define FX_ALPHA_DISCARD "\t\tif (c.w<ALPHA.x) discard;\n"
#define FX_PS_ALPHA "\tPSVECTOR ALPHA;\n"

const char fx_tnl[] = FX_TNL_STATIC("", "", "", "");
// Skinned: the position and normal blended by four bones of the BONES
// palette (the tree's bone matrices), then placed by WORLD.
#define FX_SKINNED_POSITION                                                   \
  "\t[POSITION]\n\t\tq = WeightedCalculate(iPos,BONES);\n"                    \
  "\t\tP = q *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"                           \
  "\t\tm = WeightedNormalCalculate(iNorm,BONES);\n\t\tN = m *3 WORLD;\n"
const char fx_tnl_skinned[] =
    FX_TNL("XYZ NORMAL TEX0 BLEND", "\tMATRIX BONES[256];\n", "", FX_SKINNED_POSITION, "", "");
const char fx_tnl_alphatest[] = FX_TNL_STATIC(FX_PS_ALPHA, "", "", FX_ALPHA_DISCARD);
const char fx_tnl_specular[] = FX_TNL_STATIC(FX_SPEC_DEFINES, FX_SPEC_FUNCTIONS, FX_SPEC_EACH, FX_ADD_SPECULAR);
const char fx_tnl_specular_alphatest[] =
    FX_TNL_STATIC(FX_SPEC_DEFINES FX_PS_ALPHA, FX_SPEC_FUNCTIONS, FX_SPEC_EACH, FX_ADD_SPECULAR FX_ALPHA_DISCARD);
const char fx_tnl_morph[] = FX_TNL_MORPH("", "", "", "");
const char fx_tnl_morph_alphatest[] = FX_TNL_MORPH(FX_PS_ALPHA, "", "", FX_ALPHA_DISCARD);
const char fx_tnl_specular_morph[] = FX_TNL_MORPH(FX_SPEC_DEFINES, FX_SPEC_FUNCTIONS, FX_SPEC_ONCE, FX_ADD_SPECULAR);
const char fx_tnl_specular_morph_alphatest[] =
    FX_TNL_MORPH(FX_SPEC_DEFINES FX_PS_ALPHA, FX_SPEC_FUNCTIONS, FX_SPEC_ONCE, FX_ADD_SPECULAR FX_ALPHA_DISCARD);

// ---------------------------------------------------------------- shadow volumes

// The vertex moves away from "Light" by VAR.x times its first coordinate
// when its normal faces away (N . u below VAR.y). No pixel section: the
// pass draws the plain colour of the render-state route.
#define FX_STENCIL(format, defines, position, near)                           \
  "[VERTEXFORMAT]\n\t" format "\n"                                             \
  "[DEFINES]\n\tVECTOR Light;\n\tVECTOR VAR;\n" FX_WORLD_DEFINES defines       \
  "[TECHNIQUE]\n[PASS0]\n" position                                            \
  "\t\tu = P - Light;\n\t\tu = normalize(u);\n\t\tk = N | u;\n"                \
  "\t\te.x = 0.0;\n"                                                           \
  "\t\tif (k.x<VAR.y) e.x = iTexture0.x * VAR.x;\n"                            \
  "\t\tu = u * e.x;\n\t\tP = P + u;\n" near                                    \
  "\t\toPos = P *4 VIEWPROJ;\n[END]\n"

#define FX_STENCIL_STATIC_POSITION                                            \
  "\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\tN = iNorm *3 WORLD;\n"
#define FX_STENCIL_MORPH_POSITION                                             \
  "\t[POSITION]\n"                                                             \
  "\t\tP = iPos2 - iPos;\n\t\tP = P * Interpolant.x;\n\t\tP = P + iPos;\n"     \
  "\t\tN.xyz = iNorm2.xyz - iNorm.xyz;\n\t\tN.xyz = N.xyz * Interpolant.x;\n"     \
  "\t\tN.xyz = N.xyz + iNorm.xyz;\n\t\tN.w = 0.0;\n"  \
  "\t\tP = P *4 WORLD;\n\t\tN = N *3 WORLD;\n"
#define FX_NEAR_DEFINES "\tMATRIX VIEW;\n\tMATRIX PROJNEARPLANE;\n"
#define FX_NEAR "\t\tv = P *4 VIEW;\n\t\tif (v.z<=VAR.z) P = P *4 PROJNEARPLANE;\n"

}  // namespace

// The skinned twin: position and normal from the first bone's matrix.
const char script_shadow_treeobj[] =
    FX_STENCIL("XYZ NORMAL TEX0 BLEND", "\tMATRIX PALETTE[192];\n" FX_NEAR_DEFINES,
               "\t[POSITION]\n\t\tP = iPos *4 PALETTE[iWIndices.x];\n\t\tN = iNorm *3 PALETTE[iWIndices.x];\n",
               FX_NEAR);

namespace {

const char fx_stencil_simple[] = FX_STENCIL("XYZ NORMAL TEX0", "", FX_STENCIL_STATIC_POSITION, "");
const char fx_stencil_alternative[] =
    FX_STENCIL("XYZ NORMAL TEX0", FX_NEAR_DEFINES, FX_STENCIL_STATIC_POSITION, FX_NEAR);
const char fx_stencil_simple_morph[] =
    FX_STENCIL("MORPH", "\tVECTOR Interpolant;\n", FX_STENCIL_MORPH_POSITION, "");
const char fx_stencil_alternative_morph[] =
    FX_STENCIL("MORPH", "\tVECTOR Interpolant;\n" FX_NEAR_DEFINES, FX_STENCIL_MORPH_POSITION, FX_NEAR);

// ---------------------------------------------------------------- environment maps

#define FX_ENV_DEFINES                                                        \
  FX_WORLD_DEFINES "\tMATRIX MATLIGHT;\n\tVECTOR CAMERA;\n\tVECTOR VECLIGHT;\n\tVECTOR FactorMap;\n"

// (s, t) from a direction m in the light frame: 0.5 + 0.5 m.x and
// 0.5 + 0.5 FactorMap.y m.y.
#define FX_ENV_COORDINATES(out)                                               \
  "\t\tm = m *3 MATLIGHT;\n"                                                   \
  "\t\tm.y = m.y * FactorMap.y;\n\t\tm.xy = m.xy * 0.5;\n\t\tm.xy = m.xy + 0.5;\n" \
  "\t\t" out ".xy = m.xy;\n"

#define FX_ENVMAP(format, defines, position, diffuse, mapping, shader)        \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n" defines                          \
  "[TECHNIQUE]\n[PASS0]\n" position                                            \
  "\t\tN = -N;\n\t[DIFFUSE]\n" diffuse mapping                                 \
  "\t[SHADER]\n" shader "\t\tOut = e;\n\t[RENDER_STATE]\n"

#define FX_ENV1(format, morph, position)                                           \
  FX_ENVMAP(format, "\tTEXTURE Env;\n\tTEXTURE Tex;\n" FX_ENV_DEFINES morph, position, \
            "\t\td = N | VECLIGHT;\n\t\td.w = 1.0;\n\t\toDiffuse = d;\n",      \
            "\t[MAPPING0]\n\t\tm = N;\n" FX_ENV_COORDINATES("oTexture0")       \
            "\t[MAPPING1]\n\t\toTexture1.xy = iTexture0.xy;\n",                \
            "\t\tc = sample(1,Tex1);\n\t\tif (c.w<0.0313) discard;\n"          \
            "\t\te = sample(0,Tex0);\n\t\te.xyz = e.xyz * Diffuse.xyz;\n"      \
            "\t\te.xyz = e.xyz + c.xyz;\n\t\te.w = c.w;\n")                    \
  "\t\tTexture[0] Env\n\t\tTexture[1] Tex\n[END]\n"

#define FX_ENV2(format, morph, position)                                           \
  FX_ENVMAP(format,                                                            \
            "\tTEXTURE Tex;\n\tTEXTURE Env;\n" FX_ENV_DEFINES                  \
            "\tVECTOR VECLIGHT2;\n\tVECTOR AMBIENT;\n" morph, position,              \
            "\t\td = N | VECLIGHT;\n\t\tl = N | VECLIGHT2;\n\t\td = d + l;\n"  \
            "\t\td = min(d, 1.0);\n\t\td = max(d, AMBIENT);\n\t\td.w = 1.0;\n" \
            "\t\toDiffuse = d;\n",                                             \
            "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                 \
            "\t[MAPPING1]\n\t\tm = P - CAMERA;\n\t\tm = normalize(m);\n"       \
            "\t\tm = m + N;\n\t\tm = m + N;\n\t\tm = normalize(m);\n\t\tm = -m;\n" \
            FX_ENV_COORDINATES("oTexture1"),                                   \
            "\t\tc = sample(0,Tex0);\n\t\tif (c.w<0.0313) discard;\n"          \
            "\t\te = sample(1,Tex1);\n\t\te.xyz = e.xyz * Diffuse.xyz;\n"      \
            "\t\te.xyz = c.xyz + e.xyz;\n\t\te.w = c.w;\n")                    \
  "\t\tTexture[0] Tex\n\t\tTexture[1] Env\n[END]\n"

#define FX_ENV_STATIC_POSITION                                                \
  "\t[POSITION]\n" FX_WORLD_POSITION "\t\tN = iNorm *3 WORLD;\n"

const char fx_envmap1[] = FX_ENV1("XYZ NORMAL TEX0", "", FX_ENV_STATIC_POSITION);
const char fx_envmap1_morph[] = FX_ENV1("MORPH", "\tVECTOR Interpolant;\n", FX_MORPH_POSITION);
const char fx_envmap2[] = FX_ENV2("XYZ NORMAL TEX0", "", FX_ENV_STATIC_POSITION);
const char fx_envmap2_morph[] = FX_ENV2("MORPH", "\tVECTOR Interpolant;\n", FX_MORPH_POSITION);

// ---------------------------------------------------------------- lightmapped bump mapping

#define FX_BUMP_DEFINES                                                       \
  "\tTEXTURE tex;\n\tTEXTURE lightmap;\n\tTEXTURE vectors;\n\tTEXTURE bump;\n" FX_WORLD_DEFINES

// Linear filtering on stages 0 and 3, point on 1 and 2.
#define FX_BUMP_STAGES                                                        \
  "\t\tTexture[0] tex\n\t\tTexture[1] lightmap\n\t\tTexture[2] vectors\n\t\tTexture[3] bump\n" \
  "\t\tMin[0] Linear\n\t\tMag[0] Linear\n\t\tMin[1] Point\n\t\tMag[1] Point\n" \
  "\t\tMin[2] Point\n\t\tMag[2] Point\n\t\tMin[3] Linear\n\t\tMag[3] Linear\n"

#define FX_THREE_SETS                                                         \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                           \
  "\t[MAPPING1]\n\t\toTexture1.xy = iTexture1.xy;\n"                           \
  "\t[MAPPING2]\n\t\toTexture2.xy = iTexture2.xy;\n"

// diffuse = 1 - sum of vecVar_i / |vecLight_i - P|.
#define FX_FADE_DEFINES                                                       \
  "\tVECTOR vecLight1;\n\tVECTOR vecLight2;\n\tVECTOR vecLight3;\n"            \
  "\tVECTOR vecVar1;\n\tVECTOR vecVar2;\n\tVECTOR vecVar3;\n"
#define FX_FADE_TERM(i)                                                       \
  "\t\tl = vecLight" #i " - P;\n\t\tk.x = inv(l);\n\t\tl = vecVar" #i " * k.x;\n\t\td = d - l;\n"
#define FX_FADE                                                               \
  "\t[DIFFUSE]\n\t\td = vec4(1.0,1.0,1.0,1.0);\n"                              \
  FX_FADE_TERM(1) FX_FADE_TERM(2) FX_FADE_TERM(3) "\t\toDiffuse = d;\n"

#define FX_BUMP(defines, diffuse, shader)                                     \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0 TEX1 TEX2\n"                             \
  "[DEFINES]\n" FX_BUMP_DEFINES defines                                        \
  "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n" FX_WORLD_POSITION diffuse FX_THREE_SETS \
  "\t[SHADER]\n\t\tt.xy = frac(Tex0.xy);\n\t\tc = sample(0,t.xy);\n"           \
  "\t\tl = sample(1,Tex1);\n\t\tv = sample(2,Tex1);\n\t\tb = sample(3,t.xy);\n" \
  FX_SIGNED_DOT("k", "b", "v")                                                 \
  "\t\tc.xyz = c.xyz * l.xyz;\n\t\tc.xyz = c.xyz * k.x;\n\t\tc.xyz = c.xyz * 2.0;\n" \
  shader "\t\tOut = c;\n"                                                      \
  "\t[RENDER_STATE]\n" FX_BUMP_STAGES "[END]\n"

const char fx_bump_mapping[] = FX_BUMP("", "", "");
const char fx_bump_mapping_anim[] = FX_BUMP(FX_FADE_DEFINES, FX_FADE, "\t\tc.xyz = c.xyz * Diffuse.xyz;\n");

#define FX_BLACK(format, blend)                                               \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n" FX_WORLD_DEFINES                 \
  "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n" FX_WORLD_POSITION                     \
  "\t[SHADER]\n\t\tOut = vec4(0.0,0.0,0.0,1.0);\n" blend "[END]\n"

#define FX_BLEND_OFF "\t[RENDER_STATE]\n\t\tBlend False\n"

const char fx_bump_mapping_s[] = FX_BLACK("XYZ DIFFUSE TEX0 TEX1 TEX2", "");
const char fx_bump_mapping_displacement_s[] =
    FX_BLACK("XYZ NORMAL DIFFUSE TEX0 TEX1 TEX2 TEX3", FX_BLEND_OFF);

// The displacement effect: the first coordinates move along the tangent view
// by the displacement height, the fourth set lights a specular term, and the
// horizon map darkens what the light cannot reach. Its alpha is the texel's
// and it leaves blending to the caller, so that a buffer's blended face
// groups blend as they do through the other bump effect.
const char fx_bump_mapping_displacement[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL DIFFUSE TEX0 TEX1 TEX2 TEX3\n"
    "[DEFINES]\n\tTEXTURE tex;\n\tTEXTURE lightmap;\n\tTEXTURE vectors;\n"
    "\tTEXTURE displace;\n\tTEXTURE bump;\n\tTEXTURE horizon;\n" FX_WORLD_DEFINES FX_FADE_DEFINES
    "\tVECTOR Eye;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n" FX_WORLD_POSITION FX_FADE FX_THREE_SETS R"(	[MAPPING3]
		oTexture3.xy = iTexture3.xy;
	[MAPPING4]
		N = iNorm *3 WORLD;
		V = Eye - P;
		V = normalize(V);
		T = vec4(0.0,0.0,0.0,0.0);
		T.x = -N.z;
		T.z = N.x;
		k.x = abs(N.y);
		k.x = 1.0 - k.x;
		if (k.x<0.025) T = vec4(N.y,-N.x,0.0,0.0);
		B = N ^ T;
		w.x = V | T;
		w.y = V | B;
		w.xy = w.xy * iTexture3.xy;
		oTexture4.xy = w.xy;
	[SHADER]
		t.xy = frac(Tex0.xy);
		h = sample(3,t.xy);
		d.x = h.w * 2.0;
		d.x = d.x - 1.0;
		d.x = d.x * 0.04;
		u.x = d.x * Tex4.x;
		u.x = t.x + u.x;
		u.y = d.x * Tex4.y;
		u.y = t.y - u.y;
		u.xy = frac(u.xy);
		c = sample(0,u.xy);
		l = sample(1,Tex1);
		c = c * l;
		c = c * Diffuse;
		b = sample(4,u.xy);
		v = sample(2,Tex1);
)" FX_SIGNED_DOT("k", "b", "v") R"(		q.xyz = v.xyz * 0.5;
		q.xyz = b.xyz - q.xyz;
		s.x = Tex3.x * q.x;
		n.x = Tex3.y * q.y;
		s.x = s.x + n.x;
		s.x = saturate(s.x);
		s.x = s.x * s.x;
		r.xyz = c.xyz * k.x;
		r.xyz = r.xyz * 2.0;
		g.xyz = r.xyz * s.x;
		r.xyz = r.xyz + g.xyz;
		r.w = c.w;
		L = vec4(v.x,v.y,v.x,v.y);
		L.zw = -L.zw;
		H = sample(5,u.xy);
		L = L - H;
		L = sge(L, 0.0);
		f.x = L.x + L.y;
		f.x = f.x + L.z;
		f.x = f.x + L.w;
		f.x = f.x * 0.5;
		f.x = 1.0 - f.x;
		r.xyz = r.xyz * f.x;
		Out = r;
	[RENDER_STATE]
		Texture[0] tex
		Texture[1] lightmap
		Texture[2] vectors
		Texture[3] displace
		Texture[4] bump
		Texture[5] horizon
[END]
)";

// ---------------------------------------------------------------- point clouds

// Each vertex is a corner of a splat: its coordinates (0..1) place it around
// the projected point by PSIZE over the view depth.
const char fx_point_cloud[] = R"([VERTEXFORMAT]
	XYZ DIFFUSE TEX0
[DEFINES]
	MATRIX MODEL;
	MATRIX WORLDVIEW;
	VECTOR PSIZE;
	TEXTURE Tex;
[TECHNIQUE]
[PASS0]
	[POSITION]
		c = iPos *4 MODEL;
		k = rcp(c);
		c = c * k.x;
		v = iPos *4 WORLDVIEW;
		z.x = 1.0 / v.z;
		m.xy = iTexture0.xy - 0.5;
		m.xy = m.xy * PSIZE.xy;
		m.xy = m.xy * z.x;
		c.xy = c.xy + m.xy;
		oPos = c;
	[DIFFUSE]
		oDiffuse = iDiffuse;
	[MAPPING0]
		oTexture0.xy = iTexture0.xy;
	[SHADER]
		if (Tex0.x<0.0) discard;
		if (Tex0.y<0.0) discard;
		if (Tex0.x>1.0) discard;
		if (Tex0.y>1.0) discard;
		t = sample(0,Tex0);
		if (t.w<0.5) discard;
		Out = Diffuse;
	[RENDER_STATE]
		Texture[0] Tex
		TextureCoordinate[0] TexCoo0
		Blend False
[END]
)";

}  // namespace

const BuiltinEffect BUILTIN[BUILTIN_COUNT + 1] = {
    {&effect_hll_diffuse, fx_diffuse, "DIFFUSE", 1},
    {&effect_hll_diffuse_alphatest, fx_diffuse_alphatest, "DIFFUSEAT", 1},
    {&effect_hll_diffuse_model, fx_diffuse_model, "DIFFUSEMDL", 1},
    {&effect_hll_diffuse_alphatest_model, fx_diffuse_alphatest_model, "DIFFUSEATMDL", 1},
    {&effect_hll_diffuse_nomap, fx_diffuse_nomap, "DIFFUSEONLY", 1},
    {&effect_hll_quads, fx_quads, "QUADS", 1},
    {&effect_hll_quads_blend, fx_quads_blend, "QUADSBLEND", 1},
    {&effect_hll_quads_snd, fx_quads, "QUADS", 1},
    {&effect_hll_quads_alphatest, fx_quads_alphatest, "QUADSAT", 1},
    {&effect_hll_quad2, fx_quad2, "QUAD2", 1},
    {&effect_hll_quadblur, fx_quadblur, "QUADBLUR", 1},
    {&effect_hll_quadbump, fx_quadbump, "QUADBUMP", 1},
    {&effect_hll_quadspec, fx_quadspec, "QUADSPEC", 1},
    {&effect_hll_quadglow, fx_quadglow, "QUADGLOW", 1},
    {&effect_hll_quadglow2, fx_quadglow2, "QUADGLOW2", 1},
    {&effect_hll_multi00, fx_multi00, "MULTI00", 0},
    {&effect_hll_multi00_at, fx_multi00_at, "MULTI00AT", 0},
    {&effect_hll_multi01, fx_multi01, "MULTI01", 0},
    {&effect_hll_multi01_at, fx_multi01_at, "MULTI01AT", 0},
    {&effect_hll_multi10, fx_multi10, "MULTI10", 0},
    {&effect_hll_multi10_at, fx_multi10_at, "MULTI10AT", 0},
    {&effect_hll_multi11, fx_multi11, "MULTI11", 0},
    {&effect_hll_multi11_at, fx_multi11_at, "MULTI11AT", 0},
    {&effect_hll_TNL_morph, fx_tnl_morph, "TNL MORPH", 0},
    {&effect_hll_TNL_specular_morph, fx_tnl_specular_morph, "TNL SPECULAR MORPH", 0},
    {&effect_hll_TNL_morph_alphatest, fx_tnl_morph_alphatest, "TNL MORPH AT", 0},
    {&effect_hll_TNL_specular_morph_alphatest, fx_tnl_specular_morph_alphatest, "TNL SPECULAR MORPH AT", 0},
    {&effect_hll_TNL, fx_tnl, "TNL", 0},
    {&effect_hll_TNL_skinned, fx_tnl_skinned, "TNL SKINNED", 0},
    {&effect_hll_TNL_alphatest, fx_tnl_alphatest, "TNL ALPHA", 0},
    {&effect_hll_TNL_specular, fx_tnl_specular, "TNL SPECULAR", 0},
    {&effect_hll_TNL_specular_alphatest, fx_tnl_specular_alphatest, "TNL SPECULAR_ALPHA", 0},
    {&effect_hll_stencil_simple, fx_stencil_simple, "STENCIL SIMPLE", 0},
    {&effect_hll_stencil_alternative, fx_stencil_alternative, "STENCIL ALTERNATIVE", 0},
    {&effect_hll_stencil_simple_morph, fx_stencil_simple_morph, "STENCIL SIMPLE MORPH", 0},
    {&effect_hll_stencil_alternative_morph, fx_stencil_alternative_morph, "STENCIL ALTERNATIVE MORPH", 0},
    {&effect_hll_envmap1, fx_envmap1, "ENVMAP 1", 0},
    {&effect_hll_envmap1_morph, fx_envmap1_morph, "ENVMAP 1 MORPH", 0},
    {&effect_hll_envmap2, fx_envmap2, "ENVMAP 2", 0},
    {&effect_hll_envmap2_morph, fx_envmap2_morph, "ENVMAP 2 MORPH", 0},
    {&effect_hll_bump_mapping, fx_bump_mapping, "BUMP MAPPING", 0},
    {&effect_hll_bump_mapping_s, fx_bump_mapping_s, "BUMP MAPPING STENCIL", 0},
    {&effect_hll_bump_mapping_anim, fx_bump_mapping_anim, "BUMP MAPPING ANIMATED", 0},
    {&effect_hll_bump_mapping_displacement, fx_bump_mapping_displacement, "BUMP MAPPING DISPLACE", 0},
    {&effect_hll_bump_mapping_displacement_s, fx_bump_mapping_displacement_s, "BUMP MAPPING DISPLACE STENCIL", 0},
    {&effect_hll_point_cloud, fx_point_cloud, "POINT CLOUDS", 1},
    {nullptr, nullptr, nullptr, 0},
};

void SetBUILTINVertexBuffer(CVertexBuffer* e) {
  if (!e || (e->Type & VB_EFFECT)) return;
  for (const BuiltinEffect* row = BUILTIN; row->effect; row++) {
    if (row->effect != e) continue;
    const char* failed = e->SetVertexProgram(row->text);
    if (failed) {
      if (LOGING) LIB3DLog(failed);
      if (strcmp(failed, "ERROR SHADER") != 0) free(const_cast<char*>(failed));
    }
    return;
  }
}

void CVertexBuffer::BasicEffect() {
  CObject3D* cube = new CObject3D;
  cube->Cube(1, 1, 1);
  CreateFrom2(cube, 135);
  cube->Free();
  delete cube;
}
