#pragma once
// Texture colours under mapping coordinates, copied into vertex colours,
// and vertex colours classed into a few colour classes or brightness
// bands (the vertex mark), so that editor tools can group geometry by what
// it looks like. The texture slots are passed in as views of their texels
// (one a slot, the scene's table).
#include <cstdint>

#include "formats/texel_view.h"
#include "foundation/maths.h"

class CObject3D;

// The darkness limit and the dominance ratio of Colori.
extern int32_t COLOR_SS;
extern float COLOR_DD;

// What a slot out of range, unused, or a coordinate without a texel gives.
constexpr int32_t COLOUR_NO_TEXEL = 0xFFFFFF;

// The texel column (or row) under coordinate u on a texture `size` texels
// wide: the fractional part scaled (a coordinate of 1.0 wraps to 0); a
// negative coordinate is counted from one texel on, so most of them fall
// before the texture. False when there is no texel (out of the texture,
// not finite, or a size below 1).
bool ColourTexel(float u, int size, int* texel);

// The texel of slot nT under m, channels over 255; white (1, 1, 1, 1)
// for a slot out of range or unused, or no texel.
CRGBA Couleur(TexelTable slots, int nT, CVector2 m);
// The same on an RGBA array of w x h texels.
CRGBA Couleur(const uint8_t* pixels, int w, int h, CVector2 m);
// The texel packed as r + 256 g + 65536 b, or COLOUR_NO_TEXEL.
int32_t ColorMapping(TexelTable slots, int nT, CVector2 m);

// The class of a colour: 7 dark, 0 bright or none, 1 red, 2 green, 3
// blue, 4 yellow, 5 magenta, 6 cyan.
int Colori(int r, int g, int b);

// Every face corner's vertex takes the colour under its Map in the face's
// texture.
void Colories(CObject3D* o, TexelTable slots);
// Vertex colours from the textures (each face's mean on its corners),
// every coloured vertex classed by Colori into its mark; the most
// frequent class (the higher on a tie; 0 for none).
int Colorie(CObject3D* o, TexelTable slots);
// As Colorie, the mark a brightness band 0 (dark) .. 3 (bright).
void Intensity(CObject3D* o, TexelTable slots);
