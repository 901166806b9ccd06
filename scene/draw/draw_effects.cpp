// The draw's own effect texts: the ambient and daylight effects of world
// objects, the water effects, the point-light receivers, the shadow maps'
// casters and receivers, the skinned objects' stencil shadow volumes, the mirror blur, and the effects of
// environment-mapped and skinned objects, made into the scene's effect
// slots by shaders_init. Each text's comment gives the colour it draws; "texel" is the group's texture at the vertex's first mapping,
// N the world normal, P the world position. Per-vertex terms are clamped to
// [0, 1] before they multiply the texel.
#include <cstdlib>
#include <cstring>

#include "render/api/effect_link.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/effect_slots.h"

namespace {

#define DX_STAGES "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n"
#define DX_STATIC "\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n\t\tN = iNorm *3 WORLD;\n"
#define DX_MORPH                                                              \
  "\t[POSITION]\n"                                                             \
  "\t\tP = iPos2 - iPos;\n\t\tP = P * Interpolant.x;\n\t\tP = P + iPos;\n"     \
  "\t\tN.xyz = iNorm2.xyz - iNorm.xyz;\n\t\tN.xyz = N.xyz * Interpolant.x;\n"  \
  "\t\tN.xyz = N.xyz + iNorm.xyz;\n\t\tN.w = 0.0;\n"                           \
  "\t\tP = P *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n\t\tN = N *3 WORLD;\n"
#define DX_TEXEL_TIMES_DIFFUSE                                                \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                           \
  "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tOut = c;\n"

#define DX_TEXT(format, defines, position, diffuse)                           \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n" \
  "\tMATRIX VIEWPROJ;\n\tMATRIX REFLEC;\n\tVECTOR VSParams;\n\tVECTOR PSParams;\n" defines \
  "[TECHNIQUE]\n[PASS0]\n" position "\t[DIFFUSE]\n" diffuse DX_TEXEL_TIMES_DIFFUSE DX_STAGES

// Ambient: texel x Ambient.
#define DX_AMBIENT "\t\toDiffuse = Ambient;\n"
const char fx_ambient[] = DX_TEXT("XYZ NORMAL TEX0", "\tVECTOR Ambient;\n", DX_STATIC, DX_AMBIENT);
const char fx_ambient_morph[] =
    DX_TEXT("MORPH", "\tVECTOR Ambient;\n\tVECTOR Interpolant;\n", DX_MORPH, DX_AMBIENT);

// Daylight: texel x (Ambient + Color x max(0, N . normalise(LightDir))),
// LightDir pointing towards the sun.
#define DX_DAYLIGHT                                                           \
  "\t\td = LightDir;\n\t\td.w = 0.0;\n\t\td = normalize(d);\n\t\tk = N | d;\n"  \
  "\t\tr = Color * k.x;\n\t\tr = max(r, 0.0);\n\t\tr = r + Ambient;\n\t\toDiffuse = r;\n"
#define DX_DAYLIGHT_DEFINES "\tVECTOR Ambient;\n\tVECTOR LightDir;\n\tVECTOR Color;\n"
const char fx_daylight[] = DX_TEXT("XYZ NORMAL TEX0", DX_DAYLIGHT_DEFINES, DX_STATIC, DX_DAYLIGHT);
const char fx_daylight_morph[] =
    DX_TEXT("MORPH", DX_DAYLIGHT_DEFINES "\tVECTOR Interpolant;\n", DX_MORPH, DX_DAYLIGHT);

// Daylight added by a lit pass: texel x Color x max(0, N . normalise(LightDir)).
#define DX_DAYLIGHT_ADDED                                                     \
  "\t\td = LightDir;\n\t\td.w = 0.0;\n\t\td = normalize(d);\n\t\tk = N | d;\n"  \
  "\t\tr = Color * k.x;\n\t\tr = max(r, 0.0);\n\t\toDiffuse = r;\n"
#define DX_DAYLIGHT_ADDED_DEFINES "\tVECTOR LightDir;\n\tVECTOR Color;\n"
const char fx_daylight_added[] = DX_TEXT("XYZ NORMAL TEX0", DX_DAYLIGHT_ADDED_DEFINES, DX_STATIC, DX_DAYLIGHT_ADDED);
const char fx_daylight_added_morph[] =
    DX_TEXT("MORPH", DX_DAYLIGHT_ADDED_DEFINES "\tVECTOR Interpolant;\n", DX_MORPH, DX_DAYLIGHT_ADDED);

// Point light: texel x Color x max(0, N . normalise(Light - P)) x
// max(0, 1 - |Light - P|^2 / range^2), Range = (range, 0.7 range,
// (10/3) / range): (0.3 Range.z)^2 = 1 / range^2.
#define DX_POINT                                                              \
  "\t\tq = Light - P;\n\t\tq.w = 0.0;\n\t\ta = q | q;\n\t\td = normalize(q);\n" \
  "\t\tk = N | d;\n\t\tk.x = max(k.x, 0.0);\n\t\ta.x = a.x * Range.z;\n"          \
  "\t\ta.x = a.x * Range.z;\n\t\ta.x = a.x * 0.09;\n"                                 \
  "\t\ta.x = 1.0 - a.x;\n\t\ta.x = max(a.x, 0.0);\n\t\tk.x = k.x * a.x;\n"       \
  "\t\tr = Color * k.x;\n\t\toDiffuse = r;\n"
#define DX_POINT_DEFINES "\tVECTOR Light;\n\tVECTOR Color;\n\tVECTOR Range;\n"
const char fx_point[] = DX_TEXT("XYZ NORMAL TEX0", DX_POINT_DEFINES, DX_STATIC, DX_POINT);
const char fx_point_morph[] =
    DX_TEXT("MORPH", DX_POINT_DEFINES "\tVECTOR Interpolant;\n", DX_MORPH, DX_POINT);

// Water: the texel at the mapping moved by PARAMS.xy x SCALE.z (the water
// time), times Color (the ambient colour in the ambient pass, the light's
// colour in the lit ones).
const char fx_water[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n"
    "\tMATRIX REFLEC;\n\tVECTOR VSParams;\n\tVECTOR PSParams;\n\tVECTOR Color;\n\tVECTOR Ambient;\n"
    "\tVECTOR PARAMS;\n\tVECTOR PARAMS2;\n\tVECTOR PARAMS3;\n\tVECTOR SCALE;\n"
    "[TECHNIQUE]\n[PASS0]\n" DX_STATIC "\t[DIFFUSE]\n\t\toDiffuse = Color;\n"
    "\t[MAPPING0]\n\t\tt = PARAMS * SCALE.z;\n\t\toTexture0.xy = iTexture0.xy + t.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tOut = c;\n" DX_STAGES;

// Shadow-map casters: a depth per pixel packed into the four channels
// (ValueToRGB), so that an 8-bit surface keeps it to 2^-32. The one map
// (the daylight's) keeps the depth through VIEWPROJ, an orthographic view
// along the sun (0 at the sun's side of the map's box, 1 at the far side);
// the four maps of a light keep |P - LIGHTPOS| ^ 2 x LIGHTPOS.w ^ 2
// (LIGHTPOS.w is one over the light's range), the same in each of the four,
// so that two maps meeting agree. Depths are kept below 1 (the packing
// wraps at 1).
#define SM_DEFINES "[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tVECTOR MULTI;\n\tVECTOR LIGHTPOS;\n"
#define SM_STATIC "\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
#define SM_MORPH                                                              \
  "\t[POSITION]\n\t\tP = iPos2 - iPos;\n\t\tP = P * Interpolant.x;\n\t\tP = P + iPos;\n" \
  "\t\tP = P *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
#define SM_PACK "\t\tif (d.x>0.999) d.x = 0.999;\n\t\te = ValueToRGB(d.x);\n\t\tOut = e;\n[END]\n"
#define SM_ONE "\t[MAPPING0]\n\t\toTexture0 = P *4 VIEWPROJ;\n\t[SHADER]\n\t\tt = Tex0;\n\t\td.x = t.z;\n" SM_PACK
#define SM_FOURTY                                                             \
  "\t[MAPPING0]\n\t\tq = P - LIGHTPOS;\n\t\tq.w = 0.0;\n\t\tq = q * LIGHTPOS.w;\n\t\toTexture0 = q;\n" \
  "\t[SHADER]\n\t\tq = Tex0;\n\t\td = q | q;\n" SM_PACK
const char fx_shadowmapping1[] = "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n" SM_DEFINES "[TECHNIQUE]\n[PASS0]\n" SM_STATIC SM_ONE;
const char fx_shadowmapping1_morph[] =
    "[VERTEXFORMAT]\n\tMORPH\n" SM_DEFINES "\tVECTOR Interpolant;\n[TECHNIQUE]\n[PASS0]\n" SM_MORPH SM_ONE;
const char fx_shadowmapping4[] = "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n" SM_DEFINES "[TECHNIQUE]\n[PASS0]\n" SM_STATIC SM_FOURTY;
const char fx_shadowmapping4_morph[] =
    "[VERTEXFORMAT]\n\tMORPH\n" SM_DEFINES "\tVECTOR Interpolant;\n[TECHNIQUE]\n[PASS0]\n" SM_MORPH SM_FOURTY;

// Skinned casters: the position blended by four bones of the BONES palette
// (the pose's bone matrices), then as the plain casters.
#define SM_TREE_FORMAT "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0 BLEND\n" SM_DEFINES "\tMATRIX BONES[256];\n"
#define SM_TREE \
  "\t[POSITION]\n\t\tb = WeightedCalculate(iPos,BONES);\n\t\tP = b *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
const char fx_shadowmapping1_tree[] = SM_TREE_FORMAT "[TECHNIQUE]\n[PASS0]\n" SM_TREE SM_ONE;
const char fx_shadowmapping4_tree[] = SM_TREE_FORMAT "[TECHNIQUE]\n[PASS0]\n" SM_TREE SM_FOURTY;

// Point-cloud casters: each point's three corners (mapping coordinates of a
// triangle round the unit square) spread in the map's clip space by
// SPREAD.xy times their offset from the square's centre, so that the
// square is SPREAD / the projection's scale wide in the world at any depth;
// the parts of the triangle outside the square are cut away, as the view's
// point sprites do. The depth is the point's own, as the plain casters'.
#define SM_POINTS_HEAD                                                        \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n" SM_DEFINES "\tVECTOR SPREAD;\n[TECHNIQUE]\n[PASS0]\n"      \
  "\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\tc = P *4 VIEWPROJ;\n\t\tm.xy = iTexture0.xy - 0.5;\n"   \
  "\t\tm.xy = m.xy * SPREAD.xy;\n\t\tc.xy = c.xy + m.xy;\n\t\toPos = c;\n"
#define SM_POINTS_SQUARE                                                      \
  "\t[MAPPING1]\n\t\toTexture1.xy = iTexture0.xy;\n\t[SHADER]\n\t\tif (Tex1.x<0.0) discard;\n"         \
  "\t\tif (Tex1.y<0.0) discard;\n\t\tif (Tex1.x>1.0) discard;\n\t\tif (Tex1.y>1.0) discard;\n"
const char fx_shadowmapping1_points[] = SM_POINTS_HEAD "\t[MAPPING0]\n\t\toTexture0 = P *4 VIEWPROJ;\n"
    SM_POINTS_SQUARE "\t\tt = Tex0;\n\t\td.x = t.z;\n" SM_PACK;
const char fx_shadowmapping4_points[] = SM_POINTS_HEAD
    "\t[MAPPING0]\n\t\tq = P - LIGHTPOS;\n\t\tq.w = 0.0;\n\t\tq = q * LIGHTPOS.w;\n\t\toTexture0 = q;\n"
    SM_POINTS_SQUARE "\t\tq = Tex0;\n\t\td = q | q;\n" SM_PACK;

// Receivers of the maps: the light they add (as the daylight or the point
// light above) times the map's answer, 1 where the point is lit.
// Daylight through the one map: REF takes P to the map's coordinates (x, y)
// and depth (z); a point deeper than the map's depth by more than
// 0.01 of the box is shadowed. Direct: one lookup; soft: the lookup and two
// rings of four around it, the rings wider as the point lies further behind
// its caster (width factor 0.1). Each map stage is read point-sampled: a
// filtered read would mix the packed digits.
#define RX_ONE_DEFINES "\tTEXTURE Shd;\n\tMATRIX REF;\n\tVECTOR MULTI;\n\tPSCONST psone = 1.0,1.0,1.0,1.0;\n" \
  "\tPSCONST pszero = 0.0,0.0,0.0,0.0;\n"
#define RX_ONE_MAPPING "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n\t[MAPPING1]\n\t\toTexture1 = P *4 REF;\n"
#define RX_TEXEL "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n"
#define RX_ONE(lookup, width)                                                 \
  RX_ONE_MAPPING RX_TEXEL "\t\ts = Tex1;\n\t\ts.w = " width ";\n\t\th = s;\n\t\th.x = s.z - 0.01;\n" \
  "\t\tk = " lookup "(1,s,h.x);\n\t\tc.xyz = c.xyz * k.x;\n\t\tOut = c;\n" \
  "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n" \
  "\t\tTexture[1] Shd\n\t\tMIN[1] POINT\n[END]\n"
#define RX_HEAD(format, defines, position, diffuse)                           \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n" \
  "\tMATRIX VIEWPROJ;\n\tMATRIX REFLEC;\n\tVECTOR VSParams;\n\tVECTOR PSParams;\n" defines \
  "[TECHNIQUE]\n[PASS0]\n" position "\t[DIFFUSE]\n" diffuse
const char fx_daylight_one[] = RX_HEAD("XYZ NORMAL TEX0", DX_DAYLIGHT_ADDED_DEFINES RX_ONE_DEFINES, DX_STATIC,
                                       DX_DAYLIGHT_ADDED) RX_ONE("ShadowMappingSimple", "1.0");
const char fx_daylight_one_morph[] =
    RX_HEAD("MORPH", DX_DAYLIGHT_ADDED_DEFINES RX_ONE_DEFINES "\tVECTOR Interpolant;\n", DX_MORPH, DX_DAYLIGHT_ADDED)
        RX_ONE("ShadowMappingSimple", "1.0");
const char fx_daylight_one_soft[] = RX_HEAD("XYZ NORMAL TEX0", DX_DAYLIGHT_ADDED_DEFINES RX_ONE_DEFINES, DX_STATIC,
                                            DX_DAYLIGHT_ADDED) RX_ONE("ShadowMappingSoft", "0.1");
const char fx_daylight_one_soft_morph[] =
    RX_HEAD("MORPH", DX_DAYLIGHT_ADDED_DEFINES RX_ONE_DEFINES "\tVECTOR Interpolant;\n", DX_MORPH, DX_DAYLIGHT_ADDED)
        RX_ONE("ShadowMappingSoft", "0.1");

// A point light through its four maps: REFk takes P to map k's homogeneous
// coordinates; the squared distance to the light over its range squared,
// less 6 % (the maps' texels widen towards their borders), is compared with
// each map that has P in front of it and inside it; a map that does not
// see P answers lit. Direct: one lookup per map; soft: the rings of the
// daylight's soft lookup, their width scaled by FALLOFF.x / 0.168 (a
// quarter at the default penumbra factor 0.042).
// When the four maps are folded into a polar map (POLAR.x 1, the four REFk
// zero so that their maps answer lit), the polar map on stage 6 is read at
// the longitude and latitude of P - LIGHTPOS turned by LOCAL into the four
// maps' own frame: u = atan2(z, x) / 2 pi wrapped to 0 .. 1, v = asin(y) /
// pi + 0.5; its soft rings are 0.4 as wide (the layout spans a full turn
// where a map spans 144 degrees).
#define RX_FOURTY_DEFINES                                                     \
  "\tTEXTURE Shd1;\n\tTEXTURE Shd2;\n\tTEXTURE Shd3;\n\tTEXTURE Shd4;\n\tMATRIX REF1;\n\tMATRIX REF2;\n" \
  "\tMATRIX REF3;\n\tMATRIX REF4;\n\tVECTOR MULTI;\n\tVECTOR LIGHTPOS;\n\tVECTOR FALLOFF;\n" \
  "\tMATRIX LOCAL;\n\tVECTOR POLAR;\n\tTEXTURE Polar;\n" \
  "\tPSCONST psone = 1.0,1.0,1.0,1.0;\n\tPSCONST pszero = 0.0,0.0,0.0,0.0;\n"
#define RX_FOURTY_MAP(k, lookup)                                              \
  "\t\ts = Tex" #k ";\n\t\tri.x = 1.0 / s.w;\n\t\ts.xy = s.xy * ri.xx;\n\t\ts.z = 0.5;\n\t\ts.w = pb.x;\n" \
  "\t\tk = " lookup "(" #k ",s,h.x);\n\t\tif (Tex" #k ".w<0.001) k.x = 1.0;\n\t\tc.xyz = c.xyz * k.x;\n"
#define RX_FOURTY_MAPPINGS                                                    \
  "\t[MAPPING1]\n\t\toTexture1 = P *4 REF1;\n"                                                  \
  "\t[MAPPING2]\n\t\toTexture2 = P *4 REF2;\n\t[MAPPING3]\n\t\toTexture3 = P *4 REF3;\n"        \
  "\t[MAPPING4]\n\t\toTexture4 = P *4 REF4;\n"                                                  \
  "\t[MAPPING5]\n\t\tq = P - LIGHTPOS;\n\t\tq.w = 0.0;\n\t\tq = q * LIGHTPOS.w;\n\t\tq = q *3 LOCAL;\n" \
  "\t\tq.w = 0.0;\n\t\toTexture5 = q;\n" \
  "\t[MAPPING6]\n\t\tt = FALLOFF * 5.952381;\n\t\tt.y = POLAR.x;\n\t\toTexture6 = t;\n"
#define RX_FOURTY_TESTS(lookup)                                               \
  "\t\tq = Tex5;\n\t\th = q | q;\n\t\th.x = h.x * 0.94;\n\t\tpb = Tex6;\n"                       \
  RX_FOURTY_MAP(1, lookup) RX_FOURTY_MAP(2, lookup) RX_FOURTY_MAP(3, lookup) RX_FOURTY_MAP(4, lookup) \
  RX_POLAR(lookup)
#define RX_POLAR(lookup)                                                      \
  "\t\ts = Tex5;\n\t\ts.w = 0.0;\n\t\ts = normalize(s);\n\t\tri.x = atan2(s.z,s.x);\n" \
  "\t\tri.x = ri.x * 0.15915494;\n\t\tri.x = frac(ri.x);\n\t\tri.y = asin(s.y);\n"           \
  "\t\tri.y = ri.y * 0.31830989;\n\t\tri.y = ri.y + 0.5;\n\t\ts.xy = ri.xy;\n\t\ts.z = 0.5;\n" \
  "\t\ts.w = pb.x * 0.4;\n\t\tk = " lookup "(6,s,h.x);\n\t\tif (pb.y<0.5) k.x = 1.0;\n"            \
  "\t\tc.xyz = c.xyz * k.x;\n"
#define RX_POLAR_STAGE "\t\tTexture[6] Polar\n\t\tMIN[6] POINT\n"
#define RX_FOURTY_STAGES                                                      \
  "\t[RENDER_STATE]\n"                                                                          \
  "\t\tTexture[1] Shd1\n\t\tMIN[1] POINT\n\t\tTexture[2] Shd2\n\t\tMIN[2] POINT\n"                \
  "\t\tTexture[3] Shd3\n\t\tMIN[3] POINT\n"   \
  "\t\tTexture[4] Shd4\n\t\tMIN[4] POINT\n" RX_POLAR_STAGE "[END]\n"
#define RX_FOURTY(lookup)                                                     \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n" RX_FOURTY_MAPPINGS RX_TEXEL                \
  RX_FOURTY_TESTS(lookup) "\t\tOut = c;\n\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n" \
  "\t\tTexture[1] Shd1\n\t\tMIN[1] POINT\n\t\tTexture[2] Shd2\n\t\tMIN[2] POINT\n"                \
  "\t\tTexture[3] Shd3\n\t\tMIN[3] POINT\n"   \
  "\t\tTexture[4] Shd4\n\t\tMIN[4] POINT\n" RX_POLAR_STAGE "[END]\n"
const char fx_point_fourty[] =
    RX_HEAD("XYZ NORMAL TEX0", DX_POINT_DEFINES RX_FOURTY_DEFINES, DX_STATIC, DX_POINT) RX_FOURTY("ShadowMappingSimple");
const char fx_point_fourty_morph[] =
    RX_HEAD("MORPH", DX_POINT_DEFINES RX_FOURTY_DEFINES "\tVECTOR Interpolant;\n", DX_MORPH, DX_POINT)
        RX_FOURTY("ShadowMappingSimple");
const char fx_point_fourty_soft[] =
    RX_HEAD("XYZ NORMAL TEX0", DX_POINT_DEFINES RX_FOURTY_DEFINES, DX_STATIC, DX_POINT) RX_FOURTY("ShadowMappingSoft");
const char fx_point_fourty_soft_morph[] =
    RX_HEAD("MORPH", DX_POINT_DEFINES RX_FOURTY_DEFINES "\tVECTOR Interpolant;\n", DX_MORPH, DX_POINT)
        RX_FOURTY("ShadowMappingSoft");

// Technique 1's marks: the receivers' test of the maps alone, discarding
// the lit pixels, so that the shadowed ones reach the stencil buffer; for
// plain, morphing and skinned meshes.
#define MK_ONE(format, defines, position)                                     \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n" defines RX_ONE_DEFINES \
  "[TECHNIQUE]\n[PASS0]\n" position "\t[DIFFUSE]\n\t\toDiffuse = MULTI;\n\t[MAPPING1]\n\t\toTexture1 = P *4 REF;\n" \
  "\t[SHADER]\n\t\ts = Tex1;\n\t\ts.w = 1.0;\n\t\th = s;\n\t\th.x = s.z - 0.01;\n"                     \
  "\t\tk = ShadowMappingSimple(1,s,h.x);\n\t\tif (k.x>0.5) discard;\n\t\tOut = k;\n"                       \
  "\t[RENDER_STATE]\n\t\tTexture[1] Shd\n\t\tMIN[1] POINT\n[END]\n"
#define MK_FOURTY(format, defines, position)                                  \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n" defines RX_FOURTY_DEFINES \
  "[TECHNIQUE]\n[PASS0]\n" position "\t[DIFFUSE]\n\t\toDiffuse = MULTI;\n\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n" \
  RX_FOURTY_MAPPINGS "\t[SHADER]\n\t\tc = Tex6;\n\t\tc.x = 1.0;\n" RX_FOURTY_TESTS("ShadowMappingSimple")           \
  "\t\tif (c.x>0.5) discard;\n\t\tOut = c;\n" RX_FOURTY_STAGES
#define MK_TREE_POSITION                                                      \
  "\t[POSITION]\n\t\tb = WeightedCalculate(iPos,BONES);\n\t\tP = b *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
const char fx_mark_one[] = MK_ONE("XYZ NORMAL TEX0", "", DX_STATIC);
const char fx_mark_fourty[] = MK_FOURTY("XYZ NORMAL TEX0", "", DX_STATIC);
const char fx_mark_one_morph[] = MK_ONE("MORPH", "\tVECTOR Interpolant;\n", DX_MORPH);
const char fx_mark_fourty_morph[] = MK_FOURTY("MORPH", "\tVECTOR Interpolant;\n", DX_MORPH);
const char fx_mark_one_tree[] = MK_ONE("XYZ NORMAL TEX0 BLEND", "\tMATRIX BONES[256];\n", MK_TREE_POSITION);
const char fx_mark_fourty_tree[] = MK_FOURTY("XYZ NORMAL TEX0 BLEND", "\tMATRIX BONES[256];\n", MK_TREE_POSITION);

// Stencil shadow volume of a skinned object's edges: the edge vertices
// posed by four bones of the BONES palette, then moved away from "Light"
// by VAR.x times their first coordinate where their face turns from it
// (N . u below VAR.y), as the render API's own extrusion does. A vertex
// behind the near plane (VAR.z along VIEW) is brought onto it through
// PROJNEARPLANE, the identity under the simple technique. No pixel
// section: the stencil pass writes no colour.
const char fx_shadow_volume_tree[] =
    "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0 BLEND\n"
    "[DEFINES]\n\tVECTOR Light;\n\tVECTOR VAR;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tMATRIX VIEW;\n"
    "\tMATRIX PROJNEARPLANE;\n\tMATRIX BONES[256];\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n"
    "\t\tq = WeightedCalculate(iPos,BONES);\n\t\tP = q *4 WORLD;\n"
    "\t\tm = WeightedNormalCalculate(iNorm,BONES);\n\t\tN = m *3 WORLD;\n"
    "\t\tu = P - Light;\n\t\tu = normalize(u);\n\t\tk = N | u;\n\t\te.x = 0.0;\n"
    "\t\tif (k.x<VAR.y) e.x = iTexture0.x * VAR.x;\n\t\tu = u * e.x;\n\t\tP = P + u;\n"
    "\t\tv = P *4 VIEW;\n\t\tif (v.z<=VAR.z) P = P *4 PROJNEARPLANE;\n"
    "\t\toPos = P *4 VIEWPROJ;\n[END]\n";

// The blur of a mirror's composite: the mean of 1 / PARAMS.w taps
// PARAMS.xy apart in texture space, centred on the pixel (64 at most), its
// colour scaled by PARAMS.z. The composite is written without blending
// (pass mode BOTH), so the result is the box blur of the plain composite.
const char fx_reflection_blur[] =
    "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX PROJ;\n\tPSVECTOR PARAMS;\n"
    "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\toPos = iPos *4 PROJ;\n\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"
    "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"
    "\t[SHADER]\n"
    "\t\tm.x = 1.0 / PARAMS.w;\n\t\tm.y = m.x - 0.5;\n\t\tm.z = m.x - 1.0;\n\t\tm.z = m.z * 0.5;\n"
    "\t\te.xy = PARAMS.xy * m.z;\n\t\te.xy = Tex0.xy - e.xy;\n"
    "\t\tres = vec4(0.0,0.0,0.0,0.0);\n\t\ts.xyzw = 0.0;\n"
    "\t\twhile (s.x<m.y);\n"
    "\t\t\tt = sample(0,e.xy);\n\t\t\tres = res + t;\n"
    "\t\t\te.xy = e.xy + PARAMS.xy;\n\t\t\ts.x = s.x + 1.0;\n\t\t\tif (s.x>63.5) break;\n"
    "\t\tendwhile;\n"
    "\t\tres = res * PARAMS.w;\n\t\tres.xyz = res.xyz * PARAMS.z;\n"
    "\t\tres = res * Diffuse;\n\t\tOut = res;\n"
    "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n";

// Objects drawn through their buffer's own effect (added objects, skinned
// world objects): the scene gives them WORLD, VIEWPROJ, one light in LIGHT1
// and COUL1 (the other seven black) and AMBIENT, the ambient colour in the
// base pass and black in the lit passes that add a light. Their light is
// L = clamp(max(COUL1 x max(0, n . normalise(LIGHT1 - P)), AMBIENT)), n the
// unit world normal (a blend of keys or bones is made unit again).
#define OX_DEFINES "\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tMATRIX REFLEC;\n\tVECTOR LIGHT1;\n\tVECTOR COUL1;\n\tVECTOR AMBIENT;\n"
#define OX_LIT                                                                \
  "\t[DIFFUSE]\n\t\tn = N;\n\t\tn.w = 0.0;\n\t\tn = normalize(n);\n\t\tq = LIGHT1 - P;\n" \
  "\t\tq.w = 0.0;\n\t\tq = normalize(q);\n\t\tk = n | q;\n" \
  "\t\tk.x = max(k.x, 0.0);\n\t\td = COUL1 * k.x;\n\t\td = max(d, AMBIENT);\n\t\td.w = 1.0;\n\t\toDiffuse = d;\n"
#define OX_AMBIENT "\t[DIFFUSE]\n\t\td = AMBIENT;\n\t\td.w = 1.0;\n\t\toDiffuse = d;\n"

// Environment-mapped added objects: "Tex" is the group's texture, "Env" its
// second texture, read at (0.5 + 0.5 n.x, 0.5 + 0.5 n.y), n the unit world
// normal, so that the map follows the object's turning and needs no camera.
// Lit (BUMP_ENVMAP_BASIC): (texel + env) x L; ambient (BUMP_ENVMAP_AMB):
// (texel + env) x AMBIENT. Alpha is the texel's; texels of alpha below
// 0.0313 are cut out. EnvCut.x = 1 leaves the environment out, texel x L
// (the draw of a further light, whose environment an earlier draw of the
// object gave); 0 keeps it.
#define OX_ENV_DEFINES "\tTEXTURE Tex;\n\tTEXTURE Env;\n" OX_DEFINES "\tPSVECTOR EnvCut;\n"
#define OX_ENV_CUT "\t\tg = e * EnvCut.x;\n\t\te.xyz = e.xyz - g.xyz;\n"
#define OX_ENV                                                                \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                           \
  "\t[MAPPING1]\n\t\tm = N;\n\t\tm.w = 0.0;\n\t\tm = normalize(m);\n\t\tm.xy = m.xy * 0.5;\n" \
  "\t\tm.xy = m.xy + 0.5;\n\t\toTexture1.xy = m.xy;\n"                         \
  "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tif (c.w<0.0313) discard;\n\t\te = sample(1,Tex1);\n" OX_ENV_CUT \
  "\t\te.xyz = e.xyz + c.xyz;\n\t\te.xyz = e.xyz * Diffuse.xyz;\n\t\te.w = c.w;\n\t\tOut = e;\n" \
  "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n\t\tTexture[1] Env\n[END]\n"
#define OX_ENV_TEXT(format, defines, position, diffuse) \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n" OX_ENV_DEFINES defines "[TECHNIQUE]\n[PASS0]\n" position diffuse OX_ENV
const char fx_envmap[] = OX_ENV_TEXT("XYZ NORMAL TEX0", "", DX_STATIC, OX_LIT);
const char fx_envmap_morph[] = OX_ENV_TEXT("MORPH", "\tVECTOR Interpolant;\n", DX_MORPH, OX_LIT);
const char fx_envmap_amb[] = OX_ENV_TEXT("XYZ NORMAL TEX0", "", DX_STATIC, OX_AMBIENT);
const char fx_envmap_amb_morph[] = OX_ENV_TEXT("MORPH", "\tVECTOR Interpolant;\n", DX_MORPH, OX_AMBIENT);

// Environment-mapped objects through the shadow maps (BUMP_ENVMAP_ONE,
// _FOURTY, their soft and morphing forms): (texel + env) x L x the maps'
// answer, the lookups of the world objects' receivers. The one map is read
// from stage 2; with the four maps on stages 1 to 4 the environment moves
// to stage 5.
#define OX_ENV_COORD(n)                                                       \
  "\t[MAPPING" n "]\n\t\tm = N;\n\t\tm.w = 0.0;\n\t\tm = normalize(m);\n\t\tm.xy = m.xy * 0.5;\n" \
  "\t\tm.xy = m.xy + 0.5;\n\t\toTexture" n ".xy = m.xy;\n"
#define OX_ENV_TEXEL(stage, coord)                                            \
  "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tif (c.w<0.0313) discard;\n\t\te = sample(" stage ",Tex" coord ");\n" \
  OX_ENV_CUT "\t\tc.xyz = e.xyz + c.xyz;\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n"
#define OX_ENV_ONE(lookup, width)                                             \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n" OX_ENV_COORD("1") "\t[MAPPING2]\n\t\toTexture2 = P *4 REF;\n" \
  OX_ENV_TEXEL("1", "1") "\t\ts = Tex2;\n\t\ts.w = " width ";\n\t\th = s;\n\t\th.x = s.z - 0.01;\n"        \
  "\t\tk = " lookup "(2,s,h.x);\n\t\tc.xyz = c.xyz * k.x;\n\t\tOut = c;\n"                               \
  "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n\t\tTexture[1] Env\n"          \
  "\t\tTexture[2] Shd\n\t\tMIN[2] POINT\n[END]\n"
#define OX_ENV_FOURTY(lookup)                                                 \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n" RX_FOURTY_MAPPINGS OX_ENV_COORD("7") OX_ENV_TEXEL("5", "7") \
  RX_FOURTY_TESTS(lookup) "\t\tOut = c;\n\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n" \
  "\t\tTexture[1] Shd1\n\t\tMIN[1] POINT\n\t\tTexture[2] Shd2\n\t\tMIN[2] POINT\n"                        \
  "\t\tTexture[3] Shd3\n\t\tMIN[3] POINT\n\t\tTexture[4] Shd4\n\t\tMIN[4] POINT\n\t\tTexture[5] Env\n" RX_POLAR_STAGE "[END]\n"
#define OX_ENV_HEAD(format, defines, position) \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n" OX_ENV_DEFINES defines "[TECHNIQUE]\n[PASS0]\n" position OX_LIT
#define OX_ENV_STATIC(defines) OX_ENV_HEAD("XYZ NORMAL TEX0", defines, DX_STATIC)
#define OX_ENV_MORPH(defines) OX_ENV_HEAD("MORPH", defines "\tVECTOR Interpolant;\n", DX_MORPH)
const char fx_envmap_one[] = OX_ENV_STATIC(RX_ONE_DEFINES) OX_ENV_ONE("ShadowMappingSimple", "1.0");
const char fx_envmap_one_soft[] = OX_ENV_STATIC(RX_ONE_DEFINES) OX_ENV_ONE("ShadowMappingSoft", "0.1");
const char fx_envmap_fourty[] = OX_ENV_STATIC(RX_FOURTY_DEFINES) OX_ENV_FOURTY("ShadowMappingSimple");
const char fx_envmap_fourty_soft[] = OX_ENV_STATIC(RX_FOURTY_DEFINES) OX_ENV_FOURTY("ShadowMappingSoft");
const char fx_envmap_morph_one[] = OX_ENV_MORPH(RX_ONE_DEFINES) OX_ENV_ONE("ShadowMappingSimple", "1.0");
const char fx_envmap_morph_one_soft[] = OX_ENV_MORPH(RX_ONE_DEFINES) OX_ENV_ONE("ShadowMappingSoft", "0.1");
const char fx_envmap_morph_fourty[] = OX_ENV_MORPH(RX_FOURTY_DEFINES) OX_ENV_FOURTY("ShadowMappingSimple");
const char fx_envmap_morph_fourty_soft[] = OX_ENV_MORPH(RX_FOURTY_DEFINES) OX_ENV_FOURTY("ShadowMappingSoft");

// Skinned objects (BUMP2_BASIC, also the skinned-object slot): the position
// and normal blended by four bones of the BONES palette (the tree's bone
// matrices), placed by WORLD; texel x L.
#define OX_SKINNED_HEAD(defines)                                              \
  "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0 BLEND\n[DEFINES]\n\tTEXTURE Tex;\n" OX_DEFINES "\tMATRIX BONES[256];\n" defines \
  "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n\t\tq = WeightedCalculate(iPos,BONES);\n\t\tP = q *4 WORLD;\n"          \
  "\t\toPos = P *4 VIEWPROJ;\n\t\tm = WeightedNormalCalculate(iNorm,BONES);\n\t\tN = m *3 WORLD;\n" OX_LIT
const char fx_skinned[] = OX_SKINNED_HEAD("") DX_TEXEL_TIMES_DIFFUSE DX_STAGES;

// Skinned objects lit through the shadow maps (BUMP2_ONE, _FOURTY and their
// soft forms): texel x L x the maps' answer, the lookups of the world
// objects' receivers above.
const char fx_skinned_one[] = OX_SKINNED_HEAD(RX_ONE_DEFINES) RX_ONE("ShadowMappingSimple", "1.0");
const char fx_skinned_one_soft[] = OX_SKINNED_HEAD(RX_ONE_DEFINES) RX_ONE("ShadowMappingSoft", "0.1");
const char fx_skinned_fourty[] = OX_SKINNED_HEAD(RX_FOURTY_DEFINES) RX_FOURTY("ShadowMappingSimple");
const char fx_skinned_fourty_soft[] = OX_SKINNED_HEAD(RX_FOURTY_DEFINES) RX_FOURTY("ShadowMappingSoft");

// Added objects and clones lit through the shadow maps (ADDED_ONE, _FOURTY,
// their soft and morphing forms): texel x L, the light of their buffer's
// own effect, x the maps' answer, the lookups of the world objects'
// receivers above.
#define OX_ADDED_HEAD(format, defines, position) \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n\tTEXTURE Tex;\n" OX_DEFINES defines "[TECHNIQUE]\n[PASS0]\n" position OX_LIT
#define OX_ADDED_STATIC(defines) OX_ADDED_HEAD("XYZ NORMAL TEX0", defines, DX_STATIC)
#define OX_ADDED_MORPH(defines) OX_ADDED_HEAD("MORPH", defines "\tVECTOR Interpolant;\n", DX_MORPH)
const char fx_added_one[] = OX_ADDED_STATIC(RX_ONE_DEFINES) RX_ONE("ShadowMappingSimple", "1.0");
const char fx_added_one_soft[] = OX_ADDED_STATIC(RX_ONE_DEFINES) RX_ONE("ShadowMappingSoft", "0.1");
const char fx_added_fourty[] = OX_ADDED_STATIC(RX_FOURTY_DEFINES) RX_FOURTY("ShadowMappingSimple");
const char fx_added_fourty_soft[] = OX_ADDED_STATIC(RX_FOURTY_DEFINES) RX_FOURTY("ShadowMappingSoft");
const char fx_added_morph_one[] = OX_ADDED_MORPH(RX_ONE_DEFINES) RX_ONE("ShadowMappingSimple", "1.0");
const char fx_added_morph_one_soft[] = OX_ADDED_MORPH(RX_ONE_DEFINES) RX_ONE("ShadowMappingSoft", "0.1");
const char fx_added_morph_fourty[] = OX_ADDED_MORPH(RX_FOURTY_DEFINES) RX_FOURTY("ShadowMappingSimple");
const char fx_added_morph_fourty_soft[] = OX_ADDED_MORPH(RX_FOURTY_DEFINES) RX_FOURTY("ShadowMappingSoft");

// Dynamic lights, per pixel, added over the frame: Tex1 carries P and Tex2
// N to the pixel. Point: texel x Color x max(0, n . normalise(Light - P)) x
// max(0, 1 - |Light - P|^2 / range^2), with Range as above. Spot: the point
// term times the cone factor clamp((cos t - cos 45 deg) / (1 - cos 45 deg),
// 0, 1), t the angle between SpotDir (unit, from the light) and P - Light.
// Spot map: texel x Color x n . l x max(0, 1 - |Light - P|^2 x Radius.x^2)
// x the texel of Projected at (0.5 + 0.5 x / z, 0.5 + 0.5 y / z), where
// x, y, z are P - Light along SpotU, SpotV and SpotDir: a square frustum of
// 90 degrees; nothing behind the light or outside the frustum.
#define DL_DEFINES "\tPSVECTOR Light;\n\tPSVECTOR Color;\n\tPSVECTOR Range;\n\tPSCONST pszero = 0.0,0.0,0.0,0.0;\n"
#define DL_MAPPINGS                                                           \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n\t[MAPPING1]\n\t\toTexture1 = P;\n" \
  "\t[MAPPING2]\n\t\toTexture2 = N;\n"
#define DL_NL                                                                 \
  "\t\tc = sample(0,Tex0);\n\t\twp = Tex1;\n\t\tq = Light - wp;\n\t\tq.w = 0.0;\n\t\ta = q | q;\n" \
  "\t\tl = normalize(q);\n\t\tn = Tex2;\n\t\tn.w = 0.0;\n\t\tn = normalize(n);\n"            \
  "\t\tk = n | l;\n\t\tk.x = max(k.x, 0.0);\n"
#define DL_RANGE                                                              \
  "\t\ta.x = a.x * Range.z;\n\t\ta.x = a.x * Range.z;\n\t\ta.x = a.x * 0.09;\n"   \
  "\t\ta.x = 1.0 - a.x;\n\t\ta.x = max(a.x, 0.0);\n\t\tk.x = k.x * a.x;\n"
#define DL_OUT "\t\tc.xyz = c.xyz * Color.xyz;\n\t\tc.xyz = c.xyz * k.x;\n\t\tOut = c;\n"
#define DL_HEAD_AS(format, defines, position)                                  \
  "[VERTEXFORMAT]\n\t" format "\n[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n" \
  "\tMATRIX REFLEC;\n\tVECTOR VSParams;\n\tVECTOR PSParams;\n" DL_DEFINES defines "[TECHNIQUE]\n[PASS0]\n" \
  position DL_MAPPINGS "\t[SHADER]\n" DL_NL
// Each light in three vertex forms: plain meshes, morphing meshes (the two
// keys blended by Interpolant.x) and skinned meshes (four bones of the
// BONES palette, the current pose's bone matrices).
#define DL_SKINNED_POSITION                                                   \
  "\t[POSITION]\n\t\tb = WeightedCalculate(iPos,BONES);\n\t\tP = b *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n" \
  "\t\tm = WeightedNormalCalculate(iNorm,BONES);\n\t\tN = m *3 WORLD;\n"
#define DL_PLAIN(defines) DL_HEAD_AS("XYZ NORMAL TEX0", defines, DX_STATIC)
#define DL_MORPH(defines) DL_HEAD_AS("MORPH", defines "\tVECTOR Interpolant;\n", DX_MORPH)
#define DL_SKINNED(defines) DL_HEAD_AS("XYZ NORMAL TEX0 BLEND", defines "\tMATRIX BONES[256];\n", DL_SKINNED_POSITION)
#define DL_SPOT_DEFINES "\tPSVECTOR SpotDir;\n"
#define DL_SPOT                                                               \
  DL_RANGE "\t\te = l | SpotDir;\n\t\te.x = 0.0 - e.x;\n\t\te.x = e.x - 0.70710678;\n\t\te.x = e.x * 3.4142136;\n" \
  "\t\te.x = max(e.x, 0.0);\n\t\te.x = min(e.x, 1.0);\n\t\tk.x = k.x * e.x;\n" DL_OUT DX_STAGES
#define DL_SPOT_MAP_DEFINES "\tTEXTURE Projected;\n\tPSVECTOR SpotDir;\n\tPSVECTOR SpotU;\n\tPSVECTOR SpotV;\n\tPSVECTOR Radius;\n"
#define DL_SPOT_MAP                                                           \
  "\t\ta.x = a.x * Radius.x;\n\t\ta.x = a.x * Radius.x;\n\t\ta.x = 1.0 - a.x;\n\t\ta.x = max(a.x, 0.0);\n" \
  "\t\tk.x = k.x * a.x;\n\t\tq = wp - Light;\n\t\tq.w = 0.0;\n"                                        \
  "\t\tsz = q | SpotDir;\n\t\tsx = q | SpotU;\n\t\tsy = q | SpotV;\n"                                    \
  "\t\tif (sz.x<0.001) sz.x = 0.001;\n\t\tr.x = 1.0 / sz.x;\n"                                          \
  "\t\tuv.x = sx.x * r.x;\n\t\tuv.y = sy.x * r.x;\n\t\tuv.xy = uv.xy * 0.5;\n\t\tuv.xy = uv.xy + 0.5;\n" \
  "\t\tt = sample(1,uv.xy);\n\t\tc.xyz = c.xyz * t.xyz;\n"                                               \
  "\t\tif (uv.x<0.0) k.x = 0.0;\n\t\tif (uv.x>1.0) k.x = 0.0;\n\t\tif (uv.y<0.0) k.x = 0.0;\n"          \
  "\t\tif (uv.y>1.0) k.x = 0.0;\n\t\tif (sz.x<0.0011) k.x = 0.0;\n" DL_OUT                                \
  "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n\t\tTexture[1] Projected\n[END]\n"
const char fx_dynamic_point[] = DL_PLAIN("") DL_RANGE DL_OUT DX_STAGES;
const char fx_dynamic_point_morph[] = DL_MORPH("") DL_RANGE DL_OUT DX_STAGES;
const char fx_dynamic_point_skinned[] = DL_SKINNED("") DL_RANGE DL_OUT DX_STAGES;
const char fx_dynamic_spot[] = DL_PLAIN(DL_SPOT_DEFINES) DL_SPOT;
const char fx_dynamic_spot_morph[] = DL_MORPH(DL_SPOT_DEFINES) DL_SPOT;
const char fx_dynamic_spot_skinned[] = DL_SKINNED(DL_SPOT_DEFINES) DL_SPOT;
const char fx_dynamic_spot_map[] = DL_PLAIN(DL_SPOT_MAP_DEFINES) DL_SPOT_MAP;
const char fx_dynamic_spot_map_morph[] = DL_MORPH(DL_SPOT_MAP_DEFINES) DL_SPOT_MAP;
const char fx_dynamic_spot_map_skinned[] = DL_SKINNED(DL_SPOT_MAP_DEFINES) DL_SPOT_MAP;

struct DrawEffect {
  int slot;
  const char* text;
};

static_assert(EFFECT_SCRIPT_DYNAMIC_SPOT_MAP == QOR_OWN_SPOT_MAP_EFFECT, "the spot map's holder is each scene's own");
static_assert(EFFECT_SCRIPT_SHADOW_MARK_FOURTY != QOR_OWN_SPOT_MAP_EFFECT && EFFECT_SCRIPT_SHADOW_MARK_FOURTY != QOR_OWN_SHADOW_EFFECT,
              "the four maps' marks are shared with secondary scenes");

const DrawEffect kDrawEffects[] = {
    {EFFECT_SCRIPT_AMBIENT, fx_ambient},
    {EFFECT_SCRIPT_AMBIENT_MORPH, fx_ambient_morph},
    {EFFECT_SCRIPT_AMBIENT_ONE, fx_ambient},
    {EFFECT_SCRIPT_AMBIENT_FOURTY, fx_ambient},
    {EFFECT_SCRIPT_AMBIENT_MORPH_ONE, fx_ambient_morph},
    {EFFECT_SCRIPT_AMBIENT_MORPH_FOURTY, fx_ambient_morph},
    {EFFECT_SCRIPT_BUMPWO_D_AMB, fx_daylight},
    {EFFECT_SCRIPT_BUMPWO_D_AMB_MORPH, fx_daylight_morph},
    {EFFECT_SCRIPT_WATER_BASIC, fx_water},
    {EFFECT_SCRIPT_WATER_BUMP, fx_water},
    {EFFECT_SCRIPT_WATER_AMB_BASIC, fx_water},
    {EFFECT_SCRIPT_WATER_AMB_BUMP, fx_water},
    {EFFECT_SCRIPT_WATER_ONE_BASIC, fx_water},
    {EFFECT_SCRIPT_WATER_ONE_BUMP, fx_water},
    {EFFECT_SCRIPT_WATER_ONE_SOFT_BASIC, fx_water},
    {EFFECT_SCRIPT_WATER_ONE_SOFT_BUMP, fx_water},
    {EFFECT_SCRIPT_BUMPWO_BASIC, fx_point},
    {EFFECT_SCRIPT_BUMPWO_MORPH_BASIC, fx_point_morph},
    {EFFECT_SCRIPT_BUMPWO_A_BASIC, fx_point},
    {EFFECT_SCRIPT_BUMPWO_A_MORPH_BASIC, fx_point_morph},
    {EFFECT_SCRIPT_BUMPWO_D_BASIC, fx_daylight_added},
    {EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC, fx_daylight_added_morph},
    {EFFECT_SCRIPT_MORPH_EMPTY_BASIC, fx_point_morph},
    {EFFECT_SCRIPT_MORPH_PLAIN_BASIC, fx_point_morph},
    {EFFECT_SCRIPT_SHADOWMAPPING1, fx_shadowmapping1},
    {EFFECT_SCRIPT_SHADOWMAPPING1_MORPH, fx_shadowmapping1_morph},
    {EFFECT_SCRIPT_SHADOWMAPPING4, fx_shadowmapping4},
    {EFFECT_SCRIPT_SHADOWMAPPING4_MORPH, fx_shadowmapping4_morph},
    {EFFECT_SCRIPT_SHADOWOBJTREE, fx_shadow_volume_tree},
    {EFFECT_SCRIPT_SHADOWMAPPING1_TREE, fx_shadowmapping1_tree},
    {EFFECT_SCRIPT_SHADOWMAPPING4_TREE, fx_shadowmapping4_tree},
    {EFFECT_SCRIPT_SHADOWMAPPING1_POINTS, fx_shadowmapping1_points},
    {EFFECT_SCRIPT_SHADOWMAPPING4_POINTS, fx_shadowmapping4_points},
    // The daylight through its map.
    {EFFECT_SCRIPT_BUMPWO_ONE, fx_daylight_one},
    {EFFECT_SCRIPT_BUMPWO_A_ONE, fx_daylight_one},
    {EFFECT_SCRIPT_BUMPWO_D_ONE, fx_daylight_one},
    {EFFECT_SCRIPT_BUMPWO_D_MIX_ONE, fx_daylight_one},
    {EFFECT_SCRIPT_BUMPWO_MORPH_ONE, fx_daylight_one_morph},
    {EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE, fx_daylight_one_morph},
    {EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE, fx_daylight_one_morph},
    {EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE, fx_daylight_one_morph},
    {EFFECT_SCRIPT_MORPH_EMPTY_ONE, fx_daylight_one_morph},
    {EFFECT_SCRIPT_MORPH_PLAIN_ONE, fx_daylight_one_morph},
    {EFFECT_SCRIPT_BUMPWO_ONE_SOFT, fx_daylight_one_soft},
    {EFFECT_SCRIPT_BUMPWO_A_ONE_SOFT, fx_daylight_one_soft},
    {EFFECT_SCRIPT_BUMPWO_D_ONE_SOFT, fx_daylight_one_soft},
    {EFFECT_SCRIPT_BUMPWO_D_MIX_ONE_SOFT, fx_daylight_one_soft},
    {EFFECT_SCRIPT_BUMPWO_MORPH_ONE_SOFT, fx_daylight_one_soft_morph},
    {EFFECT_SCRIPT_BUMPWO_A_MORPH_ONE_SOFT, fx_daylight_one_soft_morph},
    {EFFECT_SCRIPT_BUMPWO_D_MORPH_ONE_SOFT, fx_daylight_one_soft_morph},
    {EFFECT_SCRIPT_BUMPWO_D_MIX_MORPH_ONE_SOFT, fx_daylight_one_soft_morph},
    {EFFECT_SCRIPT_MORPH_EMPTY_ONE_SOFT, fx_daylight_one_soft_morph},
    {EFFECT_SCRIPT_MORPH_PLAIN_ONE_SOFT, fx_daylight_one_soft_morph},
    // A point light through its four maps.
    {EFFECT_SCRIPT_BUMPWO_FOURTY, fx_point_fourty},
    {EFFECT_SCRIPT_BUMPWO_A_FOURTY, fx_point_fourty},
    {EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY, fx_point_fourty_morph},
    {EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY, fx_point_fourty_morph},
    {EFFECT_SCRIPT_MORPH_EMPTY_FOURTY, fx_point_fourty_morph},
    {EFFECT_SCRIPT_MORPH_PLAIN_FOURTY, fx_point_fourty_morph},
    {EFFECT_SCRIPT_BUMPWO_FOURTY_SOFT, fx_point_fourty_soft},
    {EFFECT_SCRIPT_BUMPWO_A_FOURTY_SOFT, fx_point_fourty_soft},
    {EFFECT_SCRIPT_BUMPWO_MORPH_FOURTY_SOFT, fx_point_fourty_soft_morph},
    {EFFECT_SCRIPT_BUMPWO_A_MORPH_FOURTY_SOFT, fx_point_fourty_soft_morph},
    {EFFECT_SCRIPT_MORPH_EMPTY_FOURTY_SOFT, fx_point_fourty_soft_morph},
    {EFFECT_SCRIPT_MORPH_PLAIN_FOURTY_SOFT, fx_point_fourty_soft_morph},
    {EFFECT_SCRIPT_SHADOW_MARK_ONE, fx_mark_one},
    {EFFECT_SCRIPT_SHADOW_MARK_FOURTY, fx_mark_fourty},
    {EFFECT_SCRIPT_SHADOW_MARK_ONE_MORPH, fx_mark_one_morph},
    {EFFECT_SCRIPT_SHADOW_MARK_FOURTY_MORPH, fx_mark_fourty_morph},
    {EFFECT_SCRIPT_SHADOW_MARK_ONE_TREE, fx_mark_one_tree},
    {EFFECT_SCRIPT_SHADOW_MARK_FOURTY_TREE, fx_mark_fourty_tree},
    {EFFECT_SCRIPT_SHADER_DOF, fx_reflection_blur},
    {EFFECT_SCRIPT_BUMP_ENVMAP_BASIC, fx_envmap},
    {EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_BASIC, fx_envmap_morph},
    {EFFECT_SCRIPT_BUMP_ENVMAP_AMB, fx_envmap_amb},
    {EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_AMB, fx_envmap_amb_morph},
    {EFFECT_SCRIPT_BUMP_ENVMAP_ONE, fx_envmap_one},
    {EFFECT_SCRIPT_BUMP_ENVMAP_ONE_SOFT, fx_envmap_one_soft},
    {EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY, fx_envmap_fourty},
    {EFFECT_SCRIPT_BUMP_ENVMAP_FOURTY_SOFT, fx_envmap_fourty_soft},
    {EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE, fx_envmap_morph_one},
    {EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_ONE_SOFT, fx_envmap_morph_one_soft},
    {EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY, fx_envmap_morph_fourty},
    {EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY_SOFT, fx_envmap_morph_fourty_soft},
    {EFFECT_SCRIPT_BUMP2_BASIC, fx_skinned},
    {EFFECT_SCRIPT_SKINNED, fx_skinned},
    {EFFECT_SCRIPT_BUMP2_ONE, fx_skinned_one},
    {EFFECT_SCRIPT_BUMP2_ONE_SOFT, fx_skinned_one_soft},
    {EFFECT_SCRIPT_BUMP2_FOURTY, fx_skinned_fourty},
    {EFFECT_SCRIPT_BUMP2_FOURTY_SOFT, fx_skinned_fourty_soft},
    {EFFECT_SCRIPT_ADDED_ONE, fx_added_one},
    {EFFECT_SCRIPT_ADDED_ONE_SOFT, fx_added_one_soft},
    {EFFECT_SCRIPT_ADDED_FOURTY, fx_added_fourty},
    {EFFECT_SCRIPT_ADDED_FOURTY_SOFT, fx_added_fourty_soft},
    {EFFECT_SCRIPT_ADDED_MORPH_ONE, fx_added_morph_one},
    {EFFECT_SCRIPT_ADDED_MORPH_ONE_SOFT, fx_added_morph_one_soft},
    {EFFECT_SCRIPT_ADDED_MORPH_FOURTY, fx_added_morph_fourty},
    {EFFECT_SCRIPT_ADDED_MORPH_FOURTY_SOFT, fx_added_morph_fourty_soft},
    {EFFECT_SCRIPT_DYNAMIC_POINT, fx_dynamic_point},
    {EFFECT_SCRIPT_DYNAMIC_SPOT, fx_dynamic_spot},
    {EFFECT_SCRIPT_DYNAMIC_SPOT_MAP, fx_dynamic_spot_map},
    {EFFECT_SCRIPT_DYNAMIC_POINT_MORPH, fx_dynamic_point_morph},
    {EFFECT_SCRIPT_DYNAMIC_SPOT_MORPH, fx_dynamic_spot_morph},
    {EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_MORPH, fx_dynamic_spot_map_morph},
    {EFFECT_SCRIPT_DYNAMIC_POINT_SKINNED, fx_dynamic_point_skinned},
    {EFFECT_SCRIPT_DYNAMIC_SPOT_SKINNED, fx_dynamic_spot_skinned},
    {EFFECT_SCRIPT_DYNAMIC_SPOT_MAP_SKINNED, fx_dynamic_spot_map_skinned},
};

CVertexBuffer* make_text_holder(const char* text) {
  CVertexBuffer* h = new CVertexBuffer();
  h->BasicEffect();
  const char* failure = h->SetVertexProgram(text);
  if (failure || !h->Program) {
    if (failure && strcmp(failure, "ERROR SHADER") != 0) free(const_cast<char*>(failure));
    DELETEVERTEXBUFFER(h);
    return nullptr;
  }
  h->resetAssignation();
  if (VertexProgramDefinedVar(h, "Tex")) h->setTextureAssociation("Tex", 1);
  return h;
}

// Receivers drawn through a buffer's groups without an effect context (the
// skinned, added and environment-mapped objects'): their "Tex" is each group's
// texture, "Env" its second texture.
bool group_textured(int slot) {
  return (slot >= EFFECT_SCRIPT_BUMP2_ONE && slot <= EFFECT_SCRIPT_BUMP2_FOURTY_SOFT) ||
         (slot >= EFFECT_SCRIPT_ADDED_ONE && slot <= EFFECT_SCRIPT_ADDED_MORPH_FOURTY_SOFT);
}
bool group_env_textured(int slot) {
  return slot >= EFFECT_SCRIPT_BUMP_ENVMAP_ONE && slot <= EFFECT_SCRIPT_BUMP_ENVMAP_MORPH_FOURTY_SOFT;
}

}  // namespace

void MakeDrawEffects(QOR* s) {
  if (!s) return;
  for (const DrawEffect& e : kDrawEffects)
    if (!(s->EffectOwned[e.slot] && s->Effects[e.slot])) s->EffectPending[e.slot] = 1;
}

CVertexBuffer* MakeDrawEffect(QOR* s, int slot) {
  if (!s) return nullptr;
  // A scene draws a few of these effects: each compiles at its first draw.
  EffectLinkAtFirstDraw deferred;
  for (const DrawEffect& e : kDrawEffects) {
    if (e.slot != slot) continue;
    CVertexBuffer* h = make_text_holder(e.text);
    if (!h) return nullptr;
    if (group_textured(e.slot) || group_env_textured(e.slot)) h->setTextureAssociation("Tex", 1);
    if (group_env_textured(e.slot)) h->setTextureAssociation("Env", 2);
    // The environment is drawn until a draw asks for it to be left out.
    if (VertexProgramDefinedVar(h, "EnvCut")) h->setFloat("EnvCut", 0.0f);
    return h;
  }
  return nullptr;
}

void MakeAllDrawEffects(QOR* s) {
  for (const DrawEffect& e : kDrawEffects) SceneEffect(s, e.slot);
}

void MakeOwnDrawEffects(QOR* s) {
  if (!s || s->Effects[QOR_OWN_SPOT_MAP_EFFECT]) return;
  EffectLinkAtFirstDraw deferred;
  for (const DrawEffect& e : kDrawEffects) {
    if (e.slot != QOR_OWN_SPOT_MAP_EFFECT) continue;
    CVertexBuffer* h = make_text_holder(e.text);
    if (!h) return;
    s->Effects[e.slot] = h;
    s->EffectOwned[e.slot] = 1;
  }
}
