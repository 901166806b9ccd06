#include "foundation/renderstate.h"

#include <cstddef>
#include <cstring>

constinit thread_local vpRenderState RS{};

// The int fields run without padding from alpha_op to stencil.
constexpr size_t RS_INT_FIELDS =
    (offsetof(vpRenderState, stencil) + sizeof(int32_t)) / sizeof(int32_t);
static_assert(offsetof(vpRenderState, alpha_op) == 0);
static_assert(RS_INT_FIELDS == 7 * 4 + 5 * 16 + 15);

void RS_Reset(vpRenderState* rs) {
  int32_t fill[RS_INT_FIELDS];
  for (int32_t& v : fill) v = RS_UNDEFINED;
  memcpy(rs, fill, sizeof(fill));
  for (int i = 0; i < 16; i++) {
    rs->textures[i] = nullptr;
    rs->vs_textures[i] = nullptr;
  }
}

const RenderStateValue vals[RS_VALS_COUNT + 1] = {
    {"UNDEFINED", 500, ""},        {"MODULATE", 501, "Modulate"},
    {"BUMPENVMAPPING", 567, "BumpEnvMap"}, {"ADD", 502, "Add"},
    {"DOT3", 503, "DotProduct3"},  {"DIFFUSE", 511, "Diffuse"},
    {"SPECULAR", 512, "Specular"}, {"TEXTURE", 510, "Texture"},
    {"CURRENT", 513, "Current"},   {"DISABLE", 504, "Disable"},
    {"TRUE", 508, "True"},         {"FALSE", 509, "False"},
    {"ZERO", 517, "Zero"},         {"ONE", 518, "One"},
    {"INVSRCALPHA", 520, "InvSrcAlpha"}, {"SRCALPHA", 519, "SrcAlpha"},
    {"INVDSTALPHA", 524, "InvDestAlpha"}, {"DSTALPHA", 523, "DestAlpha"},
    {"INVSRCCOLOR", 522, "InvSrcColor"}, {"SRCCOLOR", 521, "SrcColor"},
    {"INVDSTCOLOR", 526, "invDestColor"}, {"DSTCOLOR", 525, "DestColor"},
    {"NONE", 514, "None"},         {"CW", 515, "Cw"},
    {"CCW", 516, "Ccw"},           {"ADDSIGNED", 505, "AddSigned"},
    {"ADDSIGNED2X", 570, "AddSigned2x"}, {"MODULATE2X", 506, "Modulate2x"},
    {"SUBTRACT", 507, "Subtract"}, {"SELECTARG1", 564, "SelectArg1"},
    {"SELECTARG2", 565, "SelectArg2"}, {"TEXCOO0", 527, "0"},
    {"TEXCOO1", 528, "1"},         {"TEXCOO2", 529, "2"},
    {"TEXCOO3", 571, "3"},         {"STENCIL", 530, ""},
    {"TWOSIDED", 666, ""},         {"RENDER", 531, ""},
    {"BOTHZ", 573, ""},            {"BOTH", 532, ""},
    {"STENCIL_NOZTEST", 533, ""},  {"ZBUFFER", 534, ""},
    {"INCREMENT", 535, ""},        {"DECREMENT", 536, ""},
    {"SET_ONE", 537, ""},          {"EQUAL_ZERO", 538, ""},
    {"EQUAL_ONE", 539, ""},        {"ALWAYS", 540, "Always"},
    {"NOT_ONE", 541, ""},          {"NOT_ZERO", 542, ""},
    {"LEQUAL_ONE", 543, ""},       {"GEQUAL_ONE", 544, ""},
    {"SMOOTH", 547, "Gouraud"},    {"FLAT", 548, "Flat"},
    {"OFFSET_0", 549, "0"},        {"OFFSET_1", 550, "1"},
    {"OFFSET_2", 551, "2"},        {"OFFSET_3", 552, "3"},
    {"OFFSET_4", 553, "4"},        {"OFFSET_5", 554, "5"},
    {"OFFSET_6", 555, "6"},        {"OFFSET_7", 556, "7"},
    {"NEVER", 557, "Never"},       {"LESS", 558, "Less"},
    {"EQUAL", 559, "Equal"},       {"LEQUAL", 560, "LessEqual"},
    {"GREATER", 561, "Greater"},   {"NOTEQUAL", 562, "NotEqual"},
    {"GEQUAL", 563, "GreaterEqual"}, {"CLAMP", 568, "Clamp"},
    {"REPEAT", 569, "Wrap"},       {"LINEAR", 566, "Linear"},
    {"POINT", 572, "Point"},       {nullptr, 0, nullptr},
};

