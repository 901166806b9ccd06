#pragma once
// Face orders and measures from the distance to the selected faces: the
// level sort (ring by ring away from the selection), the depth sorts (by
// the squared distance of the face centres from the selection's centre),
// the level mapping and the marking of vertices close to the selection.
class CObject3D;

// One record of a face sort: its key, then the face it names.
struct sort_value_hi {
  float value;
  int index;
};

// Sorts records lo..hi in place by key, largest first (a NaN key counts as
// the smallest). Not stable; deep only in the logarithm of the count.
void QuickSort(sort_value_hi* records, int lo, int hi);
// The faces reordered by level away from the selection, deepest first.
void SortByCloseClose(CObject3D* o);
// The faces reordered nearest first to the centre of the selected faces;
// Alea adds a deterministic wave across x and z to the key.
void SortByDepth(CObject3D* o);
void SortByDepthAlea(CObject3D* o);
// v of every vertex from the deepest level of its faces / (deepest + 1).
void DepthLinearMappingY(CObject3D* o);
// tag 1 on the corners of the selected faces; Fixed 1 on the corners of
// unselected faces whose centre lies within k times the mean squared
// corner distance of a selected face's centre.
void VerticesCloseToFaces(CObject3D* o, float k);
