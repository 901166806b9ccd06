// Switching the shadow method of a scene and of the secondary scenes it
// draws: the effect slots are made again for the new method, and the
// silhouette-edge buffers of stencil shadows (method 0) exist only while
// that method is on and the scene renders in mode 1.
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/buffers.h"
#include "scene/classQOR.h"
#include "scene/effect_slots.h"
#include "scene/secondary.h"

namespace {

constexpr int STENCIL_SHADOWS = 0;
constexpr int EDGE_RENDER_MODE = 1;  // SuperRendu value that keeps edge buffers

void release(CVertexBuffer*& vb) {
  DELETEVERTEXBUFFER(vb);
  vb = nullptr;
}

// The method values a script may give are any int: only those inside the
// table are marked ready.
void mark_ready(QOR& s, int value) {
  if (value >= 0 && value < QOR_SHADOW_METHODS) s.ShadowMethodReady[value] = 1;
}

template <class F>
void each_secondary(QOR& s, F f) {
  if (s.IsSecondary) return;
  for (CElement<SecondaryScene*>* e = s.RegisteredScenes.first; e; e = e->next)
    if (e->data && e->data->scene && e->data->scene != &s) f(*e->data->scene);
}

void copy_methods(const QOR& from, QOR& to) {
  to.ShadowMethod = from.ShadowMethod;
  to.InteriorShadowMethod = from.InteriorShadowMethod;
  to.DynamicShadowMethod = from.DynamicShadowMethod;
}

// Slots 0 to 120 a secondary scene takes when the edge buffers are made,
// as [first, last] ranges.
constexpr int EDGE_SLOT_RANGES[][2] = {{0, 23}, {25, 29}, {31, 39}, {41, 63}, {65, 68},
                                       {70, 73}, {75, 110}, {113, 120}};

}  // namespace

int QOR::InstanceSource(int j) const {
  if (j < 0 || j >= QOR_MAX_OBJECTS) return -1;
  const int src = AddedInstanceOf[j];
  if (src < 0 || src >= nbAddedObjects || src == j || !AddedObjects[src]) return -1;
  return src;
}

void QOR::FreeEdgesVertexBuffers(QOR* scene) {
  if (!scene || scene->SuperRendu != EDGE_RENDER_MODE) return;
  QOR& s = *scene;
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    const CObject3D* o = s.WorldObjects[i];
    if (!o || (o->nKeys <= 0 && !s.WorldTrees[i])) continue;
    if (s.WorldShadowVB[i] == s.WorldVB[i]) s.WorldShadowVB[i] = nullptr;
    release(s.WorldShadowVB[i]);
    s.WorldReflectBuffer[i] = 0;
  }
  for (int j = 0; j < s.nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
    if (s.InstanceSource(j) >= 0) s.AddedEdgeVB[j] = nullptr;  // borrowed
    else release(s.AddedEdgeVB[j]);
  }
}

void QOR::InitEdgesVertexBuffers(QOR* source) {
  if (!source || source->SuperRendu != EDGE_RENDER_MODE) return;
  // Morphing and skinned world objects and added objects get the buffers
  // they lack.
  for (int i = 0; i < nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = WorldObjects[i];
    if (!o || WorldShadowVB[i]) continue;
    if (o->nKeys > 0 && !WorldTrees[i]) {
      WorldShadowVB[i] = MakeEdgeBuffer(source, o, FORMAT_EDGES_MORPH, EFFECT_SCRIPT_SHADOW_MORPH);
    } else if (WorldTrees[i]) {
      CObject3D* c = SkinnedWeightedCopy(*this, i);
      WorldShadowVB[i] = SkinnedEdgeBuffer(source, c);
      if (c) c->Free(), delete c;
    }
    WorldReflectBuffer[i] = 0;
  }
  const bool video = RenderApi && RenderApi->CheckDevice(1);
  for (int j = 0; j < nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
    CObject3D* o = AddedObjects[j];
    if (!o || InstanceSource(j) >= 0) continue;
    if (o->Attribut & OBJECT_FLAG_NO_SHADOW_EDGES) {
      release(AddedEdgeVB[j]);
    } else if (video && !AddedEdgeVB[j]) {  // an existing buffer is kept
      const bool morph = o->nKeys > 0;
      AddedEdgeVB[j] = MakeEdgeBuffer(source, o, morph ? FORMAT_EDGES_MORPH : FORMAT_EDGES_ADDED,
                                      morph ? EFFECT_SCRIPT_SHADOW_MORPH : -1);
    }
  }
  for (int j = 0; j < nbAddedObjects && j < QOR_MAX_OBJECTS; j++) {
    const int src = InstanceSource(j);
    if (src < 0) continue;
    AddedVB[j] = AddedVB[src];
    AddedEdgeVB[j] = AddedEdgeVB[src];
  }
}

void QOR::UpdateVertexBufferInChangeOfShadowsMethod(int value) {
  if (value != ShadowMethod) {
    const int old = ShadowMethod;
    ShadowMethod = InteriorShadowMethod = DynamicShadowMethod = value;
    shaders_init();
    mark_ready(*this, value);
    if (SuperRendu == EDGE_RENDER_MODE) {
      if (old == STENCIL_SHADOWS) FreeEdgesVertexBuffers(this);
      if (value == STENCIL_SHADOWS) InitEdgesVertexBuffers(this);
      each_secondary(*this, [&](QOR& sc) {
        copy_methods(*this, sc);
        if (old == STENCIL_SHADOWS) FreeEdgesVertexBuffers(&sc);
        if (value == STENCIL_SHADOWS) sc.InitEdgesVertexBuffers(this);
      });
    }
  }
  each_secondary(*this, [&](QOR& sc) { UpdateShadersOf(&sc); });
}

void QOR::SwitchPartialShadowMethod(int value, int32_t& method) {
  if (value != ShadowMethod) {
    const int saved = ShadowMethod;
    ShadowMethod = value;
    method = value;
    shaders_init();
    mark_ready(*this, value);
    ShadowMethod = saved;
  }
  each_secondary(*this, [&](QOR& sc) {
    if (SuperRendu == EDGE_RENDER_MODE) copy_methods(*this, sc);
    UpdateShadersOf(&sc);
  });
}

void QOR::UpdateVertexBufferInChangeOfShadowsMethodInterior(int value) {
  SwitchPartialShadowMethod(value, InteriorShadowMethod);
}

void QOR::UpdateVertexBufferInChangeOfShadowsMethodDynamic(int value) {
  SwitchPartialShadowMethod(value, DynamicShadowMethod);
}

void QOR::DeleteFullEdgesBuffers() {
  if (SuperRendu != EDGE_RENDER_MODE) return;
  FreeEdgesVertexBuffers(this);
  each_secondary(*this, [&](QOR& sc) { FreeEdgesVertexBuffers(&sc); });
}

void QOR::CreateFullEdgesBuffers() {
  if (SuperRendu == EDGE_RENDER_MODE) {
    InitEdgesVertexBuffers(this);
    each_secondary(*this, [&](QOR& sc) { sc.InitEdgesVertexBuffers(this); });
  }
  each_secondary(*this, [&](QOR& sc) {
    for (const auto& r : EDGE_SLOT_RANGES)
      for (int i = r[0]; i <= r[1]; i++)
        if (!sc.EffectOwned[i]) sc.Effects[i] = SceneEffect(this, i);  // a holder of its own stays
  });
}
