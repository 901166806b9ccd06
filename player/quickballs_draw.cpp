#include "player/quickballs_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effects/quickballs.h"
#include "player/render.h"
#include "render/api/api.h"
#include "render/api/batch2d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "scene/script_effects.h"
#include "script/runtime/builtin_kit.h"

namespace {

constexpr int kBatchQuads = 64;
constexpr uint32_t kBatchMask = 0x4000087;  // positions, colours, first texture coordinates
constexpr int kDensitySurface = 6;
constexpr int kDensityTexture = -1 - kDensitySurface;  // the surface's render image
constexpr int kBlendOff = 0, kBlendOn = 1, kBlendHigh = 18;
constexpr int kDepthOn = 1, kDepthWriteOff = 17, kCullCcw = 5;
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
  const float al = save_alpha_qz;
  if (DiffuseQuickBalls) {
    q.c[0] = {0, 0, 1, al};
    q.c[1] = {1, 0, 1, al};
    q.c[2] = {1, 1, 1, al};
    q.c[3] = {0, 1, 1, al};
  } else {
    q.Colour(1, 1, 1, al);
  }
  WriteQuad(Render, *vbQZ, shaderQZ_pos, q, zp);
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
}

int DrawQuickballs(int look, int nt, const CVector& light, float a) {
  // Without its density surface nothing can be drawn.
  if (Render.SecondaryWidth[kDensitySurface] <= 0 || Render.SecondaryHeight[kDensitySurface] <= 0) return 0;
  INIT_QUICKBALLS(Render);
  QuickballsDrawInit();
  const CMatrix MV = MVIEW;
  save_alpha_qz = a;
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
    Render.SetViewport(0, 0, int(wd + 2 * m * W), int(hd + 2 * m * H));
    Render.SetProjection(int(Fx + 2 * m * W), int(Fy + 2 * m * H));
    Render.LoadViewMatrix(MV);
    Render.SetParams(PARAM_DEPTH, kDepthOn);
    Render.ClearVideoAndZBuffer(0, 0, 0, 0);
    Render.LoadWorldMatrixId();
    Render.SetParams(PARAM_DEPTH, kDepthWriteOff);
    Render.SetParams(PARAM_CULL, kCullCcw);
    Render.SetParams(PARAM_BLEND, kBlendHigh);
    Render.SetTexture(texture_sprite_quickballs >= 0 ? texture_sprite_quickballs : QUICKBALL_FALLOFF_TEXTURE);
    for (int i = 0; i < nQuickBalls; i++) {
      CVector p;
      if (!in_view(i, MV, p)) continue;
      qbtab[n] = i;
      qbtabz[n++] = p.z;
      const QuickBall& b = QuickBalls[i];
      const CVector4 s = Render.Project({b.x, b.y, b.z});
      const float r = Render.FocalDistance * b.R * k / p.z;
      Render.Quad(s.x - r, s.y - r, 2 * r, 2 * r, 0, 0, 1, 1, QUICKBALLS_f, QUICKBALLS_f, QUICKBALLS_f, QUICKBALLS_a);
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
    frame.effect = ScriptEffectSlot(ActualScene, -1 - look);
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
  if (!ScriptEffectSlot(ActualScene, shader)) return 0;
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
