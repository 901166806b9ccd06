#include "player/quickballs_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/quickballs.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/batch2d.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/scene_run.h"
#include "scene/script_effects.h"
#include "script/runtime/builtin_kit.h"

namespace {

constexpr int kBatchQuads = 64;
constexpr uint32_t kBatchMask = 0x4000087;  // positions, colours, first texture coordinates
constexpr int kDensitySurface = 6;
constexpr int kDensityTexture = -1 - kDensitySurface;  // the surface's render image
constexpr int kBlendOff = 0, kBlendOn = 1, kBlendHigh = 18;
constexpr int kDepthOff = 0, kDepthOn = 1, kDepthWriteOff = 17, kCullCcw = 5;
constexpr int kEffectSlots = 64;

// The pixel stage the three looks share: the density s, its gradient g
// over +-CST.x, the colour coordinate fract(0.5 + CST.y g) and the light
// l = clamp(dot(normalize(g), PARAM), 0.1, 1).
#define QZ_COMMON                                                                       \
  "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0\n"                                               \
  "[DEFINES]\n\tTEXTURE Tex;\n\tTEXTURE Snd;\n\tMATRIX PROJ;\n\tPSVECTOR PARAM;\n"     \
  "\tPSVECTOR CST;\n"                                                                  \
  "[TECHNIQUE]\n[PASS0]\n"                                                             \
  "\t[POSITION]\n\t\toPos = iPos *4 PROJ;\n"                                           \
  "\t[DIFFUSE]\n\t\toDiffuse = iDiffuse;\n"                                            \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                                   \
  "\t[SHADER]\n"                                                                       \
  "\t\ts = sample(1,Tex0.xy);\n"                                                       \
  "\t\tif (s.x<0.1) discard;\n"                                                        \
  "\t\to.xyzw = 0.0;\n\t\to.x = CST.x;\n"                                              \
  "\t\ta.xy = Tex0.xy + o.xy;\n\t\tp1 = sample(1,a.xy);\n"                             \
  "\t\ta.xy = Tex0.xy - o.xy;\n\t\tp2 = sample(1,a.xy);\n"                             \
  "\t\to.x = 0.0;\n\t\to.y = CST.x;\n"                                                 \
  "\t\ta.xy = Tex0.xy + o.xy;\n\t\tp3 = sample(1,a.xy);\n"                             \
  "\t\ta.xy = Tex0.xy - o.xy;\n\t\tp4 = sample(1,a.xy);\n"                             \
  "\t\tg.xyzw = 0.0;\n\t\tg.x = p1.x - p2.x;\n\t\tg.y = p3.x - p4.x;\n\t\tg.z = 0.5;\n" \
  "\t\ttc.xy = g.xy * CST.yy;\n\t\ttc.xy = tc.xy + 0.5;\n\t\ttc.xy = fract(tc.xy);\n"   \
  "\t\tc = sample(0,tc.xy);\n"                                                         \
  "\t\tn = normalize(g);\n"                                                    \
  "\t\tl.x = dot(n.xyz,PARAM.xyz);\n\t\tl.x = clamp(l.x,0.1,1.0);\n"

#define QZ_END                                                                          \
  "\t\tOut = c;\n"                                                                     \
  "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n"           \
  "\t\tTexture[1] Snd\n\t\tTextureCoordinate[1] TexCoo0\n[END]\n"

const char shader_script_QZ[] = QZ_COMMON
    "\t\tc.xyz = c.xyz * l.x;\n\t\tc.xyz = c.xyz * 2.0;\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n"
    "\t\tc.w = Diffuse.w;\n" QZ_END;
const char shader_script_QZ_2[] = QZ_COMMON
    "\t\tc.xyz = c.xyz * l.x;\n\t\tc.xyz = c.xyz * 2.0;\n\t\tc.xyz = c.xyz * Diffuse.xyz;\n"
    "\t\tc.w = c.w * Diffuse.w;\n" QZ_END;
const char shader_script_QZ_3[] = QZ_COMMON
    "\t\tc.xyz = c.xyz * s.x;\n\t\tc.xyz = c.xyz * l.x;\n\t\tc.xyz = c.xyz * 2.0;\n"
    "\t\tc.xyz = c.xyz * Diffuse.xyz;\n\t\tc.w = s.x * Diffuse.w;\n" QZ_END;

// The silhouettes the density pass draws of the added objects, so that the
// blobs behind them lose their density: opaque black with depth where the
// object's first texture is not transparent.
#define QB_BLACK_DEFINES \
  "[DEFINES]\n\tTEXTURE Tex;\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tVECTOR VSParams;\n\tVECTOR PSParams;\n"
#define QB_BLACK_PIXEL                                                                         \
  "\t[MAPPING0]\n\t\toTexture0.xy = iTexture0.xy;\n"                                         \
  "\t[SHADER]\n\t\tc = sample(0,Tex0.xy);\n\t\tif (c.w<0.1) discard;\n"                   \
  "\t\tc.xyzw = 0.0;\n\t\tc.w = 1.0;\n\t\tOut = c;\n"                                    \
  "\t[RENDER_STATE]\n\t\tTexture[0] Tex\n\t\tTextureCoordinate[0] TexCoo0\n[END]\n"

const char shader_script_black[] = "[VERTEXFORMAT]\n\tXYZ NORMAL TEX0\n" QB_BLACK_DEFINES
                                   "[TECHNIQUE]\n[PASS0]\n"
                                   "\t[POSITION]\n\t\tP = iPos *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n" QB_BLACK_PIXEL;
const char shader_script_black_morph[] =
    "[VERTEXFORMAT]\n\tMORPH\n" QB_BLACK_DEFINES "\tVECTOR Interpolant;\n[TECHNIQUE]\n[PASS0]\n"
    "\t[POSITION]\n\t\tP = iPos2 - iPos;\n\t\tP = P * Interpolant.x;\n\t\tP = P + iPos;\n"
    "\t\tP = P *4 WORLD;\n\t\toPos = P *4 VIEWPROJ;\n" QB_BLACK_PIXEL;

CVertexBuffer* basefxblack = nullptr;
CVertexBuffer* basefxblackmorph = nullptr;

// The density image's square of each kept sphere (left, top, size), for
// the second sweep of the environment pass.
struct QBSquare {
  float left, top, size;
};
QBSquare qbtabV[QUICKBALLS_MAX];

CVertexBuffer* vbQZ = nullptr;
CVertexBuffer* looks[3] = {};
int shaderQZ_pos = 0;
float save_alpha_qz = -1.0f;

// The queue's frame: the density image's size (w', h') in the surface of
// W x H, the viewport the quads land in, and the light of the draw.
struct QZFrame {
  float wd = 0, hd = 0, W = 1, H = 1, derivate = 0;
  CVector light{0, 0, 0};
  CVertexBuffer* effect = nullptr;
  bool builtin = true;
};
QZFrame frame;

void make_effect(CVertexBuffer*& holder, const char* text) {
  holder = new CVertexBuffer;
  holder->BasicEffect();
  const char* error = holder->SetVertexProgram(text);
  if (error && std::strcmp(error, "ERROR SHADER") != 0) std::free(const_cast<char*>(error));
}

void DRAWQZ() {
  if (shaderQZ_pos <= 0 || !frame.effect) return;
  vbQZ->nVertices = 4 * shaderQZ_pos;
  vbQZ->nIndices = 6 * shaderQZ_pos;
  vbQZ->UnlockVertices();
  CVector L = frame.light;
  if (frame.builtin) L = Rotated(frame.light, MVIEW);
  frame.effect->setVector4("PARAM", CVector4{L.x, L.y, L.z, 0.0f});
  DrawOwnBuffer(Render, vbQZ, frame.effect);
  shaderQZ_pos = 0;
}

// One quad (left, top, w, h) at depth zp; nothing when it lies wholly
// outside the viewport or its depth is negative.
void QZ(float left, float top, float w, float h, float zp) {
  const CViewport& vp = Render.CurrentViewport;
  if (left + w < vp.x || top + h < vp.y || left > vp.x + vp.w || top > vp.y + vp.h || zp < 0) return;
  if (shaderQZ_pos >= kBatchQuads) DRAWQZ();
  if (shaderQZ_pos == 0) vbQZ->LockVertices();
  const float Wf = vp.w, Hf = vp.h;
  auto u = [&](float p) { return frame.derivate + p * frame.wd / (frame.W * Wf); };
  auto v = [&](float p) { return frame.derivate + p * frame.hd / (frame.H * Hf); };
  QuadCorners q;
  q.Rectangle(left, top, w, h);
  q.u[0] = q.u[3] = u(left);
  q.u[1] = q.u[2] = u(left + w);
  q.v[0] = q.v[1] = v(top);
  q.v[2] = q.v[3] = v(top + h);
  // The batch keeps its colours (set with the alpha by the draw); the
  // corner colours of the switch are written over them, and stay.
  if (DiffuseQuickBalls) {
    const float al = save_alpha_qz;
    const int v0 = 4 * shaderQZ_pos;
    vbQZ->SetColor(v0, 0, 0, 1, al);
    vbQZ->SetColor(v0 + 1, 1, 0, 1, al);
    vbQZ->SetColor(v0 + 2, 1, 1, 1, al);
    vbQZ->SetColor(v0 + 3, 0, 1, 1, al);
  }
  WriteQuadShape(Render, *vbQZ, shaderQZ_pos, q, zp);
  shaderQZ_pos++;
}

// The centre of sphere i in view space by V; false for a sphere that is
// not beyond the near plane or cannot be drawn (radius 0, not finite).
bool in_view(int i, const CMatrix& V, CVector& p) {
  const QuickBall& b = QuickBalls[i];
  p = CVector{b.x, b.y, b.z} * V;
  return p.z > Render.ZNear && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && b.R > 0.0f &&
         std::isfinite(b.R);
}

// The silhouette effect in use: the script's slot when it holds an
// effect, else the built-in one.
CVertexBuffer* black_effect(int slot, CVertexBuffer* builtin) {
  CVertexBuffer* e = slot >= 0 ? ScriptEffectSlot(builtins::ActingScene(), slot) : nullptr;
  return e ? e : builtin;
}

// Whether added object n's bounding sphere (its matrix's translation and
// radius) meets the box of the spheres' centres on all three axes.
bool meets_centres(const CObject3D& o) {
  const CVector c = o.M.getTranslation();
  float R = o.Radius;
  if (!(R >= 0.0f)) {
    const CVector half{(o.XMax - o.XMin) * 0.5f, (o.YMax - o.YMin) * 0.5f, (o.ZMax - o.ZMin) * 0.5f};
    R = half.Norme();
  }
  return c.x + R >= QB_VolumMin.x && c.x - R <= QB_VolumMax.x && c.y + R >= QB_VolumMin.y &&
         c.y - R <= QB_VolumMax.y && c.z + R >= QB_VolumMin.z && c.z - R <= QB_VolumMax.z;
}

// Draws in black, with depth, every added object of the scene that is
// visible, drawn this frame, in the camera's view volume and near the
// spheres: those without morph keys with the still silhouette, then those
// with keys with the morphing one. The count drawn.
int draw_silhouettes(QOR& s) {
  CVertexBuffer* const fx[2] = {black_effect(QUICKBALLS_ShaderBlack, basefxblack),
                                black_effect(QUICKBALLS_ShaderBlackMorph, basefxblackmorph)};
  QORDrawFrame& f = DrawFrameOf(s);
  const int n = s.nbAddedObjects < QOR_MAX_OBJECTS ? s.nbAddedObjects : QOR_MAX_OBJECTS;
  int drawn = 0;
  for (int morph = 0; morph < 2; morph++) {
    CVertexBuffer* e = fx[morph];
    if (!e) continue;
    e->setMatrixViewProj("VIEWPROJ");
    for (int i = 0; i < n; i++) {
      CObject3D* o = s.AddedObjects[i];
      CVertexBuffer* vb = s.AddedVB[i] ? s.AddedVB[i] : o ? o->VB : nullptr;
      if (!o || !vb || s.AddedVisible[i] != 1 || !s.AddedDrawTag[i]) continue;
      if ((qor_draw::HasKeys(s, i) > 0) != (morph == 1)) continue;
      if (!qor_draw::OcclusionM(s, o, 1) || !meets_centres(*o)) continue;
      e->setMatrix("WORLD", o->M);
      qor_draw::ObjectParams(f, f.added[i], e);
      if (morph) {
        qor_draw::SetMorph(s, i);
        qor_draw::MorphKeysOf(o, vb, e);
      }
      Render.LoadWorldMatrix(o->M);
      qor_draw::DrawWith(Render, vb, e, nullptr);
      drawn++;
    }
  }
  Render.LoadWorldMatrixId();
  return drawn;
}

}  // namespace

