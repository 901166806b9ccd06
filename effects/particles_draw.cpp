// Drawing of particle systems: the dynamic path over batched screen quads,
// the static billboard buffer, and the spatial grid.
#include "effects/particles_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "effects/particles_law.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"

CVertexBuffer* vb_effect_particules = nullptr;
CVertexBuffer* vb_effect_particules2 = nullptr;

namespace {

// The billboard effect of a static system; the second holder draws half
// the colour.
const char* effect_text(bool half) {
  static const char* const kFull =
      "[VERTEXFORMAT]\n\tXYZ DIFFUSE TEX0 TEX1\n"
      "[DEFINES]\n\tMATRIX WORLD;\n\tMATRIX VIEWPROJ;\n\tCONST med=0.5,0.5;\n\tCONST med2=0.48,0.48;\n"
      "\tVECTOR tangent;\n\tVECTOR binormal;\n\tVECTOR scale;\n\tTEXTURE tex;\n"
      "[TECHNIQUE]\tAll cards\n[PASS0]\n"
      "\t[POSITION]\n\t\ttPos = iPos *4 WORLD;\n\t\tcc.xy = iTexture0.xy;\n\t\tcc.xy = cc.xy * iTexture1.xy;\n"
      "\t\tv1 = cc.x * tangent;\n\t\tv2 = cc.y * binormal;\n\t\ttPos = tPos + scale * (v1 + v2);\n"
      "\t\toPos = tPos *4 VIEWPROJ;\n"
      "\t[DIFFUSE]\n\t\toDiffuse.xyzw = iDiffuse.xyzw;\n"
      "\t[MAPPING0]\n\t\tcc.xy = med2.xy * iTexture0.xy;\n\t\toTexture0.xy = med.xy + cc.xy;\n"
      "\t[RENDER_STATE]\n\t\tShadeMode\tSmooth\n\t\tTexture[0]\ttex\n"
      "\t\tColorOp[0]\tModulate\n\t\tColorArg1[0]\tDiffuse\n\t\tColorArg2[0]\tTexture\n"
      "\t\tAlphaOp[0]\tModulate\n\t\tAlphaArg1[0]\tDiffuse\n\t\tAlphaArg2[0]\tTexture\n"
      "\t\tColorOp[1]\tDisable\n\t\tAlphaOp[1]\tDisable\n\t\tColorOp[2]\tDisable\n\t\tAlphaOp[2]\tDisable\n"
      "\t\tColorOp[3]\tDisable\n\t\tAlphaOp[3]\tDisable\n\t\tCull\tCcw\n"
      "\t\tTextureCoordinate[0]\tTexCoo0\n\t\tTextureCoordinate[1]\tTexCoo1\n"
      "[END]\n";
  static std::string half_text;
  if (!half) return kFull;
  if (half_text.empty()) {
    half_text = kFull;
    const std::string from = "oDiffuse.xyzw = iDiffuse.xyzw;";
    half_text.replace(half_text.find(from), from.size(), "oDiffuse.xyzw = med.x * iDiffuse.xyzw;");
  }
  return half_text.c_str();
}

void make_effect(CVertexBuffer*& holder, bool half) {
  if (holder) return;
  holder = new CVertexBuffer;
  holder->BasicEffect();
  const char* error = holder->SetVertexProgram(effect_text(half));
  // A message other than the constant is the caller's to free.
  if (error && std::strcmp(error, "ERROR SHADER") != 0) std::free(const_cast<char*>(error));
}

void delete_holder(CVertexBuffer*& holder) {
  if (!holder) return;
  holder->Release();
  delete holder;
  holder = nullptr;
}

// The drawing mode, chosen by the kind of record 0.
enum class Mode { Quads, PerRecordBlend, OneTexture };

Mode mode_of(int kind) {
  switch (kind) {
    case PK_PART:
    case PK_GRASS:
    case PK_FIXED_BLEND:
      return Mode::Quads;
    case PK_FIRE_LAPSE:
    case PK_FIRE_CHAOS:
    case PK_FIRE_BLEND:
    case PK_PART_BLEND:
      return Mode::PerRecordBlend;
    default:
      return Mode::OneTexture;
  }
}

int blend_of(int kind) { return kind == PK_FIRE_BLEND ? PARTICLE_BLEND_ON : PARTICLE_BLEND_HIGH; }

// What one dynamic draw shares between its particles.
struct DynamicDraw {
  particules& s;
  C3DAPI& api;
  float width, height, zfar, K, aspect;
  CVector camera;
  CMatrix WV, WVP;
  Mode mode;
  bool point = false;
  int last_kind = -1;

