// The grid, the key-frame paths, the arrows, the morph-key previews and
// the circle buffers, all drawn through the render API with the current
// view matrix.
#include "player/overlays.h"

#include <algorithm>
#include <cmath>

#include "foundation/reserved.h"
#include "mesh/object3d.h"
#include "player/builtin_meshes.h"
#include "render/api/api.h"
#include "render/api/batch2d.h"
#include "render/api/builtin_effects.h"
#include "render/api/vertexbuffer.h"
#include "scene/anim_paths.h"
#include "scene/anim_play.h"
#include "scene/classQOR.h"
#include "scene/scene_run.h"
#include "script/runtime/runtime.h"
#include "script/runtime/script_globals.h"

int32_t TOGGLE_GRID = 1;
int32_t processing_world_illumination = 0;
int32_t INITCERCLE = 0;
float PATH_TIME_DT = 0.0f;
CVertexBuffer triflatvb, Cercle1;

namespace {

constexpr uint32_t kTriFlatMask = 0x4000003;
constexpr int kArrowLightA = 666, kArrowLightB = 667;
constexpr float kHalf = 128.0f;
constexpr float kPathLine = 0.8f, kPathLineBlue = 0.4f;

bool inittriflat = false;

void make_triflat() {
  if (inittriflat) return;
  inittriflat = true;
  triflatvb.Type = kTriFlatMask;
  triflatvb.Init(3 * TRIFLAT_CAPACITY, 3 * TRIFLAT_CAPACITY);
  for (int i = 0; i < TRIFLAT_CAPACITY; i++) triflatvb.SetIndices(i, 3 * i, 3 * i + 1, 3 * i + 2);
  triflatvb.UnlockIndices();
}

void append(const CVector& a, const CVector& b, const CVector& e, float r, float g, float bl) {
  if (triflatvb.nVertices + 3 > 3 * TRIFLAT_CAPACITY) return;
  const int k = triflatvb.nVertices;
  for (int c = 0; c < 3; c++) {
    triflatvb.SetVertex(k + c, c == 0 ? a : c == 1 ? b : e);
    triflatvb.SetColor(k + c, r, g, bl, 1.0f);
  }
  triflatvb.nVertices += 3;
  triflatvb.nIndices += 3;
}

// One marker pointing along +z (or +x when `x_axis`) at distance 4k.
void axis_marker(int k, float h, bool x_axis) {
  const float t = 4.0f * float(k) - 0.14f, tip = 4.0f * float(k);
  constexpr float s = 0.02020726f, up = 0.035f, down = 0.04041452f;
  auto at = [&](float side, float y, float along) { return x_axis ? CVector{along, y, side} : CVector{side, y, along}; };
  const CVector L = at(-s, h + up, t), T = at(0, h, tip), R = at(s, h + up, t), D = at(0, h - down, t);
  const float r = x_axis ? 1.0f : 0.0f, b = x_axis ? 0.0f : 1.0f;
  append(L, D, R, r, 0, b);
  append(D, T, R, r, 0, b);
  append(D, L, T, r, 0, b);
  append(R, T, L, r, 0, b);
}

void grid_lines(float h) {
  for (int i = -8; i <= 7; i++) {
    const float w = 16.0f * float(i);
    for (float d : {4.0f, 8.0f, 12.0f}) {
      Render.Line(CVector{w + d, h, -kHalf}, CVector{w + d, h, kHalf}, 0.8f, 0.8f, 0.8f);
      Render.Line(CVector{-kHalf, h, w + d}, CVector{kHalf, h, w + d}, 0.8f, 0.8f, 0.8f);
    }
  }
  for (int j = -8; j <= 8; j++) {
    if (j == 0) continue;
    const float w = 16.0f * float(j);
    Render.Line(CVector{w, h, -kHalf}, CVector{w, h, kHalf}, 0, 0, 0);
    Render.Line(CVector{-kHalf, h, w}, CVector{kHalf, h, w}, 0, 0, 0);
  }
  Render.Line(CVector{0, h, -kHalf}, CVector{0, h, kHalf}, 0, 0, 1);
  Render.Line(CVector{-kHalf, h, 0}, CVector{kHalf, h, 0}, 1, 0, 0);
}

void arrow(const CVector& a, const CVector& b, float sx, float sz, bool specular, int texture) {
  Render.SetParams(PARAM_CULL, 5);
  CVector l1{1, 1, 1}, l2{-1, 1, -1};
  l1.Normalise();
  l2.Normalise();
  Render.SetLightDirectionnal(kArrowLightA, l1, 1, 1, 1);
  Render.EnableLight(kArrowLightA);
  Render.SetLightDirectionnal(kArrowLightB, l2, 1, 1, 1);
  Render.EnableLight(kArrowLightB);
  Render.SetParams(PARAM_LIGHTING, 1);
  Render.SetParams(PARAM_SPECULAR, specular ? 1 : 0);
  Render.SetParams(PARAM_BLEND, 0);
  const CVector d = b - a;
  if (d.Norme() > 0.01f && vbArrow.nVertices > 0) {
    CMatrix m;
    m.Id();
    m.Scaling(sx, sx, sz);
    m.Orientation_z(a, d);
    Render.LoadWorldMatrix(m);
    Render.SetTexture(texture);
    Render.SetVertexBuffer(&vbArrow);
    Render.DrawVertexBuffer();
  }
  Render.LoadWorldMatrixId();
  Render.SetParams(PARAM_LIGHTING, 0);
  Render.DisableLight(kArrowLightA);
  Render.DisableLight(kArrowLightB);
}

void point_cross(const CVector& p) { DrawPoint(p, 1, 1, 1); }

// The arrow and path line of one object's key i: the local -y direction a
// quarter unit long.
void object_key(const CVector* pos, const CVector* rot, const int32_t* tags, int i) {
  CMatrix m;
  m.Id();
  m.RotationDegre(rot[i]);
  const CVector q = pos[i];
  const CVector v = CVector{0, -0.25f, 0} * m;
  const bool tagged = TOGGLE_SELECTPATHS && tags[i];
  DrawArrow(q, q + v, tagged ? 1.5f : 0.5f, tagged ? TEXTURE_PLAIN_WHITE : TEXTURE_BLUE);
  if (i > 0) Render.Line(q, pos[i - 1], kPathLine, kPathLine, kPathLineBlue);
}

// Blends a mesh's vertices between two of its morph keys into Stok and
// the normals, shades them and writes them into the preview buffer.
bool morph_into(CObject3D* o, CVertexBuffer* vb, int key1, int key2, float t) {
  if (!o || o->nKeys <= 0 || !vb) return false;
  if (key1 < 0 || key2 < 0 || key1 >= o->nKeys || key2 >= o->nKeys || !o->Keys[key1] || !o->Keys[key2]) return false;
  const CShortVertex* a = o->Keys[key1];
  const CShortVertex* b = o->Keys[key2];
  for (int v = 0; v < o->nVertices; v++) {
    o->Vertices[v].Stok = a[v].Stok + (b[v].Stok - a[v].Stok) * t;
    CVector n = a[v].Norm + (b[v].Norm - a[v].Norm) * t;
    const float s = n.x * n.x + n.y * n.y + n.z * n.z;
    if (s > 0) {
      float r = 1.0f / std::sqrt(s);
      r = r * -0.5f * (s * r * r - 3.0f);
      n = n * r;
    }
    o->Vertices[v].Norm = n;
  }
  o->Calculate();
  for (int v = 0; v < o->nVertices; v++) {
    const CVector& n = o->Vertices[v].NormCalc;
    const float s = std::clamp(n.x + 0.3f * n.y + 0.5f * n.z, 0.3f, 0.8f);
    o->Vertices[v].SetDiffuse(s, s, s, 1);
  }
  // The preview buffer was built from the same mesh: its vertices follow
  // the mesh's vertex order.
  const int n = std::min(vb->nVertices, o->nVertices);
  vb->LockVertices();
  for (int j = 0; j < n; j++) {
    const CVertex& x = o->Vertices[j];
    vb->SetColor(j, x.Diffuse.r, x.Diffuse.g, x.Diffuse.b, 1.0f);
    vb->SetVertex(j, x.Stok);
  }
  vb->UnlockVertices();
  return true;
}

void draw_morphed(CVertexBuffer* vb, int cull) {
  Render.SetParams(PARAM_CULL, cull);
  Render.SetParams(PARAM_ALPHA_TEST, 264);
  Render.SetParams(PARAM_ALPHA_TEST, 16);
  Render.SetVertexBuffer(vb);
  Render.DrawVertexBuffer();
  Render.SetParams(PARAM_ALPHA_TEST, 265);
}

}  // namespace

