// The node tools (moves, rotations and scalings of the node list attached
// to the current world object, while left Shift is held) and the moves of
// one object to another number of its table, which carry the per-object
// records of the scene and of the key-frame store with each object.
#pragma once

#include "scene/edit/edit_command.h"

class QOR;
struct anim_class;

// 1 when the node tools apply: the world table is active, left Shift is
// held and the current world object has a node list; else 0.
int NodingSelected(QOR& scene, const EditModifiers& keys);
// The current world object's node pivots moved by d (keys stay).
void MoveNoding(QOR& scene, float dx, float dy, float dz);
// The pivots turned by |(a, b, c)| degrees about that axis through the
// object's origin (keys stay).
void RotateNoding(QOR& scene, float a, float b, float c);
// The pivots and every translation key scaled about the origin by the
// increment factors of the pivots' box: (d + extent) / extent per axis, 1
// on an axis where every pivot has the same coordinate.
void ScaleNoding(QOR& scene, float dx, float dy, float dz);
// Moves world (added) object `from` to number `to` (at most the last one),
// shifting the objects in between by one; the moved object becomes the
// current one and every object of the table is marked modified. A `from`
// outside the table or a negative `to` changes nothing, as does a target
// equal to `from`.
void MoveWorldTo(QOR& scene, anim_class& anim, int from, int to);
void MoveAddedTo(QOR& scene, anim_class& anim, int from, int to);
