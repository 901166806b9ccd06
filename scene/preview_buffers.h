#pragma once
// The preview buffers of the primary scene: the vertex buffers an unlit
// scene (ComputeLighting 0) is drawn from, rebuilt for the objects whose
// mesh changed (Modified), shaded by the sun direction, plus the per-frame
// draw tags and the do-not-draw level.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

class CObject3D;
class CVertexBuffer;
class QOR;

// Component masks of the preview buffers.
enum : uint32_t {
  PREVIEW_WORLD_MASK = 0x8a00087,
  PREVIEW_TREE_MASK = 0x20808d,        // bone tree of at most 192 entries (palette skinning)
  PREVIEW_TREE_LARGE_MASK = 0x8002087, // 193 entries or more (deformed on the processor)
  PREVIEW_ADDED_MASK = 0x8a00087,
  PREVIEW_ADDED_ENV_MASK = 0xa1088d,
  PREVIEW_ADDED_ONE_MASK = 0x8000087,  // UpdateVertexBufferAdded
  PREVIEW_ADDED_ONE_ENV_MASK = 0x1088d,
  PREVIEW_SPLAT_MASK = 0x108000cf,     // kind 88: a triangle per splat
  PREVIEW_DISC_MASK = 0x10a000cf,      // kind above 88: five vertices per splat
};
constexpr int PREVIEW_TREE_PALETTE_BONES = 192;

// Switches the refresh and the tags read (1 or 0 unless noted).
extern int32_t TOGGLE_SELECTION, TOGGLE_GREEN;
// The metaball preview: a rebuild request (set by a load and by the editing
// commands that move metaball sources) and the settings the scene brings.
extern int32_t CALC_METABALLS, METABALLS_PERCENT, METABALLS_POTENTIEL, METABALLS_ITER;
extern uint8_t WorldObjectSelected[8192];
extern int32_t DRAW_UPDATEFRAME_WORLDOBJECTS, DRAW_UPDATEFRAME_POINTCLOUDS;
extern int32_t DRAW_UPDATEFRAME_ADDITIONNALS, DRAW_UPDATEFRAME_SPLATS;
// Do-not-draw level: TAG_DONTDRAW > 0 hides what lies above TAG_DONTDRAW_Y,
// < 0 what lies below; object abs(TAG_DONTDRAW) - 1 of kind
// TAG_DONTDRAW_TYP (0 world, 1 added) is exempt.
extern int32_t TAG_DONTDRAW, TAG_DONTDRAW_TYP, TAG_DONTDRAWIMP;
extern float TAG_DONTDRAW_Y;


// The shade of a vertex whose normal makes d = n . sun with the sun: the
// facing clamp min(max(d, 0.3), 1) or the back-facing clamp
// min(max(-d, floor), 1).
float PreviewShade(float d, bool facing, float floor);
// True for a name of at most 47 letters, digits, spaces, '-' and '_'.
bool PreviewNameValid(const char* name);

// Set by the operations that change added objects while the scene draws in
// its high-quality mode (SuperRendu): the next update rebuilds the changed
// added objects with UpdateAddedSuperRendu instead of its own pass.
extern int32_t SCALINGSPOS;
// In the high-quality mode: every changed added object that owns its
// geometry gets its buffers again, and the objects drawn with its geometry
// (CObject3D::Impostor naming it) take the new buffers. Every changed flag
// is cleared, rebuilt or not. Nothing happens with the mode off.
void UpdateAddedSuperRendu(QOR& s);

// Once per frame before the frame begins: every changed object of the
// primary scene gets its preview buffer again (nothing while the scene is
// lit).
void UpdateVertexBuffers();
// The preview buffer of world object i of s, which has a bone tree: mask
// PREVIEW_TREE_MASK with the vertices' first two bones and their weights
// (diffuse red and the rest) for trees of at most 192 entries, else
// PREVIEW_TREE_LARGE_MASK. Null without an object or a tree.
CVertexBuffer* BuildPreviewTreeBuffer(QOR& s, int i);
// Releases the tree buffers (and their shadow buffers) of s's world objects
// with a bone tree; the next tree drawing makes them again.
void ReleasePreviewTreeBuffers(QOR& s);
void ReleaseWorldTreeBuffer(QOR& s, int i);
// The preview buffer of added object n of the primary scene, when it changed.
void UpdateVertexBufferAdded(int n);
// The draw tags of the primary scene's objects, then the do-not-draw level
// on `scene`.
void Tag2SetDownDrawArtefact(QOR* scene);
bool DontDraw(const CObject3D* o);
bool DontDrawAdd(const CObject3D* o);
// The texture slots the faces use, marked in textures_tags (numbers past
// the slots are left out).
extern uint8_t textures_tags[];  // one entry a texture slot
void TagTextures(const CObject3D* o);
// Forgets the last picked objects and clears the primary scene's texture
// detail tables.
void ResetDyn();
// Gives every face of a splat cloud its own three vertices.
void CorrectionGaussianSplats(CObject3D* o);
// Forgets what the previous refresh saw (a new scene).
void ResetPreviewRefresh();
// Forgets the last picked world and added objects, so the next refresh
// treats the selection as new.
void ForgetPreviewPicks();
