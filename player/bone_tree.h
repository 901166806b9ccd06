#pragma once
// World objects that carry a bone tree: the pose of the mesh by its bones.

// Poses world object i of Scene by its tree: every vertex blends its first
// two bones (the first weighted by its diffuse red, the second by the
// rest; bone numbers past the tree's ids follow bone 0), the normals the
// same way and normalised, and the faces' normals follow. The tree's
// matrices then include the object's placement. Nothing for an index
// without an object or a tree.
void AltDOFrame(int i);
