#pragma once
// The render API's own effects: one global effect holder per effect, the
// table that lists them with their texts, and the on-demand compilation the
// drawing code asks for when it first picks one.
#include "render/api/vertexbuffer.h"

// One row of the built-in table; the last row has a null holder.
struct BuiltinEffect {
  CVertexBuffer* effect;  // the holder drawn with; it carries no geometry of use
  const char* text;       // the effect text
  const char* name;       // the name written to the log
  int setup;              // 1: compiled by the API set-up, 0: on first use
};

// A quad of the white texture batched among another texture's quads is
// marked by its texture coordinates: WHITE_QUAD_MARK, far below any
// coordinate that still addresses a texel (floats are 2 apart there). The
// quad effects take the vertex colour alone below half the mark, which no
// rounding of the interpolated coordinate crosses; their text writes that
// threshold from QOR_WHITE_QUAD_BELOW, the mark is twice it.
#define QOR_WHITE_QUAD_BELOW -8388608.0
constexpr float WHITE_QUAD_MARK = 2.0f * float(QOR_WHITE_QUAD_BELOW);
static_assert(WHITE_QUAD_MARK == -16777216.0f && WHITE_QUAD_MARK - 1.0f == WHITE_QUAD_MARK,
              "the mark lies where floats no longer step by one");

constexpr int BUILTIN_COUNT = 46;
extern const BuiltinEffect BUILTIN[BUILTIN_COUNT + 1];

// Attaches its effect text to a built-in holder that carries no effect yet;
// any other buffer is left alone.
void SetBUILTINVertexBuffer(CVertexBuffer* e);

class C3DAPIBASE;

// Shadow-volume effect e's extrusion from `light` by `extrusion` ("VAR",
// "Light", "VIEWPROJ", "PROJNEARPLANE", "VIEW", "WORLD" for the current
// technique) and the stencil pass that counts the volume: colour off, the
// two faces counted, depth tested without writes, no culling. The built-in
// extrusion effects get it at draw time; buffers with an effect of their
// own (skinned edges) take it from their caller.
void ShadowVolumePass(C3DAPIBASE* api, CVertexBuffer* e, const CVector& light, float extrusion);
// The stencil pass alone, for a caller that sets its effect's extrusion itself.
void ShadowVolumeCounting(C3DAPIBASE* api);

// The skinned shadow-volume extrusion: the edge buffer's vertices placed by
// the PALETTE matrix (192) of their first bone, then moved away from
// "Light" like the other volume effects, with extruded or not points at a
// view depth at or below VAR.z (through VIEW) projected by PROJNEARPLANE.
// Compiled by whoever draws with it; it is not in the table.
extern const char script_shadow_treeobj[];
constexpr int SHADOW_TREEOBJ_PALETTE = 192;

// Writes the names of the effects compiled at set-up to standard output.
extern int LOGING;  // defined with the effect attachment

// The holders, in table order.
extern CVertexBuffer effect_hll_diffuse;
extern CVertexBuffer effect_hll_diffuse_alphatest;
extern CVertexBuffer effect_hll_diffuse_model;
extern CVertexBuffer effect_hll_diffuse_alphatest_model;
extern CVertexBuffer effect_hll_diffuse_nomap;
extern CVertexBuffer effect_hll_quads;
extern CVertexBuffer effect_hll_quads_blend;
extern CVertexBuffer effect_hll_quads_snd;
extern CVertexBuffer effect_hll_quads_alphatest;
extern CVertexBuffer effect_hll_quad2;
extern CVertexBuffer effect_hll_quadblur;
extern CVertexBuffer effect_hll_quadbump;
extern CVertexBuffer effect_hll_quadspec;
extern CVertexBuffer effect_hll_quadglow;
extern CVertexBuffer effect_hll_quadglow2;
extern CVertexBuffer effect_hll_multi00;
extern CVertexBuffer effect_hll_multi00_at;
extern CVertexBuffer effect_hll_multi01;
extern CVertexBuffer effect_hll_multi01_at;
extern CVertexBuffer effect_hll_multi10;
extern CVertexBuffer effect_hll_multi10_at;
extern CVertexBuffer effect_hll_multi11;
extern CVertexBuffer effect_hll_multi11_at;
extern CVertexBuffer effect_hll_TNL_morph;
extern CVertexBuffer effect_hll_TNL_specular_morph;
extern CVertexBuffer effect_hll_TNL_morph_alphatest;
extern CVertexBuffer effect_hll_TNL_specular_morph_alphatest;
extern CVertexBuffer effect_hll_TNL;
extern CVertexBuffer effect_hll_TNL_skinned;
extern CVertexBuffer effect_hll_TNL_alphatest;
extern CVertexBuffer effect_hll_TNL_specular;
extern CVertexBuffer effect_hll_TNL_specular_alphatest;
extern CVertexBuffer effect_hll_stencil_simple;
extern CVertexBuffer effect_hll_stencil_alternative;
extern CVertexBuffer effect_hll_stencil_simple_morph;
extern CVertexBuffer effect_hll_stencil_alternative_morph;
extern CVertexBuffer effect_hll_envmap1;
extern CVertexBuffer effect_hll_envmap1_morph;
extern CVertexBuffer effect_hll_envmap2;
extern CVertexBuffer effect_hll_envmap2_morph;
extern CVertexBuffer effect_hll_bump_mapping;
extern CVertexBuffer effect_hll_bump_mapping_s;
extern CVertexBuffer effect_hll_bump_mapping_anim;
extern CVertexBuffer effect_hll_bump_mapping_displacement;
extern CVertexBuffer effect_hll_bump_mapping_displacement_s;
extern CVertexBuffer effect_hll_point_cloud;
