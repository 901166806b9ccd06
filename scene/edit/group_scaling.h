#pragma once
// The targets of the inside-group scaling and turning: with multiple
// selection (TOGGLE_SELECTION) every selected object of the active table
// changes as a whole, about its own centre; otherwise the groups of the
// current object change, each about its own pivot.

class QOR;

void BasicScaleInsideObjects(QOR& scene, float s, int mode);
void BasicScaleInsideObjectsRandom(QOR& scene, float s, int mode);
void BasicScaleInsideObjectsVertical(QOR& scene, float s, int end);
void BasicScaleInsideObjectsRandomVertical(QOR& scene, float s, int end);
void BasicRotationInsideObjectsRandom(QOR& scene, float angle, int perVertex);
// Moves the selected groups of the current object, then those of its
// attached child mesh (ObjSecond) when it has one, with the stretch that
// takes each mesh's farthest vertex out by dx, dy, dz; groups keep their size.
void ScaleKeepingInsideObjects(QOR& scene, float dx, float dy, float dz, int low);