void QuickballsDrawInit() {
  if (vbQZ) return;
  vbQZ = new CVertexBuffer;
  vbQZ->Type = kBatchMask;
  vbQZ->Init(4 * kBatchQuads, 6 * kBatchQuads);
  for (int q = 0; q < kBatchQuads; q++) {
    vbQZ->SetIndices(2 * q, 4 * q, 4 * q + 1, 4 * q + 2);
    vbQZ->SetIndices(2 * q + 1, 4 * q, 4 * q + 2, 4 * q + 3);
  }
  vbQZ->UnlockIndices();
  make_effect(looks[0], shader_script_QZ);
  make_effect(looks[1], shader_script_QZ_2);
  make_effect(looks[2], shader_script_QZ_3);
  make_effect(basefxblack, shader_script_black);
  make_effect(basefxblackmorph, shader_script_black_morph);
  for (CVertexBuffer* e : {basefxblack, basefxblackmorph}) {
    e->resetAssignation();
    e->setTextureAssociation("Tex", 1);
  }
}

int DrawQuickballs(int look, int nt, const CVector& light, float a) {
  // Without its density surface nothing can be drawn.
  if (Render.SecondaryWidth[kDensitySurface] <= 0 || Render.SecondaryHeight[kDensitySurface] <= 0) return 0;
  INIT_QUICKBALLS(Render);
  QuickballsDrawInit();
  const CMatrix MV = MVIEW;
  // The batch's colours change with the alpha only.
  if (a != save_alpha_qz) {
    for (int i = 0; i < 4 * kBatchQuads; i++) vbQZ->SetColor(i, 1, 1, 1, a);
    save_alpha_qz = a;
  }
  const float scale = SCALE_QUICKBALLS > 0.0f ? SCALE_QUICKBALLS : 1.0f;
  float Fx, Fy, wd, hd, k;
  const int s6 = kDensitySurface;
  if (secondary_rendertarget == API_SCREEN_TARGET) {
    Fx = float(RENDERX), Fy = float(RENDERY);
    wd = float(int(Fx / scale)), hd = float(int(Fy / scale));
    k = 7.0f / scale;
  } else if (scale_rendertarget != 0) {
    Fx = float(RENDERX), Fy = float(RENDERY);
    const float s = float(Render.SecondaryWidth[s6]) / (float(SECONDARY7_W > 0 ? SECONDARY7_W : 1) * scale);
    wd = float(int(Fx * s)), hd = float(int(Fy * s));
    k = 7.0f * s;
  } else {
    Fx = float(Render.GetWidth()), Fy = float(Render.GetHeight());
    wd = Fx, hd = Fy;
    k = 7.0f;
  }
  const float Wk = (secondary_rendertarget == API_SCREEN_TARGET ? Fx : float(Render.GetWidth())) * k;
  const float Hk = (secondary_rendertarget == API_SCREEN_TARGET ? Fy : float(Render.GetHeight())) * k;
  const float m = CST_QUICKBALLS.x;
  const float W = float(Render.SecondaryWidth[s6]), H = float(Render.SecondaryHeight[s6]);
  int n = 0;
  if (QUICKBALLS_DrawSilhouette) {
    // The density pass: every sphere's sprite, lum grey and add alpha.
    Render.Flush();
    Render.SetParams(PARAM_SECONDARY, 36);
    Render.SetParams(PARAM_TARGET, API_FIRST_SECONDARY + s6);
    const int mw = int(m * W), mh = int(m * H);
    const int full_w = int(wd + 2 * m * W), full_h = int(hd + 2 * m * H);
    auto full_frame = [&] {
      Render.SetViewport(0, 0, full_w, full_h);
      Render.SetProjection(int(Fx + 2 * m * W), int(Fy + 2 * m * H));
    };
    full_frame();
    Render.LoadViewMatrix(MV);
    Render.SetParams(PARAM_DEPTH, kDepthOn);
    Render.ClearVideoAndZBuffer(0, 0, 0, 0);
    // A clear starts a new pass over the whole surface, which drops the
    // viewport: the density frame's is sent again, or the sprites would
    // stretch over the surface while the final pass reads its corner.
    full_frame();
    Render.LoadWorldMatrixId();
    const bool environment = ENVIRONMENT_QUICKBALLS != 0 && builtins::ActingScene();
    if (environment) {
      // The added objects near the spheres, black with depth, in the inner
      // frame (the margin left out) with the frame's own projection: there
      // they stand where the sprites of the full frame land, and the
      // sprites behind them are depth-tested away below.
      Render.SetViewport(mw, mh, mw + int(wd), mh + int(hd));
      Render.SetProjection(int(Fx), int(Fy));
      Render.LoadViewMatrix(MV);
      Render.SetParams(PARAM_DEPTH, kDepthOn);
      Render.SetParams(PARAM_CULL, kCullCcw);
      Render.SetParams(PARAM_BLEND, kBlendOff);
      draw_silhouettes(*builtins::ActingScene());
      Render.Flush();
      full_frame();
      Render.LoadViewMatrix(MV);
      Render.SetParams(PARAM_DEPTH, kDepthOn);
    }
    Render.SetParams(PARAM_DEPTH, kDepthWriteOff);
    Render.SetParams(PARAM_CULL, kCullCcw);
    Render.SetParams(PARAM_BLEND, kBlendHigh);
    Render.SetTexture(texture_sprite_quickballs >= 0 ? texture_sprite_quickballs : QUICKBALL_FALLOFF_TEXTURE);
    const float lum = QUICKBALLS_f, add = QUICKBALLS_a;
    for (int i = 0; i < nQuickBalls; i++) {
      CVector p;
      if (!in_view(i, MV, p)) continue;
      qbtab[n] = i;
      qbtabz[n++] = p.z;
      const QuickBall& b = QuickBalls[i];
      const CVector4 s = Render.Project({b.x, b.y, b.z});
      const float r = Render.FocalDistance * b.R * k / p.z;
      if (!environment) {
        Render.Quad(s.x - r, s.y - r, 2 * r, 2 * r, 0, 0, 1, 1, lum, lum, lum, add);
        continue;
      }
      // Red: the density seen past the silhouettes (depth-tested at the
      // centre's depth); the square is kept for the blue pass.
      qbtabV[n - 1] = {s.x - r, s.y - r, 2 * r};
      Render.QuadZ(s.z, 1.0f / p.z, s.x - r, s.y - r, 2 * r, 2 * r, 0, 0, 1, 1, lum, 0, 0, add);
    }
    if (environment) {
      // Blue: the full density, every square again without depth.
      Render.Flush();
      Render.SetParams(PARAM_DEPTH, kDepthOff);
      for (int j = 0; j < n; j++) {
        const QBSquare& q = qbtabV[j];
        Render.Quad(q.left, q.top, q.size, q.size, 0, 0, 1, 1, 0, 0, lum, add);
      }
    }
    Render.Flush();
  } else {
    n = QuickBallsKeep(MV, Render.ZNear);
  }
  // The final pass, into the frame's target.
  Render.SetParams(PARAM_CULL, kCullCcw);
  Render.SetParams(PARAM_TARGET, secondary_rendertarget);
  Render.SetParams(PARAM_SECONDARY, scale_rendertarget == 0 ? 37 : 36);
  if (secondary_rendertarget == API_SCREEN_TARGET) Render.SetViewport(0, 0, RENDERX, RENDERY);
  else Render.SetViewport(0, 0, Render.GetWidth(), Render.GetHeight());
  Render.SetProjection(RENDERX, RENDERY);
  Render.LoadViewMatrix(MV);
  Render.SetParams(PARAM_DEPTH, kDepthOn);
  Render.SetParams(PARAM_BLEND, kBlendOn);
  QZ_Sort(n);
  frame = QZFrame{wd, hd, W, H, m, light, nullptr, look >= 0};
  if (look >= 0 && look <= 2) {
    frame.effect = looks[look];
  } else if (look < 0) {
    frame.effect = ScriptEffectSlot(builtins::ActingScene(), -1 - look);
  }
  int queued = 0;
  if (frame.effect) {
    CVertexBuffer& e = *frame.effect;
    e.setTexture("Tex", nt);
    e.setTexture("Snd", kDensityTexture);
    e.setMatrix("PROJ", Render.Matrix2D);
    e.setVector4("CST", CVector4{CST_QUICKBALLS.x, CST_QUICKBALLS.y, CST_QUICKBALLS.z, 0.0f});
    // Nearest last: the sort is ascending, so the farthest are drawn first.
    for (int j = n - 1; j >= 0; j--) {
      const int i = qbtab[j];
      CVector p;
      if (!in_view(i, MV, p)) continue;
      const QuickBall& b = QuickBalls[i];
      const CVector4 s = Render.Project({b.x, b.y, b.z});
      const float rx = Render.FocalDistance * b.R * (Wk / 1920.0f) / p.z;
      const float ry = Render.FocalDistance * b.R * (Hk / 1080.0f) / p.z;
      const int before = shaderQZ_pos;
      QZ(s.x - rx, s.y - ry, 2 * rx, 2 * ry, s.z);
      queued += shaderQZ_pos != before ? 1 : 0;
    }
    DRAWQZ();
  }
  Render.QuadOffset.x = 0;
  Render.SetParams(PARAM_BLEND, kBlendOff);
  Render.SetParams(PARAM_DEPTH, kDepthOn);
  return queued;
}

