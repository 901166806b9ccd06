#pragma once
// Shader contexts of objects and materials (the context fields of
// CObject3D, materials through their carriers in QOR::MaterialObjects) and
// shader references (script effects placed in the scene's replaceable
// built-in effect slots): what every user of a script effect forgets when
// its slot is freed, and what the draw passes send to script effects each
// frame.
class C3DAPIBASE;
class CObject3D;
class CVertexBuffer;
class QOR;

// The nine pass contexts, in the order of CObject3D::ContextSlots.
enum ShaderContextPass {
  CONTEXT_AMBIENT,
  CONTEXT_LIGHT,
  CONTEXT_SPOT_MAPPING,
  CONTEXT_DAYLIGHT,
  CONTEXT_LIGHT_AND_AMBIENT,
  CONTEXT_SHADOW_ONE,
  CONTEXT_SHADOW_FOURTY,
  CONTEXT_SHADOW_SPOTLIGHT,
  CONTEXT_SHADOW_SPOT,
  CONTEXT_PASSES
};

// The ContextSlots entry that makes the ambient pass skip the object.
constexpr short CONTEXT_AMBIENT_SKIPPED = 666;

// The field of pass context k of o.
CVertexBuffer*& PassContext(CObject3D& o, int k);
// The nine pass contexts null and their slots -1; with depth_and_edges the
// depth, depth-with-mapping and edges contexts null too.
void ResetShaderContexts(CObject3D& o, bool depth_and_edges);
// Every context of every world object, added object and material carrier
// of the scene that names vb is cleared (its slot entry -1), and every
// shader reference holding vb gets its registered built-in effect back
// (its slot -1). Called before a script effect is released.
void ForgetShaderContextUser(QOR& s, const CVertexBuffer* vb);
// Per frame, before the passes: each script effect named as an object
// context gets the frame's view-projection and reflection matrices, and
// with ShadowMapSizeVarName set every script effect gets the single shadow
// map's size under that name.
void SendContextFrameParameters(QOR& s, C3DAPIBASE& api);

// Whether script effect e is marked as an object's shader context: a
// marker of 0 or more that is not a material's depth or edges marker.
bool IsObjectContextEffect(const CVertexBuffer* e);
// Runs f on every script effect of scene s marked as an object context (the
// frame's view-projection, reflection and shadow-map parameters reach them
// as they reach the passes' own effects).
template <class Scene, class F>
void EachObjectContextEffect(Scene& s, F&& f) {
  for (CVertexBuffer* e : s.LightEffects)
    if (IsObjectContextEffect(e)) f(e);
}
