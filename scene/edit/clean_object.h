#pragma once
// Clearing the work words of one scene object before a boolean.
class QOR;

// Object n of the active table (added objects while TOGGLE_ADDED is set,
// else world objects) gets every vertex's mark and tag and every face's
// tag and selection mark cleared; nothing else changes and the object is
// not marked modified. A number outside the table or an empty slot does
// nothing. The first form acts on the primary scene.
void CleanObj(int n);
void CleanObj(QOR& scene, int n);