namespace {

int I(const Variable* v, int k) { return v[k].value_int; }

CVector vec(Variable& v) {
  const float* p = builtins::VectorArg(v);
  return p ? CVector{p[0], p[1], p[2]} : CVector{0, 0, 0};
}

template <int LOOK>
int32_t draw(Variable* v) {
  DrawQuickballs(LOOK, I(v, 0), vec(v[1]), v[2].value_float);
  return 0;
}

// A script effect slot: -1 outside 0..63, 0 without drawing for an empty
// slot.
int32_t draw_owner(Variable* v) {
  const int shader = I(v, 3);
  if (shader < 0 || shader >= kEffectSlots) return -1;
  if (!ScriptEffectSlot(builtins::ActingScene(), shader)) return 0;
  DrawQuickballs(-1 - shader, I(v, 0), vec(v[1]), v[2].value_float);
  return 0;
}

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using qor::registry_rows::as_int;

constexpr IntRow kIntRows[] = {
    {"quickballDraw", as_int<draw<0>>},
    {"quickballSmokeDraw", as_int<draw<1>>},
    {"quickballCloudDraw", as_int<draw<2>>},
    {"quickballOwnerDraw", as_int<draw_owner>},
};

}  // namespace

void QuickballDrawBuiltinsInstall() { qor::registry::bind_builtins(kIntRows); }