float GridHeight() {
  if (processing_world_illumination || Scene.nbWorldObjects <= 0) return 0.0f;
  float h = 0.0f;
  for (int i = 0; i < Scene.nbWorldObjects && i < QOR_MAX_OBJECTS; i++)
    if (const CObject3D* o = Scene.WorldObjects[i]) h = std::max(h, o->YMax);
  return h;
}

void DrawGrid() {
  if (ANIM && TAG_ANIM_SHOWGRID == 0) return;
  Render.LoadViewMatrix(MVIEW);
  Render.LoadWorldMatrixId();
  Render.SetTexture(TEXTURE_WHITE);
  Render.SetParams(PARAM_BLEND, 0);
  Render.SetParams(PARAM_CULL, 0);
  Render.SetParams(PARAM_DEPTH, 1);
  make_triflat();
  if (TOGGLE_GRID) {
    const float h = GridHeight();
    Render.SetParams(PARAM_BLEND, 18);
    Render.SetTexture(TEXTURE_WHITE);
    Render.SetParams(PARAM_DEPTH, 0);
    Render.SetParams(PARAM_DEPTH, 1);
    Render.SetParams(PARAM_DEPTH, 17);
    Render.Quad_Flat({-kHalf, h, -kHalf}, {kHalf, h, -kHalf}, {kHalf, h, kHalf}, {-kHalf, h, kHalf}, 0.2f, 0.2f,
                     0.2f);
    Render.SetParams(PARAM_BLEND, 0);
    grid_lines(h);
    Render.UpdateLines();
    triflatvb.nVertices = triflatvb.nIndices = 0;
    for (int k = 1; k <= 15; k++) axis_marker(k, h, false);
    for (int k = 1; k <= 15; k++) axis_marker(k, h, true);
    const int used = triflatvb.nVertices;
    triflatvb.UnlockVertices();
    CVertexBuffer& e = effect_hll_diffuse_nomap;
    e.setTexture("Tex", TEXTURE_WHITE);
    e.setMatrixWorldViewProj("MODEL");
    triflatvb.nIndices = used;
    DrawOwnBuffer(Render, &triflatvb, &e);
  }
  Render.SetParams(PARAM_CULL, 1);
  Render.SetParams(PARAM_CULL, 5);
}

