// The glow of scripts: the settings the frame's glow pass reads, and the
// glow image of what a script function draws, or of a secondary surface,
// made on demand into secondary surface 2 (code 50040, texture -3). Also
// the small effect meshes scripts draw at a point: bubbles, smoke, waves.
#include <cmath>

#include "foundation/log.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/scene_run.h"
#include "scene/secondary_scenes.h"
#include "script/compiler/program.h"
#include "script/runtime/builtin_kit.h"
#include "script/runtime/registry.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_int;

namespace {

constexpr int kGlowSource = API_FIRST_SECONDARY + 1;  // 50039: what the glow filters
constexpr int kGlowImage = API_FIRST_SECONDARY + 2;   // 50040: the filtered image
constexpr int kTextureShift = 2048;

int32_t set_glow(Variable* v) {
  MEGA_GLOW = v[0].value_int;
  MEGA_GLOW_FOCUS = v[1].value_int;
  return DONE;
}

int32_t set_glow_misc(Variable* v) {
  const float aspect = v[0].value_float, div = v[1].value_float;
  if (!std::isfinite(aspect) || !std::isfinite(div) || div == 0.0f) return FAILED;
  GLOW_PARAM_VALUE_MISC = aspect;
  GLOW_PARAM_VALUE_MISC_K = div;
  return DONE;
}

int32_t set_shadows_glow(Variable* v) {
  SHADOWS_GLOW_ACTIVATED = v[0].value_int == 1;
  return DONE;
}

int32_t texture_shift(Variable* v) {
  TEXTURESHIFT = v[0].value_int == 1 ? kTextureShift : 0;
  return DONE;
}

int32_t texture_shift_reload(Variable* v) {
  if (builtins::ActingScene()) builtins::ActingScene()->ShiftTexture(v[0].value_int == 1);
  return texture_shift(v);
}

// The filter over the whole of surface 50040 from the texture bound on
// stage 0, then back to the surface the caller drew into.
void filter(int glow, int focus, bool pow2, int back) {
  Render.Flush();
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_SECONDARY, 37);
  Render.SetParams(PARAM_TARGET, kGlowImage);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_ALPHA_TEST, 265);
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetParams(PARAM_DEPTH, 0);
  const float step = 1.0f / (float(glow) * GLOW_PARAM_VALUE_MISC_K);
  const float aspect = float(RENDERX) / float(RENDERY > 0 ? RENDERY : 1);
  const float w = float(Render.GetWidth()), h = float(Render.GetHeight());
  if (pow2) Render.GlowPow2(0, 0, w, h, step, focus, GLOW_PARAM_VALUE_MISC, aspect);
  else Render.Glow(0, 0, w, h, step, focus, GLOW_PARAM_VALUE_MISC, aspect);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_DEPTH, 0);
  qor_draw::BackToDrawingSurface(Scene, back);
  Render.LoadViewMatrix(MVIEW);
}

// The glow level must divide: 0 draws no glow and answers 0.
template <bool Pow2>
int32_t draw_glow(Variable* v) {
  const int glow = v[0].value_int, focus = v[1].value_int;
  Fonction* self = function_in_execution;
  Fonction* f = self ? ProgramUserFunction(self->program, v[2].text) : nullptr;
  if (!f || glow <= 0 || focus <= 0) return 0;
  const int back = Render.GetSurfaceActive();
  const int mania = STENCILSHADOW_MANIA;
  Render.TextureTranslate = TEXTURESHIFT;
  Scene.TextureShift = TEXTURESHIFT;
  Render.SetParams(PARAM_TARGET, kGlowSource);
  Render.SetParams(PARAM_SECONDARY, 36);
  Render.SetParams(PARAM_DEPTH, 1);
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
  Render.ClearVideoAndZBuffer();
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MVIEW);
  QORDrawFrame* frame = builtins::ActingScene() ? &DrawFrameOf(*builtins::ActingScene()) : nullptr;
  if (frame) frame->aggressiveOcclusion = 0;
  f->intExecute(nullptr, nullptr);
  function_in_execution = self;
  if (frame) frame->aggressiveOcclusion = 1;
  Render.SetTexture(-2);
  filter(glow, focus, Pow2, back);
  STENCILSHADOW_MANIA = mania;
  Render.TextureTranslate = 0;
  Scene.TextureShift = 0;
  return kGlowImage;
}

