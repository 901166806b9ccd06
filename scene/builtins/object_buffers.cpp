// Added-object vertex buffers made to follow the mesh at once: rebuilt in
// the plain or the blending format with or without shadows, rebuilt after a
// mesh change, or a blending buffer refilled in place; then the scene's
// boxes, a secondary scene's computed with its own lights. An object number
// outside the table or an empty slot answers -1.
#include <algorithm>

#include "animation/skinning.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/object_modelling.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "scene/secondary_scenes.h"
#include "script/runtime/builtin_kit.h"

using builtins::DONE;
using builtins::FAILED;
using qor::registry_rows::as_float;
using qor::registry_rows::as_int;

namespace {

constexpr int kNoShadow = 8;
constexpr int kBlendFormat = 666;
constexpr int kBoneSlots = 4;

void BoxUpdate(QOR* s) {
  if (s == &Scene) s->Boxes();
  else secondary::WithSceneLights(s, [](QOR* q) { q->Boxes(); });
}

template <bool Shadows, int Format>
int32_t vertex_buffer(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int wo = v[0].value_int;
  CObject3D* o = SceneSlot(s, ObjectTable::Added, wo);
  if (!o) return FAILED;
  if (Shadows) o->Attribut &= ~kNoShadow;
  else o->Attribut |= kNoShadow;
  s->SRCleanWOAdded(wo);
  s->CreateVertexBufferAdded(wo, Format);
  BoxUpdate(s);
  return DONE;
}

// The rebuild of added object wo of s after a mesh change: the primary
// scene's per-frame path, or the object's own buffers in a secondary scene
// or while super-rendering.
void Rebuild(QOR* s, int wo, CObject3D* o) {
  if (s->SuperRendu != 0 || s != &Scene) {
    s->SRCleanWOAdded(wo);
    s->CreateVertexBufferAdded(wo, 0);
    o->Modified = 0;
  } else {
    UpdateVertexBufferAdded(wo);
  }
}

int32_t update_vertex_buffer(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int wo = v[0].value_int;
  CObject3D* o = SceneSlot(s, ObjectTable::Added, wo);
  if (!o) return FAILED;
  if (o->nFaces <= 0 || o->nVertices <= 0) return DONE;
  Rebuild(s, wo, o);
  o->Placed = 0;
  o->OccCenter = {0, 0, 0};
  o->OccRadius = o->Radius;
  BoxUpdate(s);
  return DONE;
}

void Refill(QOR* s, int wo, CObject3D* o) {
  CVertexBuffer* vb = s->AddedVB[wo];
  if (!vb || !o->Vertices) return;
  const int n = std::min(o->nVertices, vb->nVertices);
  vb->LockVertices();
  for (int j = 0; j < n; j++) {
    const CVertex& x = o->Vertices[j];
    vb->SetVertex(j, x.Stok);
    vb->SetNormal(j, x.Norm);
    vb->SetTexCoo(j, x.Map);
    const float w[kBoneSlots] = {x.Diffuse.r, x.Diffuse.g, x.Diffuse.b, x.Diffuse.a};
    uint16_t bones[kBoneSlots];
    UnpackBones(x.Map2, bones);
    for (int k = 0; k < kBoneSlots; k++) vb->SetWeights(j, k, w[k]);
    for (int k = 0; k < kBoneSlots; k++) vb->SetMatrixIndex(j, k, bones[k]);
  }
  vb->UnlockVertices();
  if (CVertexBuffer* edges = s->AddedEdgeVB[wo]) {
    o->InverseOrientation();
    edges->FillMorphStreamEDGESDG(0, o);
    o->InverseOrientation();
  }
}

int32_t update_vertex_buffer_blend(Variable* v) {
  QOR* s = builtins::ActingScene();
  const int wo = v[0].value_int;
  CObject3D* o = SceneSlot(s, ObjectTable::Added, wo);
  if (!o) return FAILED;
  if (s->SuperRendu != 0) Refill(s, wo, o);
  BoxUpdate(s);
  return DONE;
}

float value_near(Variable*) { return Render.ZNear; }
float value_far(Variable*) { return Render.ZFar; }

using IntRow = qor::registry::BuiltinRow<IntCallback>;
using FloatRow = qor::registry::BuiltinRow<FloatCallback>;

constexpr IntRow kObjectBuffersRows[] = {
    {"vertexBuffer", as_int<vertex_buffer<true, 0>>},
    {"vertexBufferNoShadow", as_int<vertex_buffer<false, 0>>},
    {"vertexBufferBlend", as_int<vertex_buffer<true, kBlendFormat>>},
    {"vertexBufferNoShadowBlend", as_int<vertex_buffer<false, kBlendFormat>>},
    {"updateVertexBuffer", as_int<update_vertex_buffer>},
    {"updateVertexBufferBlend", as_int<update_vertex_buffer_blend>},
};

constexpr FloatRow kObjectBuffersFloatRows[] = {
    {"near", as_float<value_near>},
    {"far", as_float<value_far>},
};

}  // namespace

void ObjectBufferRowsInstall() {
  qor::registry::bind_builtins(kObjectBuffersRows);
  qor::registry::bind_builtins(kObjectBuffersFloatRows);
}