void DrawArrow(const CVector& a, const CVector& b, float size, int texture) {
  arrow(a, b, 0.5f, size * 0.5f, true, texture);
}
void DrawArrow2(const CVector& a, const CVector& b, float size, int texture) { arrow(a, b, 0.5f, size, false, texture); }
void DrawArrow2aa(const CVector& a, const CVector& b, float size, int texture) {
  arrow(a, b, 1.5f, size, false, texture);
}

int PathCameraTexture(int i) {
  if (i < 0 || i >= ANIM_TAGS) return TEXTURE_GREEN;
  const bool cam = tag_anim_camera[i] != 0, tgt = tag_anim_target[i] != 0;
  if (!TOGGLE_SELECTPATHS || (!cam && !tgt)) return TEXTURE_GREEN;
  if (!cam) return TEXTURE_MAGENTA;
  if (!tgt) return TEXTURE_PINK;
  return TEXTURE_PLAIN_WHITE;
}

void DrawPaths() {
  PATH_TIME_DT += LEVELEDIT_TIME_DT * 0.07f;
  const int last = ANIM_LastKey(Anim);
  if (!TOGGLE_GRID || last < 0) return;
  Render.LoadWorldMatrixId();
  const anim_class& a = Anim;
  for (int i = 0; i <= last; i++) {
    const CVector p = a.CAMERA[i] + a.DECAL[i];
    DrawArrow(p, a.TARGET[i], 1.0f, PathCameraTexture(i));
    if (TOGGLE_SELECTPATHS) {
      Render.SetTexture(TEXTURE_WHITE);
      point_cross(p);
      point_cross(a.TARGET[i]);
    }
    if (i > 0) {
      Render.Line(p, a.CAMERA[i - 1] + a.DECAL[i - 1], kPathLine, kPathLine, kPathLineBlue);
      Render.Line(a.TARGET[i], a.TARGET[i - 1], kPathLine, kPathLine, kPathLineBlue);
    }
    // The selected and the previously selected object, each once, in index order.
    const int sel = Scene.SelectedObject, prev = Scene.LastSelectedObject;
    const int first = std::min(sel, prev), second = std::max(sel, prev);
    for (int u : {first, second}) {
      if (u < 0 || u >= ANIM_OBJECTS) continue;
      if (TOGGLE_ADDED == 0 && u < Scene.nbWorldObjects && a.worldPosition[u])
        object_key(a.worldPosition[u], a.worldRotation[u], tag_anim_world, i);
      if (TOGGLE_ADDED == 1 && u < Scene.nbAddedObjects && a.addedPosition[u])
        object_key(a.addedPosition[u], a.addedRotation[u], tag_anim_added, i);
      if (first == second) break;
    }
  }
  Render.UpdateLines();
}