// The image of secondary surfaces 1 to 9 (codes 50038 to 50046) as the
// source; any other value filters what stage 0 holds.
template <bool Pow2>
int32_t draw_glow_surface(Variable* v) {
  const int glow = v[0].value_int, focus = v[1].value_int, surf = v[2].value_int;
  if (glow <= 0 || focus <= 0) return 0;
  const int back = Render.GetSurfaceActive();
  if (surf >= API_FIRST_SECONDARY && surf <= API_FIRST_SECONDARY + 8) Render.SetTexture(API_FIRST_SECONDARY - 1 - surf);
  filter(glow, focus, Pow2, back);
  return kGlowImage;
}

// ---- bubbles, smoke and shock waves: one mesh and effect each, made on
// first use and kept for the run
#define FX_DEFINES                                                                                      \
  "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n[DEFINES]\n\tTEXTURE Env;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n" \
  "\tMATRIX MATLIGHT;\n\tVECTOR Scale;\n\tVECTOR Light;\n\tPSVECTOR Color;\n\tPSVECTOR Ambient;\n"      \
  "[TECHNIQUE]\n[PASS0]\n\t[POSITION]\n"
#define FX_AMBIENT                                                                            \
  "\t\tif (c.x<Ambient.x) c.x = Ambient.x;\n\t\tif (c.y<Ambient.y) c.y = Ambient.y;\n" \
  "\t\tif (c.z<Ambient.z) c.z = Ambient.z;\n"
#define FX_STATES(zwrite)                                                                                    \
  "\t[RENDER_STATE]\n\t\tBlend\t\t\t\t\tTrue\n\t\tSrcBlend\t\t\t\tSrcAlpha\n\t\tDstBlend\t\t\t\tInvSrcAlpha\n" \
  "\t\tZBuffer\t\t\t\t\tTrue\n\t\tZBufferWrite\t\t\t" zwrite "\n\t\tTexture[0]\t\t\t\tEnv\n"                  \
  "\t\tTextureCoordinate[0]\tTexCoo0\n[END]\n"

// A lit, environment-mapped sphere: the normal turned by MATLIGHT picks
// the environment texel; the light's diffuse term is added.
const char script_eff_bubble[] = FX_DEFINES
    "\t\tP = iPos;\n\t\tP.xyz = P.xyz * Scale.xyz;\n\t\tP = P *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n"
    "\t\tN = iNorm *3 MATLIGHT;\n\t\tN = normalize(N);\n\t\td = N | Light;\n\t\td.x = 0.0 - d.x;\n"
    "\t\tif (d.x<0.0) d.x = 0.0;\n\t\td.y = d.x;\n\t\td.z = d.x;\n\t\tu = N * 0.5;\n\t\tu.x = 0.5 - u.x;\n"
    "\t\tu.y = u.y + 0.5;\n\t[DIFFUSE]\n\t\toDiffuse = d;\n\t[MAPPING0]\n\t\toTexture0.xy = u.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz + Diffuse.xyz;\n\t\tc.xyz = c.xyz * Color.xyz;\n"
    FX_AMBIENT "\t\tc.w = Color.w;\n\t\tOut = c;\n" FX_STATES("True");

// A strip that waves sideways and fades towards its top.
const char script_eff_smoke[] = FX_DEFINES
    "\t\tP = iPos;\n\t\tP.xy = P.xy * Scale.y;\n\t\tw.x = Scale.z + P.y;\n\t\tw.x = sin(w.x);\n"
    "\t\tw.x = w.x * Scale.x;\n\t\tw.x = w.x * 0.6;\n\t\tP.x = P.x + w.x;\n\t\tP = P *4 WORLD;\n"
    "\t\toPos = P *4 VIEWPROJ;\n\t\tu = iTexture0;\n\t\tu.z = 1.0 - u.y;\n\t\tt.x = Scale.z * 0.07;\n"
    "\t\tu.y = u.y + t.x;\n\t[DIFFUSE]\n\t\toDiffuse = u.zzzz;\n\t[MAPPING0]\n\t\toTexture0.xy = u.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Color.xyz;\n\t\tl.x = c | c;\n"
    "\t\tl.x = sqrt(l.x);\n\t\tl.x = l.x * Diffuse.x;\n" FX_AMBIENT
    "\t\tc.w = Color.w * l.x;\n\t\tOut = c;\n" FX_STATES("False");

