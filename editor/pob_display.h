#pragma once
// The oriented-box overlay of the editor: up to eight oriented boxes shown
// as translucent boxes over the scene, slot 0 red and the others cyan. A
// tool uploads a box (expressed in a mesh's local frame) into a slot; the
// frame draws every filled slot after the added objects; the slots are
// emptied at scene release or when a tool asks. The mesh tools reach the
// upload through their hook (mesh/toolbox/box_overlay.h), which the player
// points here.
class C3DAPIBASE;
class CObject3D;
class CVertexBuffer;
struct CPOB;

constexpr int POB_DISPLAY_SLOTS = 8;

// The slots: each owns its buffer, null when empty.
extern CVertexBuffer* vb_mapping_oriented[POB_DISPLAY_SLOTS];

// Builds the world-space box buffer of `box` placed by the mesh's rotation
// and position into `slot`, replacing what the slot held. Nothing happens
// for a null box or mesh, or a slot outside 0..7.
void UploadVertexBufferPOB(int slot, CObject3D* mesh, CPOB* box);
// Draws the filled slots with depth test on, depth writes off and alpha
// blending, the world matrix at identity and the white texture. The states
// are left as set.
void DrawVertexBuffersPOB(C3DAPIBASE& api);
// Releases every slot.
void ClearMappingPOB();