void DrawKeyMorphObject(int nwo, const CVector&, int key1, int key2, float t) {
  if (nwo < 0 || nwo >= Scene.nbWorldObjects || nwo >= QOR_MAX_OBJECTS) return;
  CObject3D* o = Scene.WorldObjects[nwo];
  if (!morph_into(o, Scene.WorldPreviewVB[nwo], key1, key2, t)) return;
  draw_morphed(Scene.WorldPreviewVB[nwo], o->Status == 0 ? 5 : 4);
}

void DrawKeyMorphObjectAdded(int n, const CVector&, int key1, int key2, float t) {
  if (n < 0 || n >= Scene.nbAddedObjects || n >= QOR_MAX_OBJECTS) return;
  if (!morph_into(Scene.AddedObjects[n], Scene.AddedPreviewVB[n], key1, key2, t)) return;
  draw_morphed(Scene.AddedPreviewVB[n], 5);
}

void GenereCercles() {
  constexpr int kSteps = 32;
  Cercle1.Release();
  Cercle1.Type = 3;
  Cercle1.Init(33, 96);
  Cercle1.SetVertex(0, 0, 0, 0);
  Cercle1.SetColor(0, 1, 1, 1, 1);
  for (int k = 1; k <= kSteps; k++) {
    const float a = float(k - 1) * PI / 16.0f;
    Cercle1.SetVertex(k, std::cos(a), std::sin(a), 0);
    Cercle1.SetColor(k, 0, 0, 0, 0);
  }
  for (int i = 0; i < 31; i++) Cercle1.SetIndices(i, 0, i + 2, i + 1);
  Cercle1.SetIndices(31, 0, 1, 32);
  Cercle1.UnlockVertices();
  Cercle1.UnlockIndices();

  Cercle2.Release();
  Cercle2.Type = 3;
  Cercle2.Init(64, 192);
  for (int u = 0; u < kSteps; u++) {
    const int next = (u + 1) % kSteps;
    Cercle2.SetIndices(2 * u, u, next, next + kSteps);
    Cercle2.SetIndices(2 * u + 1, u, next + kSteps, u + kSteps);
  }
  Cercle2.UnlockIndices();
  // A ring that fades from opaque white at radius 1 to transparent at 2.
  PatchVB_cercle2(1, 2, 1, 1, 1, 1, 0, 0, 0, 0);
}

void Tri_Flat(const CVector& a, const CVector& b, const CVector& e, float r, float g, float bl) {
  make_triflat();
  append(a, b, e, r, g, bl);
}

void DrawPoint(const CVector& p, float r, float g, float b) {
  constexpr float d = 0.02f;
  Render.Line(CVector{p.x - d, p.y, p.z}, CVector{p.x + d, p.y, p.z}, r, g, b);
  Render.Line(CVector{p.x, p.y - d, p.z}, CVector{p.x, p.y + d, p.z}, r, g, b);
  Render.Line(CVector{p.x, p.y, p.z - d}, CVector{p.x, p.y, p.z + d}, r, g, b);
}

bool Inclusion(const CObject3D* a, const CObject3D* b) {
  if (!a || !b || a == b) return false;
  constexpr float g = 0.1f;
  return a->XMin > b->XMin - g && a->XMax < b->XMax + g && a->YMin > b->YMin - g && a->YMax < b->YMax + g &&
         a->ZMin > b->ZMin - g && a->ZMax < b->ZMax + g;
}

bool IntersectFaceSigned(CObject3D* obj, float side, const CVector& a, const CVector& b, const CFace* face) {
  if (!obj || !face || !face->v0 || !face->v1 || !face->v2) return false;
  const CVector& n = face->NormCalc;
  const CVector P[3] = {face->v0->Calc, face->v1->Calc, face->v2->Calc};
  const float na = n.dot(a), nb = n.dot(b), n0 = n.dot(P[0]);
  if ((na - n0) * (nb - n0) >= 0) return false;
  const float t = (na - n0) / (na - nb);
  const CVector H = a + (b - a) * t;
  static const int kForward[3][2] = {{0, 1}, {1, 2}, {2, 0}}, kBackward[3][2] = {{2, 1}, {1, 0}, {0, 2}};
  for (const auto& edge : side > 0 ? kForward : kBackward) {
    const CVector& S = P[edge[0]];
    const CVector& E = P[edge[1]];
    if (cross(E - S, H - S).dot(n) < 0) return false;
  }
  obj->hitPoint = H;
  obj->hitRatio = t;
  obj->hitNormal = n;
  return true;
}
