#pragma once
// Texture tools over the primary scene `Scene`: shape-group mappings and the
// transparent-area clamp, texel alpha tests and alpha-driven cutting, the
// texture clipboard and slot tools, world mapping and atlas pasting, relief
// from bump maps and bump maps from textures.
//
// Slot numbers outside 0..447 and slots without pixels do nothing and
// answer the failure value; face texture numbers take part when, read as
// unsigned 16 bits, they are at most 447. Every mesh these tools return is
// new and owned by the caller (CObject3D::Free, then delete).
#include <cstdint>

#include "foundation/maths.h"

class CObject3D;
struct CPOB;

// ---- shape-group mapping (shape_mapping.cpp) ----
// Cylindrical mapping of the selected faces (tag2; every face when none is)
// around the main axis of an oriented box fitted to them; keepU keeps the
// corners' u. The fitted box is shown through the box overlay's hook
// (mesh/toolbox/box_overlay.h).
void OrientedCyl(CObject3D* o, bool keepU);
// The same around the longest axis of the selection's position box.
void OrientedBox(CObject3D* o);
// Maps every connected patch whose face count lies within a twentieth of
// the selection's, cylindrically (kind 1) or around a box axis (other);
// returns the face count.
int MappingGroupSameForms(CObject3D* o, int kind);
// Every vertex's Map squeezed into the rectangle of its face's texture
// that holds non-transparent texels (with a 1.5-texel margin).
void AdaptToClamp(CObject3D* o);

// ---- alpha tests and cutting (alpha_cutting.cpp) ----
float UNMOD(float x);
CVector2 modUN(CVector2 t);
// Over the texels a texture-space triangle covers in texture slot `slot`:
// some texel has alpha below 16; the transparent share exceeds ratio;
// no texel has alpha above 16.
bool AlphaTest(int slot, const CVector2& a, const CVector2& b, const CVector2& c);
bool AlphaTest(int slot, const CVector2& a, const CVector2& b, const CVector2& c, float ratio);
bool AlphaFullTest(int slot, const CVector2& a, const CVector2& b, const CVector2& c);
// The selected faces subdivided three (AlphaTess) or four (AlphaTess2)
// times, the pieces that lie wholly on transparent texels dropped and the
// rest welded and merged. Null when nothing is selected.
CObject3D* AlphaTess(CObject3D* o);
CObject3D* AlphaTess2(CObject3D* o);
// Three length-2 refinements, then every face with vertices of its own
// and its coordinates moved by whole units toward the origin.
CObject3D* mappingcoo_tesselate(CObject3D* o);

// ---- texture slot tools (texture_tools.cpp) ----
void CopyTexture(int slot);
// slot < 0: the first free slot. The slot written, or -1.
int PasteTexture(int slot);
int PasteTextureAlpha(int slot);
void RaccordTexture(int slot);
bool CmpTex(int a, int b);
void ClearTexturesObject(CObject3D* o);
void NTSTexturesObject(CObject3D* o, int* flags);
void unNTSTexturesObject(CObject3D* o, int* flags);
void ClearTextureSelection();
void RemodelizeTex(int object, int added);
void TagyCoplanarFaces(CObject3D* o, int start, int reference, int value);
int getnRT(int value, const int* pairs, int count);
// Releases the clipboard's images (the records stay).
void ClearTextureClipboard();

// ---- world mapping and atlas pasting (world_mapping.cpp) ----
void WorldMapper(float scale);
void WorldMapperSingle(int object, float scale);
void WorldMapperSingleA(int object, float scale);
void WorldMapperSingle(CObject3D* o, float scale);
float modulone(float x);

constexpr int TEXCOO_RECORDS = 524288;
struct TexCooRecord {
  float offU, offV, scaleU, scaleV;
  uint8_t transposed;
};
extern TexCooRecord texcoo[TEXCOO_RECORDS];
extern int PTTS_tex[448];
void PTTS_tagtex(CObject3D* o);
void PTTS_remap(CObject3D* o, int atlas);
void PTTS_remapNL(CObject3D* o, int atlas);
void PTTS_remapMps(CObject3D* o, int atlas);
void PTTS_remapNoMod(CObject3D* o, int atlas);
// Copies slot texels (i, j), i < w, j < h (transposed for 90), to the atlas
// texel (x0 + i, y0 + j); the block is clipped to the slot and to an atlas
// of atlasWidth x atlasHeight texels.
void PTTS_PasteTexture(int slot, uint8_t* atlas, int x0, int y0, int w, int h, int atlasWidth, int atlasHeight);
void PTTS_PasteTexture90(int slot, uint8_t* atlas, int x0, int y0, int w, int h, int atlasWidth, int atlasHeight);
void MakeBlur(const uint8_t* image, int W, int H, int x, int y, int* r, int* g, int* b);
int compose(int a, int b, int c, int d);

// ---- relief and bump maps (bump_tools.cpp) ----
CObject3D* TextureBump(int passes, float factor, CObject3D* source, int flag);
void AutomaticGenerateBumpMaps();
void AutomaticGenerateBumpMapsLow();
void AutomaticGenerateBumpMapsVeryLow();
void TAG_FacesObject(CObject3D* o);
