#pragma once
// Render-state vocabulary of effect texts: the record a pass draws with, the
// table of state words (`vars`, each naming one field of the global `RS`)
// and the table of value words (`vals`, each with its state code). The shader
// translator fills `RS` from [RENDER_STATE] sections; the 3D API reads the
// same codes when it sets up a draw.
#include <cstdint>

// Every state field holds a code of `vals`, or 500 ("UNDEFINED") when unset.
struct vpRenderState {
  int32_t alpha_op[4];
  int32_t alpha_arg1[4];
  int32_t alpha_arg2[4];
  int32_t color_op[4];
  int32_t color_arg1[4];
  int32_t color_arg2[4];
  int32_t tex_coord_index[4];
  int32_t mip_filter[16];
  int32_t mag_filter[16];
  int32_t min_filter[16];
  int32_t address_u[16];
  int32_t address_v[16];
  int32_t blend;
  int32_t src_blend;
  int32_t dst_blend;
  int32_t zbuffer;
  int32_t zbuffer_write;
  int32_t zbias;
  int32_t shade_mode;
  int32_t zfunc;
  int32_t alpha_test;
  int32_t alpha_ref;
  int32_t alpha_func;
  int32_t dither;
  int32_t cull;
  int32_t render_target;
  int32_t stencil;
  // Names bound to the pixel and vertex samplers; the record does not own them.
  char* textures[16];
  char* vs_textures[16];
};

constexpr int32_t RS_UNDEFINED = 500;
// Value codes of the `vals` table that code tests by number (the table gives
// every code its word).
constexpr int32_t RS_TRUE = 508;
constexpr int32_t RS_FALSE = 509;
constexpr int32_t RS_CULL_NONE = 514;
constexpr int32_t RS_CULL_CW = 515;
constexpr int32_t RS_CULL_CCW = 516;
constexpr int32_t RS_BLEND_ZERO = 517;         // first blend factor (Zero)
constexpr int32_t RS_BLEND_INVDSTCOLOR = 526;  // last blend factor
// Stencil pass modes of an effect's RenderTarget line.
constexpr int32_t RS_STENCIL = 530;
constexpr int32_t RS_RENDER = 531;
constexpr int32_t RS_BOTH = 532;
constexpr int32_t RS_STENCIL_NOZTEST = 533;
constexpr int32_t RS_ZBUFFER = 534;
constexpr int32_t RS_BOTHZ = 573;
constexpr int32_t RS_TWOSIDED = 666;
// Stencil functions, INCREMENT to GEQUAL_ONE.
constexpr int32_t RS_STENCIL_FUNC_FIRST = 535;
constexpr int32_t RS_STENCIL_FUNC_LAST = 544;
constexpr int32_t RS_ALWAYS = 540;
// Depth-bias steps OFFSET_0 to OFFSET_7.
constexpr int32_t RS_OFFSET_0 = 549;
constexpr int32_t RS_OFFSET_7 = 556;
// Depth comparisons.
constexpr int32_t RS_NEVER = 557;
constexpr int32_t RS_LESS = 558;
constexpr int32_t RS_EQUAL = 559;
constexpr int32_t RS_LEQUAL = 560;
constexpr int32_t RS_GREATER = 561;
constexpr int32_t RS_NOTEQUAL = 562;
constexpr int32_t RS_GEQUAL = 563;

// Sentinels shared by the translator, the 3D API and the GPU back end.
constexpr int32_t RS_NO_TEXTURE = -555;  // no texture: the back end binds its default one
constexpr int32_t RS_UNKNOWN = -666;     // not known yet: an untracked state, or an alpha
                                         // reference left to the "REFALPHA" parameter

// The render state of the pass being compiled, one per thread: effects may
// be translated on loader threads.
extern constinit thread_local vpRenderState RS;

// Every int field to 500, every texture pointer to null.
void RS_Reset(vpRenderState* rs);

struct RenderStateValue {
  const char* name;         // upper-case value word; null ends the table
  int32_t value;            // state code
  const char* effect_name;  // effect-file name, empty where there is none
};

struct RenderStateVar {
  const char* name;         // upper-case state word; null ends the table
  int32_t field;            // the int the word sets, counted from the start of a record
  const char* effect_name;  // effect-file name, null where there is none
  int32_t flag;             // 1 when written as an effect assignment
};

constexpr int RS_VALS_COUNT = 73;
constexpr int RS_VARS_COUNT = 123;

extern const RenderStateValue vals[RS_VALS_COUNT + 1];
extern const RenderStateVar vars[RS_VARS_COUNT + 1];

// Lookups by exact word; null or -1 when not found.
const RenderStateValue* rs_find_value(const char* name);
const RenderStateValue* rs_find_value_code(int32_t code);
const RenderStateVar* rs_find_var(const char* name);
const RenderStateVar* rs_find_var_field(const int32_t* field);
// The int of `RS` (this thread's) that a row sets.
inline int32_t* rs_field(const RenderStateVar* row) { return reinterpret_cast<int32_t*>(&RS) + row->field; }