// A flat ring that widens with its outer edge.
const char script_eff_wave[] = FX_DEFINES
    "\t\tP = iPos;\n\t\tu = iTexture0;\n\t\ts.x = 1.0 + u.y;\n\t\ts.x = s.x * Scale.y;\n"
    "\t\tP.x = P.x * Scale.x;\n\t\tP.z = P.z * Scale.z;\n\t\tP.x = P.x * s.x;\n\t\tP.z = P.z * s.x;\n"
    "\t\tP = P *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n\t[MAPPING0]\n\t\toTexture0.xy = u.xy;\n"
    "\t[SHADER]\n\t\tc = sample(0,Tex0);\n\t\tc.xyz = c.xyz * Color.xyz;\n" FX_AMBIENT
    "\t\tc.w = Color.w;\n\t\tOut = c;\n" FX_STATES("False");

// The effect texts above are the only users of their pieces.
#undef FX_DEFINES
#undef FX_AMBIENT
#undef FX_STATES

struct FxMesh {
  CVertexBuffer* mesh = nullptr;
  CVertexBuffer* effect = nullptr;
};

constexpr int kFxMask = 0x20008D;

FxMesh make_fx(CObject3D* o, const char* text) {
  FxMesh fx;
  fx.effect = new CVertexBuffer;
  fx.effect->BasicEffect();
  if (const char* error = fx.effect->SetVertexProgram(text)) {
    qor::log_text("effects", qor::LogLevel::Error, error);
    fx.effect->Release();
    delete fx.effect;
    fx.effect = nullptr;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  fx.mesh = new CVertexBuffer;
  fx.mesh->CreateFrom2(o, kFxMask);
  o->Free();
  delete o;
  return fx;
}

FxMesh& bubble() {
  static FxMesh fx = [] {
    CObject3D* o = new CObject3D();
    o->OpenSphereTri(1.0f, 16);
    o->InverseOrientation();
    return make_fx(o, script_eff_bubble);
  }();
  return fx;
}

// 16 quads along y from -1 to 0, 0.26 wide.
FxMesh& smoke() {
  static FxMesh fx = [] {
    CObject3D* o = new CObject3D();
    o->Init(64, 32);
    for (int k = 0; k < 16; k++) {
      const float y0 = float(k) / 16 - 1, y1 = float(k + 1) / 16 - 1, v0 = float(k) / 16, v1 = float(k + 1) / 16;
      const CVector p[4] = {{-0.13f, y0, 0}, {0.13f, y0, 0}, {0.13f, y1, 0}, {-0.13f, y1, 0}};
      const CVector2 t[4] = {{0, v0}, {1, v0}, {1, v1}, {0, v1}};
      for (int c = 0; c < 4; c++) o->Vertices[4 * k + c].Stok = p[c], o->Vertices[4 * k + c].Map = t[c];
      o->Faces[2 * k].Init(4 * k, 4 * k + 1, 4 * k + 2);
      o->Faces[2 * k + 1].Init(4 * k, 4 * k + 2, 4 * k + 3);
    }
    return make_fx(o, script_eff_smoke);
  }();
  return fx;
}

// A ring of 16 segments in the xz plane, inner radius 1, outer 2.
FxMesh& wave() {
  static FxMesh fx = [] {
    CObject3D* o = new CObject3D();
    o->Init(64, 32);
    for (int k = 0; k < 16; k++) {
      const float a0 = float(k) * PI / 8, a1 = float(k + 1) * PI / 8;
      const CVector p[4] = {{std::cos(a0), 0, std::sin(a0)},
                            {2 * std::cos(a0), 0, 2 * std::sin(a0)},
                            {2 * std::cos(a1), 0, 2 * std::sin(a1)},
                            {std::cos(a1), 0, std::sin(a1)}};
      const float u0 = float(k) / 16, u1 = float(k + 1) / 16;
      const CVector2 t[4] = {{u0, 0}, {u0, 1}, {u1, 1}, {u1, 0}};
      for (int c = 0; c < 4; c++) o->Vertices[4 * k + c].Stok = p[c], o->Vertices[4 * k + c].Map = t[c];
      o->Faces[2 * k].Init(4 * k, 4 * k + 2, 4 * k + 1);
      o->Faces[2 * k + 1].Init(4 * k, 4 * k + 3, 4 * k + 2);
    }
    return make_fx(o, script_eff_wave);
  }();
  return fx;
}

// pos, a scale (one float or a vector), the light direction (or a rotation
// for the wave), ambient, colour, alpha, texture.
bool draw_fx(FxMesh& fx, const CMatrix& world, const CVector4& scale, const CVector& light, const float* amb,
             const float* col, float alpha, int nt) {
  if (!fx.effect || !fx.mesh) return false;
  CVertexBuffer* e = fx.effect;
  Render.LoadWorldMatrix(world);
  e->setMatrixViewProj("VIEWPROJ");
  e->setMatrixWorld("WORLD");
  e->setVector4("Color", {col[0], col[1], col[2], alpha});
  e->setVector4("Ambient", {amb[0], amb[1], amb[2], 1});
  e->setVector4("Scale", scale);
  e->setVector4("Light", {light.x, light.y, light.z, 0});
  e->setTexture("Env", nt);
  Render.SetParams(PARAM_DEPTH_BIAS, 0);
  Render.SetParams(PARAM_CULL, 5);
  Render.SetEffect(e);
  Render.SetVertexBuffer(fx.mesh);
  Render.DrawVertexBuffer();
  Render.SetEffect(nullptr);
  return true;
}

enum FxKind { BUBBLE, BUBBLE_XYZ, SMOKE, WAVE };

template <FxKind K>
int32_t fx_draw(Variable* v) {
  const float* pos = builtins::VectorArg(v[0]);
  const float* sc = K == BUBBLE ? nullptr : builtins::VectorArg(v[1]);
  const float* third = builtins::VectorArg(v[2]);
  const float* amb = builtins::VectorArg(v[3]);
  const float* col = builtins::VectorArg(v[4]);
  if (!pos || (K != BUBBLE && !sc) || !third || !amb || !col) return FAILED;
  const CVector p{pos[0], pos[1], pos[2]};
  const CVector4 scale = K == BUBBLE ? CVector4{v[1].value_float, v[1].value_float, v[1].value_float, v[1].value_float}
                                     : CVector4{sc[0], sc[1], sc[2], 0};
  CVector light{third[0], third[1], third[2]};
  light.Normalise();
  CMatrix world;
  world.Id();
  FxMesh* fx = nullptr;
  if (K == BUBBLE || K == BUBBLE_XYZ) {
    fx = &bubble();
    world.Translation(p);
    CMatrix look;
    look.View({0, 0, 0}, p - Camera, 0);
    if (fx->effect) fx->effect->setMatrix("MATLIGHT", look);
  } else if (K == SMOKE) {
    fx = &smoke();
    CMatrix face;
    face.Id();
    face.Orientation_z(p, p - Camera);
    world.RotationDegre(0, 0, 90);
    world = world * face;
  } else {
    fx = &wave();
    world.RotationDegre(third[0], third[1], third[2]);
    world.Translation(p);
    light = {0, 0, 0};
  }
  return draw_fx(*fx, world, scale, light, amb, col, v[5].value_float, v[6].value_int) ? DONE : FAILED;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;

constexpr IntRow kGlowFxRows[] = {
    {"setGlow", as_int<set_glow>},
    {"setGlowMisc", as_int<set_glow_misc>},
    {"setShadowsGlow", as_int<set_shadows_glow>},
    {"setGlowTextureShift", as_int<texture_shift>},
    {"setGlowTextureShiftReload", as_int<texture_shift_reload>},
    {"renderDrawGlow", as_int<draw_glow<false>>},
    {"renderDrawGlowPow2", as_int<draw_glow<true>>},
    {"renderDrawGlowSurface", as_int<draw_glow_surface<false>>},
    {"renderDrawGlowSurfacePow2", as_int<draw_glow_surface<true>>},
    {"fxDrawBubble", as_int<fx_draw<BUBBLE>>},
    {"fxDrawBubbleXYZ", as_int<fx_draw<BUBBLE_XYZ>>},
    {"fxDrawSmoky", as_int<fx_draw<SMOKE>>},
    {"fxDrawChocWave", as_int<fx_draw<WAVE>>},
};

}  // namespace

void GlowBuiltinsInstall() { qor::registry::bind_builtins(kGlowFxRows); }
