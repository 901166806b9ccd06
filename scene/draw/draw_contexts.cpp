// Shader contexts as the passes draw them: an object's context of a pass
// in place of the pass's own effect, and a material's context for the face
// groups of that material (texture number) in any buffer the pass draws.
#include "scene/draw/draw_contexts.h"

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_phases.h"
#include "scene/effect_contexts.h"

CVertexBuffer* ObjectContext(const CObject3D* o, int k) {
  if (!o || k < 0 || k >= DRAW_CONTEXT_PASSES) return nullptr;
  switch (k) {
    case DRAW_CONTEXT_DEPTH: return o->ZBufferContext;
    case DRAW_CONTEXT_DEPTH_MAPPING: return o->ZBufferMappingContext;
    case DRAW_CONTEXT_EDGES: return o->EdgesDGContext;
    default: return PassContext(const_cast<CObject3D&>(*o), k);
  }
}

CVertexBuffer* MaterialContext(const QOR& s, int m, int k) {
  if (m < 0 || m >= QOR_MATERIAL_OBJECTS) return nullptr;
  return ObjectContext(s.MaterialObjects[m], k);
}

uint32_t MaterialContextPasses(const QOR& s) {
  uint32_t passes = 0;
  for (const CObject3D* m : s.MaterialObjects)
    if (m)
      for (int k = 0; k < DRAW_CONTEXT_PASSES; k++)
        if (ObjectContext(m, k)) passes |= 1u << k;
  return passes;
}

namespace {

// The group filter of a material draw. The draw runs on the render thread
// alone, one buffer at a time, so one record serves every draw.
struct MaterialFilter {
  const QOR* scene = nullptr;
  int pass = 0;
  CVertexBuffer* only = nullptr;  // null: the groups without a material context
  CContextEffectParameters* inner = nullptr;
};
MaterialFilter g_filter;

// The effect a material's groups draw through in pass k: its context of
// that pass; in the depth pass its mapping form (each group's texture
// bound, for cut-outs) first, else its plain form.
CVertexBuffer* material_effect(const QOR& s, int m, int k) {
  if (k == DRAW_CONTEXT_DEPTH)
    if (CVertexBuffer* mapping = MaterialContext(s, m, DRAW_CONTEXT_DEPTH_MAPPING)) return mapping;
  return MaterialContext(s, m, k);
}

bool filter_group(CVertexBuffer* e, int nt, int nt2, int part) {
  CVertexBuffer* mc = material_effect(*g_filter.scene, nt, g_filter.pass);
  if (mc != g_filter.only) return false;
  return g_filter.inner ? g_filter.inner->update(e, nt, nt2, part) : true;
}

// DrawWith, or with `viewProj` given, the same draw keeping that matrix as
// the effect's "VIEWPROJ" in place of the API's current one.
void draw_with(C3DAPIBASE& api, CVertexBuffer* vb, CVertexBuffer* e, CContextEffectParameters* ctx,
               const CMatrix* viewProj) {
  if (!viewProj) {
    qor_draw::DrawWith(api, vb, e, ctx);
    return;
  }
  if (!qor_draw::HasPartsToDraw(api, vb)) return;
  api.SetEffect(e);
  api.SetEffectContext(ctx);
  if (e) {
    e->ViewProjCopy = *viewProj;
    e->setMatrix("VIEWPROJ", *viewProj);
  }
  api.SetVertexBuffer(vb);
  api.DrawVertexBuffer();
  api.SetEffect(nullptr);
  api.SetEffectContext(nullptr);
}

}  // namespace

void DrawWithMaterials(QOR& s, C3DAPIBASE& api, uint32_t passes, int k, CVertexBuffer* vb, CVertexBuffer* e,
                       CContextEffectParameters* ctx, ContextParams params, void* data, const CMatrix* viewProj) {
  uint32_t bits = k >= 0 && k < DRAW_CONTEXT_PASSES ? 1u << k : 0;
  if (k == DRAW_CONTEXT_DEPTH) bits |= 1u << DRAW_CONTEXT_DEPTH_MAPPING;
  if (!vb || !(passes & bits) || !vb->HasGroups || !e) {
    draw_with(api, vb, e, ctx, viewProj);
    return;
  }
  static CContextEffectParameters wrap;
  wrap.reset();
  wrap.setContextFunction(filter_group);
  g_filter = {&s, k, nullptr, ctx};
  draw_with(api, vb, e, &wrap, viewProj);
  // Each material context the buffer's groups name, once.
  for (CElement<CIndicesSE*>* g = vb->Groups.first; g; g = g->next) {
    CVertexBuffer* mc = g->data ? material_effect(s, g->data->nt, k) : nullptr;
    if (!mc) continue;
    bool seen = false;
    for (CElement<CIndicesSE*>* h = vb->Groups.first; h != g && !seen; h = h->next)
      seen = h->data && material_effect(s, h->data->nt, k) == mc;
    if (seen) continue;
    if (params) params(mc, data);
    const bool mapping = k == DRAW_CONTEXT_DEPTH && mc == MaterialContext(s, g->data->nt, DRAW_CONTEXT_DEPTH_MAPPING);
    g_filter = {&s, k, mc, mapping ? &DrawFrameOf(s).ctxSmoothingTex : ctx};
    draw_with(api, vb, mc, &wrap, viewProj);
  }
  g_filter = {};
}
