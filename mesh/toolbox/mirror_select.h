#pragma once
// Mirrored vertex selection, the vertical wrap of a texture's mapping and
// the tone polynomial of 8-bit values.
class CObject3D;

// Replace the vertex selection (Fixed) by its mirror through x = 0 or
// z = 0 in model space: afterwards exactly the unselected vertices closer
// than SMALLF3 x 0.25 x the mesh's radius to the mirror of a selected one
// are selected. Vertices of 256 or more are first reordered along y
// (ReorderY). The marks (tag) end equal to the selection.
void SymetricX(CObject3D* o);
void SymetricZ(CObject3D* o);
// The v mapping of the vertices of faces of texture `texture` becomes
// (max(fmod(v hi, hi), lo) - lo) / (hi - lo); sets the modified flag.
// hi <= lo or hi = 0 is refused (nothing changes).
void ScaleObjectMappingY(CObject3D* o, int texture, float lo, float hi);
// value / 255 through a3 t^3 + a2 t^2 + a1 t + a0 + t^4, clamped to 0..1,
// back to 0..255 (truncated).
int poly(float a3, float a2, float a1, float a0, int value);
