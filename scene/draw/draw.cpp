// The scene's part of a frame: the object sort, the dynamic lighting after
// the whole-scene draw and the late flat objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/draw/draw_unlit.h"

namespace {

// Defines the scene's lights in the render API, whose light table the
// effects read: every light of the scene shines.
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
// unless its matrix mode says M is used as stored.
const CMatrix& placed_matrix(CObject3D* o) {
  if (o->Placed != MATRIX_MODE_STORED) o->M = o->PlacementMatrix();
  return o->M;
}

// A buffer that carries its own effect is drawn with it as it stands; it
// gets what the API's built-in lit route gives its effects: the matrices,
// the nearest lights and the ambient colour.
void draw_lit_buffer(C3DAPIBASE& api, CVertexBuffer* vb, const CMatrix& world) {
  if (!vb) return;
  api.LoadWorldMatrix(world);
  if ((vb->Type & VB_EFFECT) && vb->Program) {
    vb->setMatrixWorld("WORLD");
    vb->setMatrixViewProj("VIEWPROJ");
    SetEffectLights(&api, vb, world.getTranslation());
    vb->setRGB("AMBIENT", api.Ambient[0], api.Ambient[1], api.Ambient[2]);
  }
  api.SetVertexBuffer(vb);
  api.DrawVertexBuffer();
}

// An object whose light-and-ambient shader context is set draws through it
// in place of its buffer's own effect, given what that effect gets and the
// object's vectors; each face group binds its texture.
bool draw_lit_context(QOR& s, C3DAPIBASE& api, CVertexBuffer* vb, const CObject3D* o, const CMatrix& world) {
  CVertexBuffer* ctx = o ? o->LightAndAmbientContext : nullptr;
  if (!ctx || !vb) return false;
  api.LoadWorldMatrix(world);
  if (vb->Type & VB_MORPH) qor_draw::MorphKeysOf(o, vb, ctx);
  ctx->setMatrixWorld("WORLD");
  SetEffectLights(&api, ctx, world.getTranslation());
  ctx->setRGB("AMBIENT", api.Ambient[0], api.Ambient[1], api.Ambient[2]);
  ctx->setVector4("VSParams", o->VSParams);
  ctx->setVector4("PSParams", o->PSParams);
  qor_draw::DrawWith(api, vb, ctx, &s.Frame->ctxSmoothingAmbient);
  return true;
}

}  // namespace

void LightsLeftUnlit(QOR& s) {
  if (!s.RenderApi || !s.Frame || !s.Frame->drawLights) return;
  C3DAPIBASE& api = *s.RenderApi;
  bind_lights(s, api);
  api.SetParams(PARAM_LIGHTING, 1);
  // Diffuse light only: the effect the added buffers carry has no specular
  // term, and the world is lit the same way. The lit colours replace what
  // the frame drew where they meet.
  api.SetParams(PARAM_SPECULAR, 0);
  api.SetParams(PARAM_DEPTH, 1);
  api.SetParams(PARAM_DEPTH, 259);
  api.SetParams(PARAM_GROUP_LAYERS, 65);
  api.SetParams(PARAM_CULL, s.InverseCulling ? 4 : 5);
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o || !s.WorldVisible[i] || s.WorldDynamic[i] != 1 || s.Frame->worldSmoothing[i]) continue;
    if (s.WorldTrees[i]) {
      // A skinned object is posed (its buffer takes the bone palette) and
      // drawn where its matrix stands.
      s.PoseSkinnedWorldObject(i);
      draw_lit_buffer(api, s.WorldVB[i], o->M);
      continue;
    }
    CVertexBuffer* vb = s.WorldVB[i] ? s.WorldVB[i] : o->VB;
    if (!draw_lit_context(s, api, vb, o, placed_matrix(o))) draw_lit_buffer(api, vb, placed_matrix(o));
  }
  if (!s.Settings.addedShadowPass)
    for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
      CObject3D* o = s.AddedObjects[i];
      if (!o || !s.AddedVisible[i] || s.AddedDrawFlat[i]) continue;
      CVertexBuffer* vb = s.AddedVB[i] ? s.AddedVB[i] : o->VB;
      if (!draw_lit_context(s, api, vb, o, placed_matrix(o))) draw_lit_buffer(api, vb, placed_matrix(o));
    }
  api.LoadWorldMatrixId();
}

void qor_draw::QuickSort(QOR::sort_value* e, int first, int last) {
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
        const QOR::sort_value t = e[i];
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

void qor_draw::DrawFlatAtEnd(QOR& s) {
  if (!s.RenderApi) return;
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++)
    if (s.AddedObjects[i] && s.AddedDrawFlat[i]) DrawAddedFlat(s, i, true, &s);
  s.RenderApi->LoadWorldMatrixId();
}