  void widen(const CVector& p) {
    s.bbmin.x = std::fmin(s.bbmin.x, p.x);
    s.bbmin.y = std::fmin(s.bbmin.y, p.y);
    s.bbmin.z = std::fmin(s.bbmin.z, p.z);
    s.bbmax.x = std::fmax(s.bbmax.x, p.x);
    s.bbmax.y = std::fmax(s.bbmax.y, p.y);
    s.bbmax.z = std::fmax(s.bbmax.z, p.z);
  }

  void particle(const particule& r) {
    const CVector p = mode == Mode::OneTexture ? r.pos + r.aux : r.pos;
    widen(p);
    const CVector pv = p * WV;
    const float d = pv.z;
    if (!(d > api.ZNear && d < zfar)) return;
    CVector4 h4;
    h4.Init(p);
    const CVector4 clip = h4 * WVP;
    const CVector4 screen = CVector4{clip.x, clip.y, clip.z, 1.0f} * api.ViewportMatrix;
    const float sx = (screen.x - width / 2) * SCALING_PARTICLES_OFFSCREEN + width / 2;
    const float sy = (screen.y - height / 2) * SCALING_PARTICLES_OFFSCREEN + height / 2;
    const float half = r.radius * K / d;
    CVector4 nearer{pv.x, pv.y, pv.z - 0.25f, 1.0f};
    const float depth = (nearer * api.ProjMatrix).z;
    if (mode != Mode::OneTexture) api.SetTexture(r.nt);
    if (mode == Mode::PerRecordBlend && r.kind != last_kind) api.SetParams(PARAM_BLEND, blend_of(r.kind));
    last_kind = r.kind;
    if (r.kind == PK_GRASS && mode == Mode::Quads) {
      const float x = sx - 0.5f * half * aspect, y = sy - 2 * half, w = half * aspect, hh = 2 * half;
      if (point) {
        api.QuadXYZ(p, r.radius, depth, 1 / d, x, y, w, hh, 0, 0, 1, 1, r.color.x, r.color.y, r.color.z, 1.0f);
      } else {
        api.QuadZ(depth, 1 / d, x, y, w, hh, 0, 0, 1, 1, r.color.x, r.color.y, r.color.z);
      }
      return;
    }
    const float x = sx - half * aspect, y = sy - half, w = 2 * half * aspect, hh = 2 * half;
    const float u0 = float(1 - r.mapu), v0 = float(1 - r.mapv), u1 = float(r.mapu), v1 = float(r.mapv);
    const float a = r.alpha * s.alpha;
    if (point) {
      api.QuadXYZ(p, r.radius, depth, 1 / d, x, y, w, hh, u0, v0, u1, v1, r.color.x, r.color.y, r.color.z, a);
    } else {
      api.QuadZ(depth, 1 / d, x, y, w, hh, u0, v0, u1, v1, r.color.x, r.color.y, r.color.z, a);
    }
  }

  bool near_camera(const CVector& p, float reach) const {
    return std::fabs(p.x - camera.x) < reach && std::fabs(p.z - camera.z) < reach;
  }

  void records() {
    for (int i = 0; i < s.nbparts; i++) {
      const particule& r = s.parts[size_t(i)];
      if (near_camera(r.pos, zfar)) particle(r);
    }
  }

