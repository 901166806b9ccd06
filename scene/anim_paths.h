#pragma once
// Key-frame paths edited as such: a screen rectangle selects keys (their
// projected positions inside it) into four tag tables, which the path
// display reads, and direction commands move or turn the selected keys.
// Also the object-name check and the move of an attribute text.
#include <cstdint>

#include "foundation/matrix.h"
#include "scene/anim_store.h"

class CObject3D;
class QOR;

// One entry per key index, as many as the key flags: non-zero = selected.
extern int32_t tag_anim_camera[ANIM_TAGS], tag_anim_target[ANIM_TAGS];
extern int32_t tag_anim_world[ANIM_TAGS], tag_anim_added[ANIM_TAGS];
extern int32_t TOGGLE_ADDED;  // 0: world objects are edited; 1: added objects
// 1: the step commands of the editing language move the selected path keys.
extern int32_t TOGGLE_SELECTPATHS;

// Direction code 0 to 5 (x-, x+, y-, y+, z-, z+) moves the selected
// camera, target and object position keys; 6 to 11 turns the selected
// object's rotation keys the same way; other codes change nothing. The
// steps are 0.5 and 10 degrees when `coarse`, else 0.05 and 1.
void MovePathKeys(const QOR& scene, anim_class& a, int code, bool coarse);
// The keys inside a screen rectangle, with the view, projection and
// viewport given: a key is inside when its projection lies strictly
// within the rectangle (corners in either order). The object keys are
// those of the scene's selected object of the edited kind.
void SelectPathKeys(const QOR& scene, const anim_class& a, const CMatrix& view, const CMatrix& proj,
                    const CMatrix& viewport, int x1, int y1, int x2, int y2);
// A name with a character other than a digit, a letter, a space, '-' or
// '_', or of 48 characters or more, becomes "WORLD" (NameCorrect) or
// "ADDED" (aNameCorrect).
void NameCorrect(CObject3D* object);
void aNameCorrect(CObject3D* object);
// Moves the attribute text of `from` to `to` (`to`'s own is not freed).
void moveanimstring(CObject3D* to, CObject3D* from);
