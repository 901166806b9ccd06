#pragma once
// Carrying the look of one mesh over to another close to it: texture
// coordinates projected along the source's face normals, and the texels the
// source shows painted into the destination's texture images. Both work on
// the scene's texture slots.
#include <cstdint>

class CObject3D;
struct InfoTexture;
class QOR;

// 1 while the editor works on bump maps: the re-upload marks go to the
// bump request of a slot.
extern int32_t TAG_BUMP_TEXTURE;

// Destination vertices take the source's texture coordinates at the
// nearest projection along a facing source face's normal (500 units to
// either side). Only the faces with a selection mark (tag2) when some have
// one. dst Modified = 1.
void ProjectMapping(CObject3D* dst, CObject3D* src);
// Paints the source's texels into the destination faces' images over each
// face's texture footprint plus four steps around it, and asks for the
// re-upload of every slot painted.
void PasteTexture3d(QOR& scene, CObject3D* dst, CObject3D* src);
// Asks for the re-upload of slot n (its bump map while TAG_BUMP_TEXTURE is
// 1); the slot. Nothing is asked for a number outside 0..447.
int AddNT(QOR& scene, int n);

// ---- shared by the texture transfers ----
// Slot n of the scene when it holds pixels, else null.
InfoTexture* TransferSlot(QOR& scene, int n);
// trunc(value) bounded to 1 .. (the larger side of a w x h image) + 8, so a
// far texture coordinate cannot make billions of steps.
int TransferSteps(float value, int w, int h);
// trunc(u size) lowered into 0 .. size - 1.
int ClampTexel(float u, int size);
// The texel of (u, v) wrapped into the image.
const uint8_t* WrappedTexel(const InfoTexture& t, float u, float v);
