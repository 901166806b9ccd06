// The scene's part of a frame: the camera, clone resets, fog settings, the
// object sort, the late flat objects, and the lit pass that draws the
// frame's lights over the whole-scene draw's base pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw_phases.h"

namespace {

// Defines the scene's lights in the render API, whose light table the
// effects read. A light record of the scene holds what the package stores
// (position, colour, attenuation, range, shadow switch); its colour sets and
// its on switch are the render API's, made here: every light of the scene
// shines.
void bind_lights(QOR& s, C3DAPIBASE& api) {
  const int n = s.nbLights < API_LIGHTS ? s.nbLights : API_LIGHTS;
  for (int i = 0; i < n; i++) {
    const LightRecord& l = s.Lights[i];
    api.SetLightPoint(i, l.Position, l.Color[0], l.Color[1], l.Color[2], l.Attenuation, l.Range);
    api.Lights[i].CastsShadow = l.CastsShadow;
    api.EnableLight(i);
  }
  if (api.LightCount < n) api.LightCount = n;
  api.SetAmbient(s.AmbientColor.x, s.AmbientColor.y, s.AmbientColor.z);
}

// An object's matrix at draw time: rebuilt from its rotation and position
// unless its matrix mode says M is used as stored (a script, the key-frame
// player or physics wrote it).
const CMatrix& placed_matrix(CObject3D* o) {
  if (o->Placed != MATRIX_MODE_STORED) o->M = o->PlacementMatrix();
  return o->M;
}

// A buffer that carries its own effect (an added object's buffer clones its
// kind's effect slot) is drawn with that effect as it stands: the render
// API binds only its textures. It gets here what the API's built-in lit
// route gives its effects: the world and view-projection matrices, the
// nearest lights and the ambient colour.
void bind_own_effect(C3DAPIBASE& api, CVertexBuffer* vb, const CMatrix& world) {
  if (!(vb->Type & VB_EFFECT) || !vb->Program) return;
  vb->setMatrixWorld("WORLD");
  vb->setMatrixViewProj("VIEWPROJ");
  SetEffectLights(&api, vb, world.getTranslation());
  vb->setRGB("AMBIENT", api.Ambient[0], api.Ambient[1], api.Ambient[2]);
}

void draw_buffer(C3DAPIBASE& api, CVertexBuffer* vb, const CMatrix& world) {
  if (!vb) return;
  api.LoadWorldMatrix(world);
  bind_own_effect(api, vb, world);
  api.SetVertexBuffer(vb);
  api.DrawVertexBuffer();
}

}  // namespace

void QOR::SetCamera(const CVector& camera, const CVector& target) {
  DrawCamera = camera;
  DrawTarget = target;
  ViewPoint = camera;
}

void QOR::SetFog(int mode, float a, float b, float c) {
  FogMode = mode;
  FogValues[0] = a;
  FogValues[1] = b;
  FogValues[2] = c;
}

ClonePivots::ClonePivots(const ClonePivots& o) { *this = o; }

ClonePivots::ClonePivots(ClonePivots&& o) noexcept : m(o.m), count(o.count) {
  o.m = nullptr;
  o.count = 0;
}

ClonePivots& ClonePivots::operator=(const ClonePivots& o) {
  if (this == &o) return *this;
  if (!o.m || !Reset(o.count)) {
    Free();
    return *this;
  }
  std::copy(o.m, o.m + o.count, m);
  return *this;
}

ClonePivots& ClonePivots::operator=(ClonePivots&& o) noexcept {
  if (this == &o) return *this;
  Free();
  std::swap(m, o.m);
  std::swap(count, o.count);
  return *this;
}

bool ClonePivots::Reset(int32_t n) {
  Free();
  if (n < 0) return false;
  m = new (std::nothrow) CMatrix[n > 0 ? n : 1];
  if (!m) return false;
  count = n;
  for (int32_t k = 0; k < n; k++) m[k].Id();
  return true;
}

