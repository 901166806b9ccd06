#pragma once
// The faces that carry the selection mark `tagSel` drawn as translucent
// yellow triangles over their object, and the object's frustum of interest
// drawn as wire lines.
#include "foundation/maths.h"

class CObject3D;
class CVertexBuffer;

// The viewing pyramid that looks back at an object from outside along its
// mean normal: points[0] the apex, points[1..4] the corners of its base,
// k the width factor. It recomputes the object's `Calc` and rewrites its
// vertex `tag` marks. The toolbox's `FrustumOfInterest` by default; a null
// pointer makes the frustum display draw nothing.
extern void (*EditorFrustumOfInterest)(CObject3D* object, CVector points[5], float k);

// Vertex format and colour of the highlight.
constexpr int HIGHLIGHT_FORMAT = 0x200003;

// The buffer of the highlighted faces (3 vertices a face, face order), from
// `Stok` (calc false; side above 0 keeps the winding, else corners 1 and 2
// swap places) or from `Calc` (calc true; triangles wound 0, 2, 1). Null
// when no face is marked.
CVertexBuffer* HighlightBuffer(const CObject3D* object, bool calc, float side);
// Draws the highlighted faces from `Stok` through the current world matrix.
void drawSelectedFaces4(CObject3D* object, float side);
// Draws them from `Calc` with the identity world matrix (the float is not used).
void drawSelectedFacesTree4(CObject3D* object, float unused);
// The object's frustum of interest as eight lines of the 3D line batch;
// false (nothing drawn) when the frustum computation is not installed.
bool ShowFrustumOfInterest(CObject3D* object);
