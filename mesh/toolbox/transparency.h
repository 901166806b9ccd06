#pragma once
// Object-level editor helpers: whether a texture or any texture of an
// object has transparent texels, copying one object's placement and
// attributes onto another, and switching the flat-drawing marker of an
// object's attribute text.
#include "formats/texel_view.h"

class CObject3D;

// A texel whose alpha is below this counts as transparent.
constexpr int ALPHA_OPAQUE_FROM = 250;
// The marker that asks for flat drawing, a line of the attribute text.
constexpr const char* DRAWFLAT_MARKER = "DRAWFLAT\n";

// Slot n of the table holds texels and one of them has alpha below
// ALPHA_OPAQUE_FROM.
bool TextureWithAlpha(TexelTable slots, int n);
// Some texture a face of the object uses (slots out of range ignored) has
// such a texel.
bool ObjectWithAlpha(const CObject3D* o, TexelTable slots);
// Copies the name, placement, planes, attribute words and scene attributes
// of src onto dst; meshes, textures and attribute texts stay.
void Attribs(CObject3D* dst, const CObject3D* src);
// Removes the first marker line from the attribute text, or appends one
// when there is none (the text becomes the marker when there was none).
void ToggleDrawFlat(CObject3D* o);
