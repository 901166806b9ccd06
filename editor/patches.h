#pragma once
// Patch capture and transfer: a source mesh captured along its y axis into
// a software-rendered image (colour from its textures, depth its height),
// with a flat quad of its x-z size, the patch; the editor places the patch,
// and the transfer projects the image from it onto a target mesh along the
// patch's normal, as colours into the target's texture images and, or, as
// relief pushing its vertices in. One patch is in progress at a time.
#include <cstdint>

#include "render/software/software_renderer.h"

class CObject3D;
class QOR;

// The state of the last capture. The names with a leading underscore are
// members: at global scope such names are reserved in C++.
struct PatchRecord {
  CSoftwareRenderer patchouli;      // the capture: per pixel a colour and a depth
  CObject3D* _patchouli = nullptr;  // source of the last capture (never dereferenced)
  int32_t _patchouli_w = -1, _patchouli_h = -1;
  CObject3D* _patchouli_obj = nullptr;  // the patch, owned by the record
  float _patchouli_dy = 0.0f;           // height of the captured source
};
extern PatchRecord Patch;
// Uniform scale of the patch when it is applied.
extern float RADIUS_IMPOSTORS_PATCHSILLY;

enum : int { PATCH_RELIEF = 1, PATCH_COLOURS = 2 };

// A flat quad "OBJ" of width w and depth d centred on the origin in the
// x-z plane, mapped 0..1; owned by the caller.
CObject3D* PlaneForPatchouli(float w, float d);
// Captures the source at W x H pixels and makes the patch. The same source
// and size as the last capture does nothing.
void PatchouliTexture(QOR& scene, CObject3D* source, int W, int H);
// Transfers the capture from the placed patch onto the target: flags
// PATCH_COLOURS and, or, PATCH_RELIEF. Nothing before a capture.
void Patchouli(QOR& scene, CObject3D* target, int flags);
// Deletes the patch and frees the image (the cache forgets the source).
void PatchouliRelease();