void ClonePivots::Free() {
  delete[] m;
  m = nullptr;
  count = 0;
}

void QOR::resetClone(int n) {
  if (n < 0 || n >= QOR_MAX_CLONES) return;
  Clones[n] = QORClone{};
}

void QOR::resetClones() {
  nbClones = 0;
  for (int i = 0; i < QOR_MAX_CLONES; i++) resetClone(i);
}

void QOR::QuickSort(sort_value* e, int first, int last) {
  for (int i = first; i <= last; i++)
    if (std::isnan(e[i].key)) e[i].key = 0;
  // Iterative, on an explicit stack: a long sorted run cannot exhaust the
  // call stack.
  int stack[128];
  int top = 0;
  if (first < last) {
    stack[top++] = first;
    stack[top++] = last;
  }
  while (top > 0) {
    const int hi = stack[--top];
    const int lo = stack[--top];
    const float pivot = e[(lo + hi) / 2].key;
    int i = lo, j = hi;
    while (i <= j) {
      while (e[i].key > pivot) i++;
      while (e[j].key < pivot) j--;
      if (i <= j) {
        const sort_value t = e[i];
        e[i] = e[j];
        e[j] = t;
        i++;
        j--;
      }
    }
    // The smaller side goes on the stack last, so it is sorted first and
    // the stack stays within log2(n) pairs.
    const bool left_smaller = (j - lo) < (hi - i);
    if (left_smaller) {
      if (i < hi) stack[top++] = i, stack[top++] = hi;
      if (lo < j) stack[top++] = lo, stack[top++] = j;
    } else {
      if (lo < j) stack[top++] = lo, stack[top++] = j;
      if (i < hi) stack[top++] = i, stack[top++] = hi;
    }
  }
}

// Until the shadow phase and the unshadowed sweeps draw the lights, the
// frame's lights are drawn over the base pass in one lit pass: every visible
// world and added buffer through its effect with the scene's lights, at the
// ambient level without any (depth LESSEQUAL, so the lit colours replace the
// base pass's where they meet). drawLights off leaves the base pass alone.
void qor_draw::LightsWithoutShadowPhase(Call& c) {
  QOR& s = *c.scene;
  if (!c.f->drawLights) return;
  C3DAPIBASE& api = *c.api;
  bind_lights(s, api);
  api.SetParams(PARAM_LIGHTING, 1);
  // Diffuse light only: the effect the added buffers carry has no specular
  // term, and the world is lit the same way.
  api.SetParams(PARAM_SPECULAR, 0);
  api.SetParams(PARAM_DEPTH, DEPTH_ON);
  api.SetParams(PARAM_DEPTH, DEPTH_LESSEQUAL);
  api.SetParams(PARAM_GROUP_LAYERS, PARTS_ALL);
  api.SetParams(PARAM_CULL, s.InverseCulling ? 4 : 5);
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o || !s.WorldVisible[i]) continue;
    if (s.WorldTrees[i]) s.PoseSkinnedWorldObject(i);
    draw_buffer(api, s.WorldVB[i] ? s.WorldVB[i] : o->VB, placed_matrix(o));
  }
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o || !s.AddedVisible[i] || s.AddedDrawFlat[i]) continue;
    draw_buffer(api, s.AddedVB[i] ? s.AddedVB[i] : o->VB, placed_matrix(o));
  }
  api.LoadWorldMatrixId();
}

void QOR::DrawFlatAtEnd() {
  if (!RenderApi) return;
  C3DAPIBASE& api = *RenderApi;
  for (int i = 0; i < nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = AddedObjects[i];
    if (!o || !AddedVisible[i] || !AddedDrawFlat[i]) continue;
    draw_buffer(api, AddedVB[i] ? AddedVB[i] : o->VB, placed_matrix(o));
  }
  api.LoadWorldMatrixId();
}
