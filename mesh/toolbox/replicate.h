#pragma once
// Model copies in place of face groups: the selected faces of a mesh (all
// faces when none or all are selected) are split into connected groups
// (faces joined through vertices at one position) and each group is
// replaced by a copy of a model, set on the group's oriented box or along
// its texture direction. The unselected faces stay first, the copies
// follow in group order.
class CObject3D;

// Each group of the selected faces becomes a copy of the model at its own
// size: mode 0 on the group's oriented box (model x, y, z along the box's
// first, second and third axes, the origin on its centre), any other mode
// standing on the mean of the group's vertices with v below 0.05, its y
// axis towards the mean of those with v above 0.95. The copies take the
// colour of their group and stay selected. Nothing changes without a
// model, with no face or every face selected, and in the second mode when
// a group lacks either end (the whole operation is abandoned; the face tags
// then hold the selection).
void ReplaceLeavesByReplicate(CObject3D* object, CObject3D* model, int mode);

// All selected faces together replaced by one copy of the model stood on
// their oriented box: a model thinnest along its own y stands along the
// box's thinnest axis, any other along its longest (the first of tied
// axes), turned towards the mesh origin's side.
void ReplaceGroupByReplicate(CObject3D* object, CObject3D* model);

// Every group (of the selected faces, or of all faces when none or all are
// selected) replaced by a copy of the model scaled to the group's box
// diagonal (times 0.5 to 0.9995 drawn from the shared table with
// `random`), its y axis along the box's thinnest axis (the later of tied
// axes), its x axis turned towards the vertical with `upright`, and with
// `search` turned about y in steps of 30 degrees to bring its low texture
// edge (v below 0.25) nearest the group's; with `search` a group without
// such an edge is dropped. Nothing selected is left afterwards. A model
// whose box diagonal is 0 leaves the mesh as it is.
void ReplaceInsideReplicate(CObject3D* object, CObject3D* model, int random, int search, int upright);

// The same with a flat 2 x 2 square whose v = 0 side is at z = -1, search on.
void ReplaceInsideQuads(CObject3D* object, int random, int upright);