  void cells() {
    for (int c = 0; c < PARTICLE_GRID * PARTICLE_GRID; c++) {
      if (!near_camera(s.centers[size_t(c)], zfar + s.cellradius)) continue;
      for (int32_t k : s.grid[size_t(c)])
        if (k >= 0 && k < s.nbparts) particle(s.parts[size_t(k)]);
    }
  }
};

void draw_dynamic(particules& s, C3DAPI& api, float width, float height, const CVector& camera, float zfar,
                  const CMatrix& W) {
  api.SetParams(PARAM_BLEND, PARTICLE_BLEND_OFF);
  const bool screen = api.IsPrimarySurface();
  const float H = screen ? 1080.0f : float(api.GetHeight());
  float K = height * 1.5f * api.FocalDistance * SCALING_PARTICLES_OFFSCREEN / H;
  if (screen) K /= float(api.GetWidth()) / 1920.0f;
  K *= VALUE_PARTICULES_SCALE;
  const float aspect = screen ? 1.0f : width / height;
  s.bbmin = {10000, 10000, 10000};
  s.bbmax = {-10000, -10000, -10000};
  const int kind0 = s.parts[0].kind;
  if (kind0 != PK_GRASS && s.alpha < SMALLF) return;
  DynamicDraw d{s, api, width, height, zfar, K, aspect, camera, W * api.ViewMatrix,
                W * api.ViewMatrix * api.ProjMatrix, mode_of(kind0)};
  if (s.shader) {
    api.SetOverClassQuadEffect(s.shader);
    if (s.shaderfunc && particle_script_calls.shader) d.point = particle_script_calls.shader(s.shaderfunc) != 0;
  }
  switch (d.mode) {
    case Mode::Quads:
      api.SetParams(PARAM_BLEND, PARTICLE_BLEND_ON);
      d.records();
      break;
    case Mode::PerRecordBlend:
      api.SetParams(PARAM_BLEND, blend_of(kind0));
      d.records();
      break;
    case Mode::OneTexture:
      api.SetParams(PARAM_BLEND, PARTICLE_BLEND_HIGH);
      api.SetTexture(s.parts[0].nt);
      if (s.ortho && !s.grid.empty()) {
        d.cells();
      } else {
        d.records();
      }
      break;
  }
  api.Flush();
  api.SetOverClassQuadEffect(nullptr);
  api.LoadWorldMatrixId();
}

void draw_static(particules& s, C3DAPI& api) {
  api.SetParams(PARAM_GROUP_LAYERS, 65);
  const int offset = api.TextureTranslate;
  api.TextureTranslate = 0;
  api.SetParams(PARAM_DEPTH, PARTICLE_DEPTH_WRITE);
  if (s.hasgrass) {
    api.SetParams(PARAM_ALPHA_TEST, 264);
    api.SetParams(PARAM_ALPHA_TEST, 128);
    api.SetParams(PARAM_ALPHA_TEST, 257);
  } else {
    api.SetParams(PARAM_DEPTH, PARTICLE_DEPTH_WRITEOFF);
  }
  CVector v = api.ViewMatrix.Inverse4x4().row(2);
  v.neg();
  v.Normalise();
  CVector tangent, binormal;
  tangent.Base(v, 1);
  binormal.Base(v, 0);
  if (CVertexBuffer* e = s.effect) {
    e->setVector4("tangent", {tangent.x, tangent.y, tangent.z, 0});
    e->setVector4("binormal", {binormal.x, binormal.y, binormal.z, 0});
    e->setMatrixWorld("WORLD");
    e->setMatrixViewProj("VIEWPROJ");
    e->setVector4("scale", {0.625f, 0.625f, 0.625f, 0.625f});
    api.SetEffect(e);
    api.SetVertexBuffer(s.vbstatic);
    api.DrawVertexBuffer();
    api.SetEffect(nullptr);
  }
  api.SetParams(PARAM_ALPHA_TEST, 265);
  api.SetParams(PARAM_DEPTH, PARTICLE_DEPTH_WRITEOFF);
  api.TextureTranslate = offset;
  api.Flush();
  api.SetOverClassQuadEffect(nullptr);
  api.LoadWorldMatrixId();
}

}  // namespace

void SetEffectForParticules() {
  make_effect(vb_effect_particules, false);
  make_effect(vb_effect_particules2, true);
}

void setParticulesEngine() {
  pParticules->free();
  for (int32_t& t : toggle_draw_particle) t = 1;
  SetEffectForParticules();
}

void killParticulesEngine() {
  delete_holder(vb_effect_particules);
  delete_holder(vb_effect_particules2);
}

CVertexBuffer* getNPEffect(int n) { return n == 1 ? vb_effect_particules2 : vb_effect_particules; }

void ParticlesDraw(particules& s, C3DAPI& api, float width, float height, const CVector& camera, float zfar,
                   const CMatrix& m) {
  if (s.nbparts == 0 || width <= 0 || height <= 0) return;
  CMatrix W;
  W.Id();
  W.RotationDegre(s.rotation);
  W.Translation(s.translation);
  W.Mul(m);
  api.LoadWorldMatrix(W);
  if (s.vbstatic) {
    draw_static(s, api);
  } else {
    draw_dynamic(s, api, width, height, camera, zfar, W);
  }
}

// ---- the static buffer ----

namespace {

enum class Class { Grass, Cloud, Other };

Class class_of(int kind) { return kind == PK_GRASS ? Class::Grass : kind == PK_CLOUD ? Class::Cloud : Class::Other; }

int sort_key(const particule& p) { return p.kind == PK_GRASS ? p.nt : p.nt + 65536; }

void close_group(CVertexBuffer& vb, int first, int end, int nt) {
  if (end <= first) return;
  auto* g = new CIndicesSE;
  g->start_index = first * 6;
  g->end_index = end * 6;
  g->start_vertex = first * 4;
  g->end_vertex = end * 4;
  g->nt = nt;
  // The billboards' texels carry their shape in alpha: the groups are of the
  // blended layer, so the grouped draw blends them instead of drawing each
  // quad opaque.
  g->render_bits = 1;
  vb.Groups.Add(g);
}

}  // namespace

