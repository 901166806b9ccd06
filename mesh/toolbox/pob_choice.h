#pragma once
// The choice of boxes from an oriented-box tree that the box-tree builders
// share (navigation meshes from boxes, metaballs from boxes): a level of
// the tree is taken, as deep as its boxes are usable, down to the four
// grandchildren of the root or, refined, to up to sixteen deeper boxes.
#include <vector>

struct CPOB;

// A box is usable when it exists and none of its three half extents has an
// absolute value below SMALLF2.
bool POBValid(const CPOB* box);

// The chosen boxes of the tree under `root`, in the order they are to be
// used. When all four grandchildren are usable they are taken, each as it
// is when `refine` is false, else replaced by its children (or by a
// child's two children when both are usable); otherwise the children L, R
// or the root. Empty for a null root.
std::vector<CPOB*> ChoosePOBBoxes(CPOB* root, bool refine);
