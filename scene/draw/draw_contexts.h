#pragma once
// Shader contexts in the draw: the effect an object's (or a material's)
// context puts in place of a pass's own, the vectors and frame parameters
// such an effect is given, and the draw of a buffer whose face groups carry
// material contexts (each material's groups through its own effect).
#include <cstdint>
#include <type_traits>

class C3DAPIBASE;
struct CMatrix;
class CContextEffectParameters;
class CObject3D;
class CVertexBuffer;
class QOR;

// The passes a context replaces: the nine pass contexts of
// ShaderContextPass (scene/effect_contexts.h), then depth, depth with
// texture mapping and the edges (shadow-volume) pass.
enum DrawContextPass : int {
  DRAW_CONTEXT_DEPTH = 9,
  DRAW_CONTEXT_DEPTH_MAPPING = 10,
  DRAW_CONTEXT_EDGES = 11,
  DRAW_CONTEXT_PASSES = 12
};

// Object o's context of pass k, null for none (or no object).
CVertexBuffer* ObjectContext(const CObject3D* o, int k);
// The context of pass k of material m (a texture number of the scene);
// null for none, for a material without a carrier and for m out of range.
CVertexBuffer* MaterialContext(const QOR& s, int m, int k);
// One bit per pass for which some material of the scene has a context
// (the draw looks at face groups only for those passes).
uint32_t MaterialContextPasses(const QOR& s);

// Draws buffer vb through effect e with context ctx as qor_draw::DrawWith
// does, but the face groups whose material has a context of pass k are
// left out; then each such context draws its own material's groups, after
// `params(context, data)` gave it the parameters e had. `passes` is the
// frame's MaterialContextPasses: without pass k in it this is DrawWith.
// In the depth pass a material's mapping form, when it has one, draws its
// groups in place of its plain form, with each group's texture bound.
// DrawWith gives each effect the API's current view and projection; a pass
// whose projection is no longer the one its effects were given (the sweeps,
// after the drawing surface is set back) passes `viewProj`, the matrix its
// own effect draws with, so that every group lands where the others do.
using ContextParams = void (*)(CVertexBuffer* e, void* data);
void DrawWithMaterials(QOR& s, C3DAPIBASE& api, uint32_t passes, int k, CVertexBuffer* vb, CVertexBuffer* e,
                       CContextEffectParameters* ctx, ContextParams params, void* data,
                       const CMatrix* viewProj = nullptr);
// The same with a callable (a lambda) for the parameters.
template <class F>
void DrawWithMaterials(QOR& s, C3DAPIBASE& api, uint32_t passes, int k, CVertexBuffer* vb, CVertexBuffer* e,
                       CContextEffectParameters* ctx, F&& params, const CMatrix* viewProj = nullptr) {
  DrawWithMaterials(
      s, api, passes, k, vb, e, ctx, [](CVertexBuffer* x, void* d) { (*static_cast<std::remove_reference_t<F>*>(d))(x); },
      static_cast<void*>(&params), viewProj);
}
