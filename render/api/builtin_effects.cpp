// The render API's 45 built-in effects: their holders, their texts in the
// engine's effect language and the table that ties them together.
#include "render/api/builtin_effects.h"

#include <cstring>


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

const char fx_bump_mapping[] = "";
const char fx_bump_mapping_anim[] = "";
const char fx_bump_mapping_displacement[] = "";
const char fx_bump_mapping_displacement_s[] = "";
const char fx_bump_mapping_s[] = "";
const char fx_diffuse[] = "";
const char fx_diffuse_alphatest[] = "";
const char fx_diffuse_alphatest_model[] = "";
const char fx_diffuse_model[] = "";
const char fx_diffuse_nomap[] = "";
const char fx_envmap1[] = "";
const char fx_envmap1_morph[] = "";
const char fx_envmap2[] = "";
const char fx_envmap2_morph[] = "";
const char fx_multi00[] = "";
const char fx_multi00_at[] = "";
const char fx_multi01[] = "";
const char fx_multi01_at[] = "";
const char fx_multi10[] = "";
const char fx_multi10_at[] = "";
const char fx_multi11[] = "";
const char fx_multi11_at[] = "";
const char fx_point_cloud[] = "";
const char fx_quad2[] = "";
const char fx_quadblur[] = "";
const char fx_quadbump[] = "";
const char fx_quadglow[] = "";
const char fx_quadglow2[] = "";
const char fx_quads[] = "";
const char fx_quads_alphatest[] = "";
const char fx_quads_blend[] = "";
const char fx_quadspec[] = "";
const char fx_stencil_alternative[] = "";
const char fx_stencil_alternative_morph[] = "";
const char fx_stencil_simple[] = "";
const char fx_stencil_simple_morph[] = "";
const char fx_tnl[] = "";
const char fx_tnl_alphatest[] = "";
const char fx_tnl_morph[] = "";
const char fx_tnl_morph_alphatest[] = "";
const char fx_tnl_specular[] = "";
const char fx_tnl_specular_alphatest[] = "";
const char fx_tnl_specular_morph[] = "";
const char fx_tnl_specular_morph_alphatest[] = "";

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
  for (const BuiltinEffect* row = BUILTIN; row->effect; row++)
    if (row->effect == e) {
      // Attached once the effect-attachment code lands.
      return;
    }
}

// Until the procedural boxes land: the unit cube written directly, eight
// corners and twelve triangles, positions, colours and coordinates.
void CVertexBuffer::BasicEffect() {
  Type = 135;
  Init(8, 36);
  for (int i = 0; i < 8; i++) {
    SetVertex(i, (i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    SetTexCoo(i, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 1.0f : 0.0f);
  }
  static const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (int f = 0; f < 12; f++) SetIndices(f, faces[f][0], faces[f][1], faces[f][2]);
  UnlockVertices();
  UnlockIndices();
}
