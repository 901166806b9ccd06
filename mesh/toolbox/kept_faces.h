#pragma once
// The last step of the removal tools: a mesh keeps only the faces that
// carry one tag value, with the vertices they use.
class CObject3D;

// Copies the faces whose tag equals `tag` (DuplicateSelected2) and makes
// the copy's arrays, counts and morph keys the mesh's own; the faces are
// relinked and Modified is set. False, with the mesh untouched, when no
// face carries the value.
bool KeepTaggedFaces(CObject3D* o, int tag);