// A row names its field by its int index in the record.
#define RS_INT(fld) int32_t(offsetof(vpRenderState, fld) / sizeof(int32_t))
// Rows of indexed states: "WORD[n]" sets RS.field[n].
#define RS_ROW(word, eff, fld, n, flag) \
  {word "[" #n "]", RS_INT(fld[n]), eff "[" #n "]", flag}
#define RS_ROWS4(word, eff, fld, flag)                                   \
  RS_ROW(word, eff, fld, 0, flag), RS_ROW(word, eff, fld, 1, flag),      \
      RS_ROW(word, eff, fld, 2, flag), RS_ROW(word, eff, fld, 3, flag)
#define RS_ROWS16(word, eff, fld, flag)                                  \
  RS_ROWS4(word, eff, fld, flag), RS_ROW(word, eff, fld, 4, flag),       \
      RS_ROW(word, eff, fld, 5, flag), RS_ROW(word, eff, fld, 6, flag),  \
      RS_ROW(word, eff, fld, 7, flag), RS_ROW(word, eff, fld, 8, flag),  \
      RS_ROW(word, eff, fld, 9, flag), RS_ROW(word, eff, fld, 10, flag), \
      RS_ROW(word, eff, fld, 11, flag), RS_ROW(word, eff, fld, 12, flag), \
      RS_ROW(word, eff, fld, 13, flag), RS_ROW(word, eff, fld, 14, flag), \
      RS_ROW(word, eff, fld, 15, flag)
#define RS_ADDRESS(n)                                  \
  RS_ROW("ADDRESSU", "AddressU", address_u, n, 1),     \
      RS_ROW("ADDRESSV", "AddressV", address_v, n, 1)
#define RS_STAGE(n)                                             \
  RS_ROW("COLOROP", "ColorOp", color_op, n, 1),                 \
      RS_ROW("COLORARG1", "ColorArg1", color_arg1, n, 1),       \
      RS_ROW("COLORARG2", "ColorArg2", color_arg2, n, 1),       \
      RS_ROW("ALPHAOP", "AlphaOp", alpha_op, n, 1),             \
      RS_ROW("ALPHAARG1", "AlphaArg1", alpha_arg1, n, 1),       \
      RS_ROW("ALPHAARG2", "AlphaArg2", alpha_arg2, n, 1)

const RenderStateVar vars[RS_VARS_COUNT + 1] = {
    RS_ROWS16("MAG", "MagFilter", mag_filter, 0),
    RS_ROWS16("MIN", "MinFilter", min_filter, 0),
    RS_ROWS16("MIP", "MipFilter", mip_filter, 0),
    RS_ADDRESS(0), RS_ADDRESS(1), RS_ADDRESS(2), RS_ADDRESS(3),
    RS_ADDRESS(4), RS_ADDRESS(5), RS_ADDRESS(6), RS_ADDRESS(7),
    RS_ADDRESS(8), RS_ADDRESS(9), RS_ADDRESS(10), RS_ADDRESS(11),
    RS_ADDRESS(12), RS_ADDRESS(13), RS_ADDRESS(14), RS_ADDRESS(15),
    RS_STAGE(0), RS_STAGE(1), RS_STAGE(2), RS_STAGE(3),
    RS_ROWS4("TEXTURECOORDINATE", "TexCoordIndex", tex_coord_index, 0),
    {"BLEND", RS_INT(blend), "AlphaBlendEnable", 1},
    {"SRCBLEND", RS_INT(src_blend), "SrcBlend", 1},
    {"DSTBLEND", RS_INT(dst_blend), "DestBlend", 1},
    {"RENDERTARGET", RS_INT(render_target), nullptr, 1},
    {"STENCIL", RS_INT(stencil), nullptr, 1},
    {"SHADEMODE", RS_INT(shade_mode), "ShadeMode", 1},
    {"CULL", RS_INT(cull), "CullMode", 1},
    {"ZBUFFER", RS_INT(zbuffer), "ZEnable", 1},
    {"ZBUFFERWRITE", RS_INT(zbuffer_write), "ZWriteEnable", 1},
    {"ZBIAS", RS_INT(zbias), "Zbias", 1},
    {"ZFUNC", RS_INT(zfunc), "ZFunc", 1},
    {"ALPHATEST", RS_INT(alpha_test), "AlphaTestEnable", 1},
    {"ALPHAREF", RS_INT(alpha_ref), "AlphaRef", 1},
    {"ALPHAFUNC", RS_INT(alpha_func), "AlphaFunc", 1},
    {"DITHER", RS_INT(dither), "DitherEnable", 1},
    {nullptr, 0, nullptr, 0},
};

#undef RS_ROW
#undef RS_ROWS4
#undef RS_ROWS16
#undef RS_ADDRESS
#undef RS_STAGE

const RenderStateValue* rs_find_value(const char* name) {
  if (!name) return nullptr;
  for (const RenderStateValue* row = vals; row->name; row++)
    if (strcmp(row->name, name) == 0) return row;
  return nullptr;
}

const RenderStateValue* rs_find_value_code(int32_t code) {
  for (const RenderStateValue* row = vals; row->name; row++)
    if (row->value == code) return row;
  return nullptr;
}

const RenderStateVar* rs_find_var(const char* name) {
  if (!name) return nullptr;
  for (const RenderStateVar* row = vars; row->name; row++)
    if (strcmp(row->name, name) == 0) return row;
  return nullptr;
}

const RenderStateVar* rs_find_var_field(const int32_t* field) {
  for (const RenderStateVar* row = vars; row->name; row++)
    if (rs_field(row) == field) return row;
  return nullptr;
}
