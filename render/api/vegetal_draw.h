#pragma once
// Drawing procedural trees: each level's vertex buffer, the four tree
// effects shared by every tree, and the draw of one tree with the device's
// current world matrix. The trees themselves (mesh/procedural/vegetal.h)
// hold only meshes; their buffers are made here and shared with clones.
#include "mesh/procedural/vegetal.h"
#include "render/api/vertexbuffer.h"

class C3DAPIBASE;

// The shared effects: wood and leaves, plain and swaying (blend weights).
extern CVertexBuffer* _gen_vegetal_effect_tronc;
extern CVertexBuffer* _gen_vegetal_effect_feuilles;
extern CVertexBuffer* _gen_vegetal_effect_tronc_blend;
extern CVertexBuffer* _gen_vegetal_effect_feuilles_blend;
extern const char script_tronc[];
extern const char script_feuilles[];
extern const char script_tronc_blend[];
extern const char script_feuilles_blend[];

// Creates the missing shared effects, in the order above. They live to the
// end of the process.
void VegetalCreateEffects();

// After gen: a buffer for each level with faces, positions, normals and
// one texture set (plus the blend weights in mode 1), and the shared
// effects. A clone takes its source's buffers through clone().
void VegetalUpload(CVegetal& tree);

// Draws the levels that have buffers (only the leaf level with
// foliageOnly) with the device's world and view-projection matrices. A
// level textured like the leaves is drawn with the leaf effect.
void VegetalDraw(CVegetal& tree, const CVector& camera, const CVector& light, const CVector& ambient,
                 const CVector& color);
// Ambient (0.2, 0.2, 0.2) and colour (1, 1, 1).
void VegetalDraw(CVegetal& tree, const CVector& camera, const CVector& light);
