#pragma once
// The phases of the whole-scene draw, shared by the four technique
// procedures (draw_spine.cpp) and run in the order of DrawWholeScene.
#include <vector>

#include "foundation/maths.h"
#include "render/api/api.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "scene/draw/draw_states.h"

class CVertexBuffer;
struct SecondaryScene;

namespace qor_draw {


// One call of a technique procedure.
struct Call {
  QOR* scene = nullptr;
  C3DAPIBASE* api = nullptr;
  QORDrawFrame* f = nullptr;
  int technique = 0;
  CVector eye{0, 0, 0}, target{0, 0, 0};
  float width = 0, height = 0;
  bool mirrors = false, shadowsAndLights = false, mirrorPass = false;
  int shadowMania = 0;
};

// How the procedure goes on after the base pass.
enum class After { Return, Sweeps, Shadows };

// The procedure itself: every phase in order.
void DrawWholeScene(Call& c);

void FrameSetup(Call& c);                 // entry and frame set-up
void GatherMirrorPlanes(Call& c);         // mirror planes into reflectionPlanes
void FreeMirrorPlanes(QORDrawFrame& f);   // empties the records
void AddedOrder(Call& c);                 // texture base, draw order of added objects
void MirrorPasses(Call& c);               // plain world pass, mirrors and reflections
void AmbientPasses(Call& c);              // water parameters and ambient passes
void BasePrepare(Call& c);                // daylight marks, secondary-scene placement
void BaseAdded(Call& c);                  // base pass of added objects, outdoor water
After BaseRest(Call& c);                  // clones, skinned objects, point clouds, secondary scenes
void BuildLightTables(Call& c);           // the frame's light tables from the light slots
int LightTableOrder(int technique, int out[3]);  // tables drawn, in order
void MarkLightDone(Call& c, int L);       // lightDone of a light that got its lit pass
// The lit pass of light L of table m: its marks, hooks and world objects,
// then the water surfaces of its list.
void LitPass(Call& c, int m, int L, const wolight& objects);
// The technique's shadows of light L of table m (volumes or maps); false
// when the light is skipped.
bool ShadowStep(Call& c, int m, int L, wolight& node);
// Puts back the plain receivers after a light's lit pass.
void CloseShadowStep(Call& c);
// The four map directions of a light other than the daylight.
void FourtyDirections(const CMatrix& rotation, CVector out[4]);
// The soft penumbra of light L: its own for an API light, else the default.
float InteriorPenumbra(const QORDrawFrame& f, int L);
// Technique 1: the shadowed pixels of the light's receivers (world objects
// of its list) get stencil 1, through the mark effect of slot markSlot.
void MarkShadowedReceivers(QOR& s, int m, const wolight& node, int markSlot);
// Stencil shadow volumes of light L of table m; false when no volume was
// drawn (the light then gets no lit pass here).
bool StencilShadowVolumes(Call& c, int m, int L);
// The stencil shadow volume of skinned world object index of scene q.
int TreeShadowVolume(QOR& q, int light, int index, const CVector& position, QOR* scene);
void ShadowPhase(Call& c);                // light by light: shadows, lit pass, closing
// Fixed-context functions of the lit pass: the lightmap a lightmapped face
// group (lightmap nl, slot combination flags) shows with the light of slot
// 0 (slot 1) taken out, for its pixels in that light's shadow.
int worldpart_without_light_0(int texture, int second, int nl, int fourth, int flags);
int worldpart_without_light_1(int texture, int second, int nl, int fourth, int flags);
void ClosingState(Call& c);               // the state every technique leaves

// The lit pass's objects outside the light's list (draw_lit_objects.cpp).
void LitClones(Call& c, int L);                        // self-shadowed clones
void LitSkinned(Call& c, int L);                       // skinned world objects
void LitPointClouds(Call& c, int L);                   // point clouds
void LitAdded(Call& c, int L);                         // added objects, four groups
void LitSecondaryObjects(Call& c, int L, bool after);  // clones, skinned objects of secondary scenes
void LitSecondaryAdded(Call& c, int L);                // added objects of secondary scenes
// The unshadowed light sweeps (draw_sweeps.cpp) and the late added
// objects (draw_late.cpp).
void Sweeps(Call& c, bool afterShadowPhase);
void SweepEffectSlots(Call& c);  // the unshadowed variants in the active slots
void LateAdded(Call& c);

// Helpers of the lit passes and sweeps.
// "Light", "Color", "Attenuation", "Range" of API light L on e.
void LightParams(const C3DAPIBASE& api, CVertexBuffer* e, int L);
// Light L on world object i through slot k's face groups (its context);
// the groups of a material with a context of pass `pass` (a
// ShaderContextPass) draw through that context, given the same light.
void SlotDraw(Call& c, int i, int k, CVertexBuffer* e, int L, int pass);
// The daylight on world object i through D and slot 0's face groups: the
// sun's "LightDir" and "Color" on D; the groups of a material with a
// context of pass `pass` draw through that context, given what D has.
void DaylightDraw(Call& c, int i, CVertexBuffer* D, int pass);
// The world object of s holding world object i, -1 for none.
int WorldContainer(QOR& s, int i);
// The three lights of added object k of `owner` (the drawing scene's own
// or a secondary scene's), from the drawing scene: its container's, or
// sorted by nearness; kept for the added-object draw.
void AddedSlotLights(Call& c, QOR& owner, int k, int container, bool outdoorFirst, int out[3]);
// Enters a registered secondary scene placed this frame (its placement
// and containers); false for one not placed this frame.
bool EnterSecondary(Call& c, SecondaryScene& r);
void LeaveSecondaries(Call& c);  // the drawing scene's containers back
// Runs body(r) for each registered secondary scene r placed this frame,
// entered with its placement and containers, then puts the drawing
// scene's containers back.
template <class Body>
void ForEachPlacedSecondary(Call& c, Body&& body) {
  for (CElement<SecondaryScene*>* e = c.scene->RegisteredScenes.first; e; e = e->next)
    if (e->data && EnterSecondary(c, *e->data)) body(*e->data);
  LeaveSecondaries(c);
}
// Added object k of a placed secondary scene as the instance holds it:
// its container and visibility rewritten for the instance; null when
// absent, hidden, disabled or not placed.
CObject3D* InstanceAdded(SecondaryScene& r, int k);

// The scene's point lights over a mirrored scene: world objects `world`
// and added objects `added`, drawn already under `reflection`, each take
// every API light's mirror image through the per-pixel point effect, added
// in the current pass mode.
void ReflectedLights(QOR& s, const CMatrix& reflection, const std::vector<int>& world, const std::vector<int>& added);

// Fills the record a drawing hook reads (getPreShaderLightIndex and its
// siblings: the light, -666 the daylight; the shadowing flag; the light's
// details; the light type) and runs the hook (null: none runs).
void RunPreShaderHook(QORDrawFrame& f, Fonction* hook, int light, int shadowing, int details, int type);

// Helpers shared by the phases.
bool WorldIndexOk(const QOR& s, int container);  // names a world object of the scene
int SafeContainer(const QOR& s, int container);  // out of range counts as -1
// Whether world object i is part of the world the draw shows. A scene drawn
// with its computed lighting draws a world object that has its lit buffer,
// a bone tree or no faces (a point cloud, whose buffer comes on first use);
// one the edit commands made while the scene plays has none of them: no
// pass draws it, so it changes nothing of how the drawn objects are lit
// (the outdoor test, the light tables, the daylight's share). Without the
// computed lighting every world object counts.
bool DrawnWorldObject(const QOR& s, int i);
// Whether any world object counts so: the scene is then not outdoor-only.
bool AnyDrawnWorldObject(const QOR& s);
CVertexBuffer* Slot(QOR& s, int slot);
// The effect world object i is drawn with, of a pair: `morph` (given the
// object's "Interpolant") when its buffer blends morph keys, else `plain`.
// The plain effects read the buffer's first key alone.
CVertexBuffer* WorldEffect(QOR& s, int i, CVertexBuffer* plain, CVertexBuffer* morph);
// A morphing object's own key pair and blend: buffer vb draws the streams
// of keys Key1 and Key2 with factor Interpolant, and the morph effect e
// (either may be null) gets "Interpolant". A buffer without morph streams
// keeps its streams.
void MorphKeysOf(const CObject3D* o, CVertexBuffer* vb, CVertexBuffer* e);
void PassModeOfFrame(Call& c);  // RENDER, or BOTH with stencil EQUAL_ONE inside a masked reflection
// Gives each effect "VIEWPROJ" and "REFLEC" (the API's reflection matrix).
void ViewProjTo(C3DAPIBASE& api, CVertexBuffer* const* effects, int n);
// "VSParams" / "PSParams" of an object: the clone's while a clone is drawn.
void ObjectParams(const QORDrawFrame& f, const QORObjectDraw& d, CVertexBuffer* e);
// False when the part filter leaves none of the buffer's groups to draw.
bool HasPartsToDraw(const C3DAPIBASE& api, const CVertexBuffer* vb);
// Draws buffer vb with effect e (may be null) and context ctx.
void DrawWith(C3DAPIBASE& api, CVertexBuffer* vb, CVertexBuffer* e, CContextEffectParameters* ctx);

}  // namespace qor_draw

// Effect slots of the base passes (built in scene/effects.cpp).
CVertexBuffer* SceneEffect(QOR* scene, int n);
