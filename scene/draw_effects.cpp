// The draw's own effect texts: the ambient and daylight effects of world
// objects, the water effects and the point-light receivers, made into the
// scene's effect slots by shaders_init. Each text's comment gives the colour
// it draws; "texel" is the group's texture at the vertex's first mapping,
// N the world normal, P the world position. Per-vertex terms are clamped to
// [0, 1] before they multiply the texel.
#include <cstdlib>
#include <cstring>

#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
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

// Point light: texel x Color x max(0, N . normalise(Light - P)) x
// max(0, 1 - |Light - P|^2 x Range.y), Range = (range, 1 / range^2).
#define DX_POINT                                                              \
  "\t\tq = Light - P;\n\t\tq.w = 0.0;\n\t\ta = q | q;\n\t\td = normalize(q);\n" \
  "\t\tk = N | d;\n\t\tk.x = max(k.x, 0.0);\n\t\ta.x = a.x * Range.y;\n"          \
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

struct DrawEffect {
  int slot;
  const char* text;
};

const DrawEffect kDrawEffects[] = {
    {EFFECT_SCRIPT_AMBIENT, fx_ambient},
    {EFFECT_SCRIPT_AMBIENT_MORPH, fx_ambient_morph},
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
    {EFFECT_SCRIPT_BUMPWO_D_BASIC, fx_point},
    {EFFECT_SCRIPT_BUMPWO_D_MORPH_BASIC, fx_point_morph},
    {EFFECT_SCRIPT_MORPH_EMPTY_BASIC, fx_point_morph},
    {EFFECT_SCRIPT_MORPH_PLAIN_BASIC, fx_point_morph},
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

}  // namespace

void MakeDrawEffects(QOR* s) {
  if (!s) return;
  for (const DrawEffect& e : kDrawEffects) {
    if (s->EffectOwned[e.slot] && s->Effects[e.slot]) continue;
    CVertexBuffer* h = make_text_holder(e.text);
    if (!h) continue;
    s->Effects[e.slot] = h;
    s->EffectOwned[e.slot] = 1;
  }
}
