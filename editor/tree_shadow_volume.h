#pragma once
// The stencil shadow volume of a skinned world object for one point light:
// its shadow-volume edge buffer drawn with the bone matrices as a palette.
// The buffer's effect (the skinned extrusion, script_shadow_treeobj) pushes
// the vertices that face away from the light by the extrusion length, and
// points that come within the capping plane's depth of the camera are
// projected onto that plane, so the volume stays closed for a camera inside
// the shadow. The caller loads the object's placement as the world matrix
// first: every palette matrix is the bone's times the current world matrix.
#include "foundation/maths.h"

class CTree;
class CVertexBuffer;
class QOR;

// The plane 0.5 beyond the near plane, facing along the camera's forward
// direction and reversed when the light lies behind it.
CPlane TreeShadowCappingPlane(const CVector& light);
// Palette elements the tree takes (its node id count), or 0 when it cannot
// be drawn: no root or matrices, more ids than matrices, or more than the
// effect's 192 palette matrices.
int TreeShadowPaletteCount(CTree* tree);
// The effect the edge buffers take, compiled on first use; null when it
// does not translate.
CVertexBuffer* TreeShadowEffect();
// World object n's volume from the light, counted into the stencil as the
// render API counts its own volumes, the drawing mode (20) in force after;
// false when nothing was drawn (no object, buffer or tree, or a tree that
// does not fit the palette).
bool DrawObjTreeShadowVolume(QOR& scene, int n, CVector light, float length);
