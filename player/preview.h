#pragma once
// The preview of a scene without computed lighting (ComputeLighting not
// 1): each world and added object drawn from its preview buffer, the
// farthest first.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

class CObject3D;
class CVertexBuffer;

extern int32_t ENABLEALPHATEST;  // 1: the preview's objects are alpha-tested

// The whole preview of the primary scene into the begun surface.
void DrawPreview();
// World object i / added object j of the primary scene from its preview
// buffer; the four floats are not used.
void do_aff_wo(int i, float, float, float, float);
void do_aff_woadded(int j, float, float, float, float);
// Where the camera stood when the last splat sorts started.
extern CVector GaussianCamera;
// After each presented frame: once the camera moved more than 0.25 units
// since the last start, a sort of each Gaussian splat cloud of the primary
// scene that has none running; then the finished orders installed.
void UpdateGaussianSplats();
// A square mark of side h / 180 pixels at each flagged vertex of o (its
// transformed positions), 0.1 units nearer than the vertex.
void PreviewVertexMarks(const CObject3D* o, float r, float g, float b);
// A point of view space through the render API's projection and viewport.
CVector4 PreviewToScreen(const CVector4& view);
// The faces of a mesh whose selection byte is set, as a translucent
// yellow fill at their model-space corners with the current world matrix.
void drawSelectedFaces(CObject3D* o);
int SelectedFaceCount(const CObject3D* o);
// The same fill at the faces' posed corners (Calc), with an identity world
// matrix: the faces of an object drawn by its bone tree.
void drawSelectedFacesTree(CObject3D* o);
// An effect holder made from text on first use and kept for the process,
// "Tex" taken from the drawn group's texture; null when the text does not
// compile (the translator's message is printed).
CVertexBuffer* EffectOnFirstUse(CVertexBuffer*& holder, const char* text);
// The clones of the primary scene while it runs: a world object's clone
// posed by its tree at the clone's keys, morph clones at their keys, added
// clones from their preview buffers; each at its own placement.
void DrawPreviewClones();
// The next preview takes the added objects anew (a new scene; the player
// calls it after each load).
void ResetPreview();
// The virtual objects of the preview: each placeholder of the primary scene
// whose referent scene is open drawn with its referent's preview buffer, in
// the referent scene's textures, at VirtualObjectPlacement. A world
// referent is drawn only when it has morph keys.
void DrawVirtualObjects();
// Rotation by the placeholder's Rot, uniform scaling by `scale`, then
// translation by its Coo.
CMatrix VirtualObjectPlacement(const CObject3D* holder, float scale);
// The effect text the virtual objects are drawn with: the texel at the
// fractional mapping times Ambient + Color x max(0, -LightDir . N).
extern const char* const script_vo_added;
