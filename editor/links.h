#pragma once
// Questions about the object hierarchy of the scene: the link
// records through which one object (the owner) carries others, each child
// with its pivot in the owner's frame. Nothing is cached or changed.
#include "foundation/maths.h"

class QOR;

// The owner of the last record that lists `object` as a child; -1 when none.
int Ancestor(QOR& scene, int object);
// The index of the last record owned by `object`; -1 when it owns none.
int HasChilds(QOR& scene, int object);
// The pivot of `child` in the records owned by `parent` (the last match in
// record and child order); the zero vector when the pair is not linked.
CVector Pivotfc(QOR& scene, int parent, int child);
