#pragma once
// Key-frame editing of a store: the scene copied into key k, the start
// state, the store's resets, and the keys between the previous edited key
// (FRAME) and the current one (KEY) filled in for the selected object.
// The editing operations do nothing while the scene runs (ANIM) or
// without tracks, or for a key past the last.
#include <cstdint>

#include "scene/anim_store.h"

class QOR;

// First world and added slots made since the animation started (-1 none).
extern int32_t INDEX_FLAG_OBJECT, INDEX_ADDED_FLAG_OBJECT;

// Each object's position and rotation as its start state.
void ANIM_RecordStart(const QOR& scene, anim_class& a);
// World objects' positions and rotations, added objects' positions and
// orientations (their Euler key 0) into key k.
void ANIM_SetKey(QOR& scene, anim_class& a, int k);
// The bone-tree key being edited into key k of the selected world object.
void ANIM_SetKeyKey(QOR& scene, anim_class& a, int k);
// The selected added object's edited morph key (Key1) into key k.
void ANIM_SetMorphKey(QOR& scene, anim_class& a, int k);
// Zoom, camera, target and offset (or zoom and target) into key k.
void ANIM_SetCameraKey(QOR& scene, anim_class& a, int k);
void ANIM_SetTargetKey(QOR& scene, anim_class& a, int k);
// Every key back to the scene's present state (the cut flags cleared).
void ANIM_Reset(QOR& scene, anim_class& a);
// The store's playback state to its defaults: no loop yet, current and
// edited key 0, no cut flags, frame count 0, speed 10. Frees nothing: the
// caller frees the tracks first (ANIM_SetNbFrames with 0).
void ANIM_Init(anim_class& a);
// Every camera key back to the start camera.
void ANIM_ResetCamera(QOR& scene, anim_class& a);
// The tracks freed and the orbit camera reset; ANIM_Kill also puts the
// objects back to their start state.
void ANIM_KillReset(QOR& scene, anim_class& a);
void ANIM_Kill(QOR& scene, anim_class& a);
// The keys strictly between FRAME and KEY of the selected object (world
// with TOGGLE_ADDED 0, added otherwise) blended; an added object's linked
// objects follow at their anchor distance.
void ANIM_Interpol(QOR& scene, anim_class& a);
// The same for the tree-key or morph-key track only.
void ANIM_InterpolKeyMorph(QOR& scene, anim_class& a);
// The start state recorded again; the slots made since the animation
// started take the present state in keys KEY to the last.
void ANIM_StartAndReset(QOR& scene, anim_class& a);