void ParticlesBuildStatic(particules& s) {
  if (s.nbparts == 0) return;
  const int n = s.nbparts;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (sort_key(s.parts[size_t(j)]) > sort_key(s.parts[size_t(i)])) std::swap(s.parts[size_t(i)], s.parts[size_t(j)]);
  auto* vb = new CVertexBuffer;
  vb->Type = VB_POSITION | VB_COLOR | VB_TEX0 | VB_TEX1;
  vb->Init(4 * n, 6 * n);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  int first = 0;
  for (int i = 0; i < n; i++) {
    const particule& p = s.parts[size_t(i)];
    const Class c = class_of(p.kind);
    if (i > 0) {
      const particule& q = s.parts[size_t(i - 1)];
      if (q.nt != p.nt || class_of(q.kind) != c) {
        close_group(*vb, first, i, q.nt);
        first = i;
      }
    }
    if (c == Class::Grass) s.hasgrass = 1;
    const float r = p.radius;
    const float across = c == Class::Grass ? 0.5f * r : 2.0f / 3.0f * r;
    for (int k = 0; k < 4; k++) {
      const int vi = 4 * i + k;
      vb->SetVertex(vi, p.pos);
      vb->SetTexCoo(vi, corners[k][0], corners[k][1]);
      if (c == Class::Other) {
        vb->SetTexCoo2(vi, r, r);
      } else {
        vb->SetTexCoo2(vi, across, k < 2 ? -2 * r : 0.0f);
      }
      vb->SetColor(vi, p.color.x, p.color.y, p.color.z, c == Class::Other ? 0.3f : 1.0f);
    }
    if (c == Class::Other) {
      vb->SetIndices(2 * i, 4 * i, 4 * i + 1, 4 * i + 2);
      vb->SetIndices(2 * i + 1, 4 * i, 4 * i + 2, 4 * i + 3);
    } else {
      vb->SetIndices(2 * i, 4 * i, 4 * i + 2, 4 * i + 1);
      vb->SetIndices(2 * i + 1, 4 * i, 4 * i + 3, 4 * i + 2);
    }
  }
  close_group(*vb, first, n, s.parts[size_t(n - 1)].nt);
  vb->HasGroups = 1;
  vb->MultiLayer = 1;
  vb->UnlockIndices();
  vb->UnlockVertices();
  s.vbstatic = vb;
}

void ParticlesUnsetStatic(particules& s) {
  if (!s.vbstatic) return;
  s.vbstatic->Release();
  delete s.vbstatic;
  s.vbstatic = nullptr;
}

void ParticlesSetStatic(particules& s) {
  // A second freeze replaces the first buffer instead of leaking it.
  ParticlesUnsetStatic(s);
  ParticlesBuildStatic(s);
  s.effect = vb_effect_particules;
  s.effect2 = vb_effect_particules2;
  for (CVertexBuffer* e : {s.effect, s.effect2}) {
    if (!e) continue;
    e->resetAssignation();
    e->setTextureAssociation("tex", 1);
  }
}

// ---- the grid ----

int particules::cell_of(float x, float extent_x, float z, float extent_z) const {
  auto axis = [](float v, float lo, float extent) {
    // With every particle at one place on an axis, all go to cell 0 of it.
    if (!(extent > 0.0f)) return 0;
    const int i = int((v - lo) * float(PARTICLE_GRID - 1) / extent);
    return i < 0 ? 0 : i >= PARTICLE_GRID ? PARTICLE_GRID - 1 : i;
  };
  return axis(x, gridmin.x, extent_x) * PARTICLE_GRID + axis(z, gridmin.z, extent_z);
}

void particules::activateOrtho() {
  ortho = 1;
  gridmin = {1e6f, 1e6f, 1e6f};
  gridmax = {-1e6f, -1e6f, -1e6f};
  for (int k = 0; k < nbparts; k++) {
    const CVector& p = parts[size_t(k)].pos;
    gridmin = {std::fmin(gridmin.x, p.x), std::fmin(gridmin.y, p.y), std::fmin(gridmin.z, p.z)};
    gridmax = {std::fmax(gridmax.x, p.x), std::fmax(gridmax.y, p.y), std::fmax(gridmax.z, p.z)};
  }
  const float ex = gridmax.x - gridmin.x, ez = gridmax.z - gridmin.z;
  const float dx = ex * 0.00625f, dz = ez * 0.00625f;
  cellradius = std::sqrt(dx * dx + dz * dz);
  grid.resize(size_t(PARTICLE_GRID * PARTICLE_GRID));
  centers.resize(grid.size());
  for (auto& cell : grid) cell.clear();
  for (int i = 0; i < PARTICLE_GRID; i++)
    for (int j = 0; j < PARTICLE_GRID; j++)
      centers[size_t(i * PARTICLE_GRID + j)] = {gridmin.x + (float(i) + 0.5f) * dx, 0.0f,
                                                gridmin.z + (float(j) + 0.5f) * dz};
  for (int k = 0; k < nbparts; k++) {
    const CVector& p = parts[size_t(k)].pos;
    grid[size_t(cell_of(p.x, ex, p.z, ez))].push_back(k);
  }
}
