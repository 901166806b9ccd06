#pragma once
// The current object's attributes and the information text an editor shows
// about it: renaming, the environment-mapping switch, the status, and the
// text of its placement, extents, counts, memory use, lights and kind. The
// current object is entry SelectedObject of the added table while
// TOGGLE_ADDED is set, else of the world table; nothing happens without one.
//
// The memory figures are byte counts written as size texts: "%do" up to
// 1,024 bytes, then "%3.3fKo", "%3.3fMo" and "%3.3fGo" above 1,024, 2^20
// and 2^30 bytes, scaled in single precision.
#include <cstddef>
#include <cstdint>

class QOR;
class CObject3D;

// The last size texts of sizeVBKO, sizeVBTEX and sizeVBBUMP (each call
// overwrites its own).
constexpr size_t SIZE_TEXT_MAX = 128;
extern char ss_mem_VB[SIZE_TEXT_MAX];
extern char ss_mem_TEX[SIZE_TEXT_MAX];
extern char ss_mem_BUMP[SIZE_TEXT_MAX];

// The current object's name: the text cut to 127 characters. The object is
// not marked modified.
void ModifySelectedWOName(QOR& s, const char* text);
// The current object's environment mapping switched, the object modified.
void ModifySelectedWOEnv(QOR& s, bool on);
// The current object's status; not marked modified.
void ModifySelectedWOAttributes(QOR& s, int status);

// The size text of n bytes into out (cut to cap); the characters written.
int printMOKOGO(char* out, size_t cap, int64_t n);
// Bytes of a 4-byte-per-pixel image w x h with its reduced levels: the
// level sizes summed, halving w and h after each level and stopping after
// the level where either is below 4; 0 when w or h is below 2.
int64_t sizetex(int w, int h);
// Vertex-buffer bytes of a mesh (32 per vertex, 12 per face) as a size
// text in ss_mem_VB; the texture and bump-map bytes of the slots (0..447)
// its faces use, once per slot, in ss_mem_TEX and ss_mem_BUMP.
const char* sizeVBKO(const CObject3D* o);
const char* sizeVBTEX(const QOR& s, const CObject3D* o);
const char* sizeVBBUMP(const QOR& s, const CObject3D* o);

// The information text of the current object into info and its name into
// name, each cut to its buffer's size. Without a current object info is
// empty and name "(null)". Unless stencil shadows are on, the object's box
// is measured again from its vertices; a world object also gets its
// calculated positions.
void SetTextForSelectedWorldObject(QOR& s, char* info, size_t infoCap, char* name, size_t nameCap);
